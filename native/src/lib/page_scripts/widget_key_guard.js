(function () {
  document.addEventListener('contextmenu', function (e) { e.preventDefault(); }, true);
  document.addEventListener('keydown', function (e) {
    var k = String(e.key || '').toLowerCase();
    var command = e.ctrlKey || e.metaKey;
    if (e.key === 'F12' ||
        (command && k === 'u') ||
        (command && e.shiftKey && (k === 'i' || k === 'j' || k === 'c')) ||
        (e.metaKey && e.altKey && (k === 'i' || k === 'u' || k === 'c' || k === 'j'))) {
      e.preventDefault();
    }
  }, true);
})();
