/* ZEmpty: the illustrated empty state. Drawings use only theme variables so
 * they follow the window's theme. */
(function () {
  'use strict';

  var P = 'var(--illu-primary,#ff9a5f)';
  var PS = 'var(--illu-primary-soft,#d4a07a)';
  var C1 = 'var(--illu-core-1,#fff7e6)';
  var C2 = 'var(--illu-core-2,#ffe2a3)';
  var DECO = 'var(--illu-deco,#0a0a0c)';
  var CELL = 'var(--bg-cell,rgba(255,255,255,.03))';
  var TXT = 'var(--text-primary,#f1f5f9)';
  var MUTED = 'var(--text-muted,rgba(241,245,249,.55))';

  function rays() {
    var out = '';
    for (var i = 0; i < 8; i++) {
      var a = i * Math.PI / 4;
      var long = i % 2 === 0;
      var r1 = 22;
      var r2 = long ? 34 : 28;
      var x1 = (58 + r1 * Math.cos(a)).toFixed(1), y1 = (92 + r1 * Math.sin(a)).toFixed(1);
      var x2 = (58 + r2 * Math.cos(a)).toFixed(1), y2 = (92 + r2 * Math.sin(a)).toFixed(1);
      out += '<line x1="' + x1 + '" y1="' + y1 + '" x2="' + x2 + '" y2="' + y2 + '" stroke="' + P + '" stroke-width="' +
        (long ? 2.4 : 1.6) + '" stroke-linecap="round" opacity="' + (long ? 0.85 : 0.6) + '"/>';
    }
    return out;
  }

  var DOTS = '<circle cx="24" cy="40" r="2" fill="' + PS + '" opacity=".6"/>' +
    '<circle cx="196" cy="30" r="2.4" fill="' + P + '" opacity=".5"/>' +
    '<circle cx="206" cy="128" r="1.8" fill="' + PS + '" opacity=".55"/>' +
    '<circle cx="34" cy="150" r="2.2" fill="' + P + '" opacity=".45"/>' +
    '<circle cx="110" cy="22" r="1.6" fill="' + MUTED + '" opacity=".6"/>';

  function frame(main, deco) {
    return '<svg viewBox="0 0 220 180" width="100%" height="100%" xmlns="http://www.w3.org/2000/svg" aria-hidden="true">' +
      '<ellipse cx="110" cy="100" rx="100" ry="66" fill="' + P + '" fill-opacity="0.1"/>' +
      '<ellipse cx="110" cy="100" rx="86" ry="54" fill="' + CELL + '"/>' +
      '<circle cx="58" cy="92" r="20" fill="' + P + '" opacity=".18"/>' + rays() +
      '<circle cx="58" cy="92" r="13" fill="' + C2 + '"/>' +
      '<circle cx="58" cy="92" r="9" fill="' + C1 + '"/>' +
      '<circle cx="54.5" cy="88.5" r="3" fill="#fff" opacity=".85"/>' +
      main + deco + DOTS + '</svg>';
  }

  var heart = function (x, y, s, fill, stroke) {
    return '<path transform="translate(' + x + ' ' + y + ') scale(' + s + ')" d="M0 3C0-1 6-2 6 2.6C6-2 12-1 12 3C12 7 6 10 6 11C6 10 0 7 0 3Z" fill="' +
      (fill || 'none') + '" stroke="' + (stroke || 'none') + '" stroke-width="1.4" stroke-linejoin="round"/>';
  };
  var tick = function (x, y, s, color) {
    return '<path transform="translate(' + x + ' ' + y + ') scale(' + s + ')" d="M0 5l4 4 8-9" fill="none" stroke="' + color + '" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/>';
  };
  var pencil = function (x, y, rot) {
    return '<g transform="translate(' + x + ' ' + y + ') rotate(' + rot + ')"><rect x="0" y="0" width="8" height="40" rx="2" fill="' + P + '"/>' +
      '<path d="M0 40l4 9 4-9z" fill="' + C2 + '"/><rect x="0" y="0" width="8" height="6" rx="2" fill="' + DECO + '" opacity=".55"/></g>';
  };

  var DRAWINGS = {
    anniversary: frame(
      '<g transform="rotate(-2 146 92)"><rect x="106" y="52" width="80" height="84" rx="10" fill="' + C1 + '" stroke="' + PS + '" stroke-width="1.5"/>' +
      '<rect x="106" y="52" width="80" height="20" rx="10" fill="' + P + '"/><rect x="106" y="62" width="80" height="10" fill="' + P + '"/>' +
      '<circle cx="124" cy="52" r="3" fill="' + DECO + '" opacity=".5"/><circle cx="168" cy="52" r="3" fill="' + DECO + '" opacity=".5"/>' +
      heart(138, 86, 1.35, P) +
      '<text x="146" y="126" text-anchor="middle" font-size="9" font-style="italic" fill="' + MUTED + '">soon...</text></g>',
      '<g transform="translate(184 118)"><rect x="0" y="6" width="20" height="16" rx="2" fill="' + PS + '"/><rect x="-2" y="2" width="24" height="6" rx="2" fill="' + P + '"/>' +
      '<rect x="8.5" y="2" width="3" height="20" fill="' + C1 + '"/></g>' + heart(186, 54, 1, null, P) +
      '<path d="M96 146c6-8 12 4 18-4" fill="none" stroke="' + PS + '" stroke-width="2" stroke-linecap="round"/>'),
    note: frame(
      '<path d="M104 60c14-6 28-6 42 2v76c-14-8-28-8-42-2z" fill="' + C1 + '" stroke="' + PS + '" stroke-width="1.5"/>' +
      '<path d="M146 62c14-8 28-8 42-2v76c-14-6-28-6-42 2z" fill="' + C2 + '" stroke="' + PS + '" stroke-width="1.5"/>' +
      '<path d="M114 78h24M114 90h24M114 102h18M156 78h22M156 90h22M156 102h14" stroke="' + MUTED + '" stroke-width="2" stroke-linecap="round"/>',
      pencil(190, 84, 28)),
    todo: frame(
      '<rect x="108" y="50" width="78" height="92" rx="10" fill="' + C1 + '" stroke="' + PS + '" stroke-width="1.5"/>' +
      [66, 86, 106, 126].map(function (y, i) {
        return '<rect x="118" y="' + (y - 6) + '" width="12" height="12" rx="3" fill="none" stroke="' + P + '" stroke-width="1.6"/>' +
          (i < 2 ? tick(120, y - 4, 0.7, P) : '') +
          '<rect x="136" y="' + (y - 2) + '" width="' + (i % 2 ? 30 : 40) + '" height="4" rx="2" fill="' + MUTED + '"/>';
      }).join(''),
      tick(176, 30, 2, P) + heart(188, 132, 1, null, PS)),
    team: frame(
      '<rect x="108" y="54" width="78" height="86" rx="10" fill="' + C1 + '" stroke="' + PS + '" stroke-width="1.5"/>' +
      '<rect x="134" y="46" width="26" height="14" rx="4" fill="' + P + '"/>' +
      '<rect x="118" y="74" width="12" height="12" rx="3" fill="none" stroke="' + PS + '" stroke-width="1.6"/><rect x="136" y="78" width="38" height="4" rx="2" fill="' + MUTED + '"/>' +
      '<rect x="118" y="96" width="12" height="12" rx="3" fill="none" stroke="' + PS + '" stroke-width="1.6"/><rect x="136" y="100" width="30" height="4" rx="2" fill="' + MUTED + '"/>' +
      '<path d="M147 118v14M140 125h14" stroke="' + P + '" stroke-width="2.4" stroke-linecap="round"/>',
      '<circle cx="132" cy="156" r="6" fill="' + P + '"/><circle cx="150" cy="156" r="6" fill="' + PS + '"/>'),
    course: frame(
      '<rect x="104" y="52" width="88" height="88" rx="8" fill="' + C1 + '" stroke="' + PS + '" stroke-width="1.5"/>' +
      '<rect x="104" y="52" width="88" height="16" rx="8" fill="' + P + '"/><rect x="104" y="60" width="88" height="8" fill="' + P + '"/>' +
      (function () {
        var g = '';
        for (var r = 0; r < 4; r++) for (var c = 0; c < 4; c++) {
          var hl = (r === 1 && c === 2) || (r === 3 && c === 0);
          g += '<rect x="' + (110 + c * 20) + '" y="' + (74 + r * 16) + '" width="16" height="12" rx="2" fill="' + (hl ? P : CELL) + '" stroke="' + PS + '" stroke-width=".6" opacity="' + (hl ? 0.9 : 1) + '"/>';
        }
        return g;
      })(),
      pencil(196, 100, 24)),
    archive: frame(
      '<path d="M108 76l38-14 42 14-38 14z" fill="' + C2 + '" stroke="' + PS + '" stroke-width="1.5" stroke-linejoin="round"/>' +
      '<path d="M108 76v48l42 16v-50z" fill="' + C1 + '" stroke="' + PS + '" stroke-width="1.5" stroke-linejoin="round"/>' +
      '<path d="M150 90l38-14v48l-38 16z" fill="' + PS + '" opacity=".7" stroke="' + PS + '" stroke-width="1.5" stroke-linejoin="round"/>' +
      '<rect x="118" y="100" width="22" height="12" rx="2" fill="' + P + '" transform="skewY(18) translate(0 -38)"/>',
      '<g transform="translate(170 36) rotate(14)"><rect width="22" height="28" rx="3" fill="' + C1 + '" stroke="' + PS + '" stroke-width="1.2"/>' +
      '<path d="M5 9h12M5 15h12M5 21h8" stroke="' + MUTED + '" stroke-width="1.4" stroke-linecap="round"/></g>' + heart(196, 140, 0.8, P)),
    search: frame(
      '<circle cx="144" cy="88" r="30" fill="' + C1 + '" stroke="' + P + '" stroke-width="6"/>' +
      '<path d="M166 110l22 22" stroke="' + P + '" stroke-width="9" stroke-linecap="round"/>' +
      '<path d="M136 80a8 8 0 1 1 12 7c-3 2-4 3-4 7" fill="none" stroke="' + TXT + '" stroke-width="3" stroke-linecap="round"/>' +
      '<circle cx="144" cy="102" r="2" fill="' + TXT + '"/>',
      '<path d="M190 44a4 4 0 1 1 6 3.4c-1.4 1-2 1.6-2 3.4" fill="none" stroke="' + PS + '" stroke-width="2" stroke-linecap="round"/><circle cx="194" cy="56" r="1.2" fill="' + PS + '"/>'),
    message: frame(
      '<path d="M108 60h76a10 10 0 0 1 10 10v42a10 10 0 0 1-10 10h-46l-16 14v-14h-14a10 10 0 0 1-10-10v-42a10 10 0 0 1 10-10z" fill="' + C1 + '" stroke="' + PS + '" stroke-width="1.5"/>' +
      '<circle cx="128" cy="91" r="5" fill="' + P + '"/><circle cx="146" cy="91" r="5" fill="' + P + '" opacity=".8"/><circle cx="164" cy="91" r="5" fill="' + P + '" opacity=".6"/>',
      '<path d="M188 36h18a6 6 0 0 1 6 6v8a6 6 0 0 1-6 6h-10l-6 6v-6h-2a6 6 0 0 1-6-6v-8a6 6 0 0 1 6-6z" fill="' + C2 + '" stroke="' + PS + '" stroke-width="1.2"/>')
  };
  var NAMES = ['anniversary', 'note', 'todo', 'team', 'course', 'archive', 'search', 'message'];
  var FALLBACK = '<svg viewBox="0 0 220 180" width="100%" height="100%" xmlns="http://www.w3.org/2000/svg" aria-hidden="true">' +
    '<circle cx="110" cy="90" r="60" fill="none" stroke="' + P + '" stroke-width="2" opacity=".35"/>' +
    '<circle cx="110" cy="90" r="40" fill="none" stroke="' + P + '" stroke-width="2" opacity=".6"/>' +
    '<circle cx="110" cy="90" r="20" fill="' + P + '" opacity=".85"/></svg>';

  var CSS = [
    '.zempty{display:flex;flex-direction:column;align-items:center;justify-content:center;gap:14px;padding:32px 20px;text-align:center;box-sizing:border-box}',
    '.zempty-illu{width:200px;height:160px}',
    '.zempty-illu svg{display:block;width:100%;height:100%}',
    '.zempty-title{margin:0;font-size:16px;font-weight:700;color:var(--pc-text,var(--text-primary,#f1f5f9))}',
    '.zempty-sub{margin:0;max-width:240px;font-size:13px;line-height:1.55;color:var(--pc-text-3,var(--text-muted,rgba(241,245,249,.55)))}',
    '.zempty-cta{border:0;cursor:pointer;border-radius:24px;padding:11px 26px;font-size:14px;font-weight:650;color:#fff;',
    'background:var(--illu-primary,#ff9a5f);box-shadow:0 6px 18px color-mix(in srgb,var(--illu-primary,#ff9a5f) 35%,transparent);',
    'transition:transform .15s,box-shadow .15s}',
    '.zempty-cta:hover{transform:translateY(-1px)}',
    '.zempty-compact{gap:10px;padding:20px 14px}',
    '.zempty-compact .zempty-illu{width:140px;height:112px}',
    '.zempty-compact .zempty-title{font-size:14px}',
    '.zempty-compact .zempty-sub{font-size:11.5px;max-width:200px}',
    '.zempty-compact .zempty-cta{border-radius:18px;padding:8px 18px;font-size:12.5px}',
    '.theme-high-contrast .zempty-cta{color:#000}'
  ].join('\n');

  function ensureStyles() { window.PageKit.injectStyle('zempty-styles', CSS); }
  window.PageKit.onReady(ensureStyles);

  var esc = window.PageKit.escHtml;

  function html(options) {
    var o = options || {};
    var name = o.illustration || 'anniversary';
    var drawing = Object.prototype.hasOwnProperty.call(DRAWINGS, name) ? DRAWINGS[name] : FALLBACK;
    var cta = o.cta && o.cta.label ? '<button type="button" class="zempty-cta">' + esc(o.cta.label) + '</button>' : '';
    return '<div class="zempty' + (o.compact ? ' zempty-compact' : '') + '">' +
      '<div class="zempty-illu">' + drawing + '</div>' +
      '<h3 class="zempty-title">' + esc(o.title) + '</h3>' +
      (o.subtitle ? '<p class="zempty-sub">' + esc(o.subtitle) + '</p>' : '') +
      cta + '</div>';
  }

  function render(container, options) {
    if (!container) {
      console.warn('[ZEmpty] container is null');
      return;
    }
    ensureStyles();
    container.innerHTML = html(options);
    var o = options || {};
    var btn = container.querySelector('.zempty-cta');
    if (btn && o.cta && typeof o.cta.onClick === 'function') {
      btn.addEventListener('click', function (e) { o.cta.onClick(e); });
    }
  }

  window.ZEmpty = {
    render: render,
    html: html,
    get illustrations() { return NAMES.slice(); }
  };
})();
