(function () {
  document.addEventListener('contextmenu', function (e) { e.preventDefault(); }, true);
  document.addEventListener('keydown', function (e) {
    var k = e.key;
    if (e.ctrlKey && !e.shiftKey && (k === 's' || k === 'S' || k === 'p' || k === 'P' || k === 'r' || k === 'R')) {
      e.preventDefault();
    }
    if (k === 'F5') e.preventDefault();
  }, true);
})();
