/* QuonQr: draws a QR code into a container with the page's QR library, or a
 * plain box that says why there is none. */
(function () {
  'use strict';

  var SIZE = 164;

  function text(key, zh) {
    try {
      if (window.I18n && typeof window.I18n.t === 'function' && window.I18n.has(key)) return window.I18n.t(key);
    } catch (_) { /* texts module broken */ }
    return zh;
  }

  function fallback(container, message) {
    var box = document.createElement('div');
    box.className = 'quon-qr-fallback';
    box.style.cssText = 'width:' + SIZE + 'px;height:' + SIZE + 'px;box-sizing:border-box;border-radius:18px;background:#fff;' +
      'padding:16px;display:flex;align-items:center;justify-content:center;text-align:center;font-size:12px;line-height:1.5;color:#64748b';
    box.textContent = message;
    container.appendChild(box);
  }

  function render(container, value) {
    if (!container) return;
    container.innerHTML = '';
    var str = value === null || value === undefined ? '' : String(value);
    if (!str) {
      fallback(container, text('login.qr.loading', '正在生成二维码…'));
      return;
    }
    var QR = window.QRCode;
    if (typeof QR !== 'function') {
      fallback(container, text('login.qr.create_failed', '二维码生成失败,请刷新'));
      return;
    }
    try {
      // eslint-disable-next-line no-new
      new QR(container, {
        text: str,
        width: SIZE,
        height: SIZE,
        colorDark: '#152033',
        colorLight: '#ffffff',
        correctLevel: QR.CorrectLevel ? QR.CorrectLevel.M : 0
      });
    } catch (_) {
      container.innerHTML = '';
      fallback(container, text('login.qr.create_failed', '二维码生成失败,请刷新'));
    }
  }

  window.QuonQr = { render: render };
})();
