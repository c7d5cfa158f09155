/* WheelTimePicker and WheelDatePicker: pick a time or a date on scroll wheels.
 * A double click on a number (or a single click, when asked) confirms it. */
(function () {
  'use strict';

  var ROW = 26;
  var VISIBLE = 7;
  var PAD = ROW * Math.floor(VISIBLE / 2); // 78 px above the first and below the last row
  var CARD_H = 278;
  var MARGIN = 8;
  var ANCHOR_GAP = 6;
  var SNAP_MS = 90;
  var RECENTRE_MS = 120;
  var HIDE_MS = 160;
  var YEAR_MIN = 2000;
  var YEAR_MAX = new Date().getFullYear() + 30;

  var ZH = {
    'wheel.dbl_to_confirm': '双击数字确认',
    'wheel.tap_to_confirm': '单击数字确认',
    'common.clear': '清除',
    'wheel.now': '现在',
    'wheel.today': '今天',
    'common.confirm': '确认',
    'chat.ocr.pick_time': '选时间',
    'chat.ocr.pick_date': '选日期'
  };

  function text(key) {
    try {
      if (window.I18n && typeof window.I18n.t === 'function' && window.I18n.has(key)) return window.I18n.t(key);
    } catch (_) { /* texts module broken */ }
    return ZH[key] || key;
  }

  function pad2(n) { return (n < 10 ? '0' : '') + n; }
  function clamp(v, lo, hi) { return Math.max(lo, Math.min(hi, v)); }
  function daysIn(y, m) { return new Date(y, m, 0).getDate(); }

  var CSS = [
    '.wheel-layer{position:fixed;inset:0;z-index:2147483647;background:transparent}',
    '.wheel-layer[hidden]{display:none}',
    '.wheel-layer.soft{background:var(--pc-overlay-bg,rgba(0,0,0,.28))}',
    '.wheel-card{position:fixed;box-sizing:border-box;padding:12px 12px 10px;border-radius:var(--pc-radius-lg,12px);',
    'background:var(--pc-popover-bg,#1b2130);color:var(--pc-text,#f1f5f9);border:1px solid var(--pc-line,rgba(255,255,255,.10));',
    'box-shadow:var(--pc-shadow-popover,0 18px 44px rgba(0,0,0,.28));opacity:0;transform:translateY(-4px);',
    'transition:opacity .12s ease-out,transform .12s ease-out}',
    '.wheel-card.is-shown{opacity:1;transform:none}',
    '.wheel-card.is-center{transform:scale(.98)}.wheel-card.is-center.is-shown{transform:none}',
    '.wheel-title{font-size:13px;font-weight:700;margin:0 0 2px}',
    '.wheel-hint{font-size:11px;color:var(--pc-text-3,rgba(241,245,249,.55));margin:0 0 8px}',
    '.wheel-cols{position:relative;display:flex;justify-content:center;align-items:center;gap:0}',
    '.wheel-band{position:absolute;left:0;right:0;top:' + PAD + 'px;height:' + ROW + 'px;border-radius:8px;pointer-events:none;',
    'background:var(--pc-accent-soft,rgba(208,173,142,.16));border:1px solid var(--pc-accent-line,rgba(208,173,142,.42));box-sizing:border-box}',
    '.wheel-col{position:relative;height:' + (ROW * VISIBLE) + 'px;overflow-y:auto;scrollbar-width:none;box-sizing:border-box;',
    'padding:' + PAD + 'px 0;text-align:center}',
    '.wheel-col::-webkit-scrollbar{display:none}',
    '.wheel-col.is-smooth{scroll-behavior:smooth}',
    '.wheel-row{height:' + ROW + 'px;line-height:' + ROW + 'px;font-size:14px;cursor:pointer;color:var(--pc-text-3,rgba(241,245,249,.55));',
    'font-variant-numeric:tabular-nums;user-select:none}',
    '.wheel-row.is-center{color:var(--pc-text,#f1f5f9);font-weight:700}',
    '.wheel-sep{width:12px;text-align:center;font-weight:700}',
    '.wheel-foot{display:flex;gap:8px;margin-top:10px}',
    '.wheel-foot button{flex:1 1 0;height:30px;border-radius:8px;cursor:pointer;font-size:12.5px;font-weight:650;',
    'border:1px solid var(--pc-line,rgba(255,255,255,.10));background:var(--pc-control-bg,rgba(255,255,255,.08));color:var(--pc-text,#f1f5f9)}',
    '.wheel-foot .wheel-ok{background:var(--pc-accent);border-color:transparent;color:var(--pc-on-accent)}'
  ].join('\n');

  function ensureStyles() { window.PageKit.injectStyle('wheel-picker-styles', CSS); }

  function nextFrame(fn) {
    if (typeof window.requestAnimationFrame === 'function') window.requestAnimationFrame(fn);
    else setTimeout(fn, 16);
  }

  function safeCall(fn, arg) {
    if (typeof fn !== 'function') return;
    try { fn(arg); } catch (_) { /* a page callback must not break the picker */ }
  }

  // One wheel column. Looping columns hold their labels three times and rest on the middle copy.
  function Column(owner, width, loop) {
    this.owner = owner;
    this.loop = loop;
    this.values = [];
    this.el = document.createElement('div');
    this.el.className = 'wheel-col';
    this.el.style.width = width + 'px';
    this.snapTimer = null;
    this.recentreTimer = null;
    var self = this;
    this.el.addEventListener('scroll', function () { self.onScroll(); });
    this.el.addEventListener('click', function (e) {
      var row = e.target.closest ? e.target.closest('.wheel-row') : null;
      if (row) self.owner.onRowClick(self, Number(row.getAttribute('data-row')));
    });
    this.el.addEventListener('dblclick', function (e) {
      var row = e.target.closest ? e.target.closest('.wheel-row') : null;
      if (row) self.owner.onRowDblClick(self, Number(row.getAttribute('data-row')));
    });
  }
  Column.prototype.setValues = function (values) {
    this.values = values.slice();
    var copies = this.loop ? 3 : 1;
    var html = '';
    for (var c = 0; c < copies; c++) {
      for (var i = 0; i < values.length; i++) {
        var r = c * values.length + i;
        html += '<div class="wheel-row" data-row="' + r + '">' + values[i].label + '</div>';
      }
    }
    this.el.innerHTML = html;
  };
  Column.prototype.rowCount = function () { return this.values.length * (this.loop ? 3 : 1); };
  Column.prototype.centreRow = function () {
    return clamp(Math.round(this.el.scrollTop / ROW), 0, Math.max(0, this.rowCount() - 1));
  };
  Column.prototype.indexOfRow = function (row) {
    var n = this.values.length;
    return n ? ((row % n) + n) % n : 0;
  };
  Column.prototype.value = function () {
    var v = this.values[this.indexOfRow(this.centreRow())];
    return v ? v.value : null;
  };
  Column.prototype.rowFor = function (index) {
    return this.loop ? this.values.length + index : index;
  };
  Column.prototype.scrollToRow = function (row, smooth) {
    this.el.classList.toggle('is-smooth', !!smooth);
    this.el.scrollTop = row * ROW;
    this.markCentre(row);
  };
  Column.prototype.setIndex = function (index) {
    this.scrollToRow(this.rowFor(clamp(index, 0, this.values.length - 1)), false);
  };
  Column.prototype.markCentre = function (row) {
    var r = row === undefined ? this.centreRow() : row;
    Array.prototype.forEach.call(this.el.children, function (el) {
      el.classList.toggle('is-center', Number(el.getAttribute('data-row')) === r);
    });
  };
  Column.prototype.onScroll = function () {
    var self = this;
    this.markCentre();
    clearTimeout(this.snapTimer);
    clearTimeout(this.recentreTimer);
    this.snapTimer = setTimeout(function () { self.snap(); }, SNAP_MS);
  };
  Column.prototype.snap = function () {
    var self = this;
    var row = this.centreRow();
    if (Math.abs(this.el.scrollTop - row * ROW) > 0.5) this.scrollToRow(row, true);
    this.recentreTimer = setTimeout(function () { self.recentre(); self.owner.onSettle(self); }, RECENTRE_MS);
  };
  Column.prototype.recentre = function () {
    if (!this.loop) return;
    var n = this.values.length;
    var row = this.centreRow();
    if (row < n || row >= 2 * n) this.scrollToRow(n + this.indexOfRow(row), false);
  };
  Column.prototype.cancelTimers = function () {
    clearTimeout(this.snapTimer);
    clearTimeout(this.recentreTimer);
  };

  function Picker(kind) {
    this.kind = kind;
    this.layer = null;
    this.card = null;
    this.opts = null;
    this.openSeq = 0;
    this.hideTimer = null;
    this.onKey = null;
    this.onResize = null;
    this.isOpen = false;
  }

  Picker.prototype.build = function () {
    ensureStyles();
    var self = this;
    var layer = document.createElement('div');
    layer.className = 'wheel-layer wheel-layer-' + this.kind;
    layer.hidden = true;
    var card = document.createElement('div');
    card.className = 'wheel-card wheel-card-' + this.kind;
    card.style.width = (this.kind === 'time' ? 204 : 280) + 'px';
    card.innerHTML = '<div class="wheel-title"></div><div class="wheel-hint"></div><div class="wheel-cols"><div class="wheel-band"></div></div>' +
      '<div class="wheel-foot"><button type="button" class="wheel-clear"></button><button type="button" class="wheel-now"></button>' +
      '<button type="button" class="wheel-ok"></button></div>';
    layer.appendChild(card);
    (document.body || document.documentElement).appendChild(layer);
    var cols = card.querySelector('.wheel-cols');
    if (this.kind === 'time') {
      this.hour = new Column(this, 58, true);
      this.minute = new Column(this, 58, true);
      var hours = [];
      for (var h = 0; h < 24; h++) hours.push({ value: h, label: pad2(h) });
      var mins = [];
      for (var m = 0; m < 60; m++) mins.push({ value: m, label: pad2(m) });
      this.hour.setValues(hours);
      this.minute.setValues(mins);
      var sep = document.createElement('div');
      sep.className = 'wheel-sep';
      sep.textContent = ':';
      cols.appendChild(this.hour.el);
      cols.appendChild(sep);
      cols.appendChild(this.minute.el);
      this.columns = [this.hour, this.minute];
    } else {
      this.year = new Column(this, 76, false);
      this.month = new Column(this, 56, false);
      this.day = new Column(this, 56, false);
      var ys = [];
      for (var y = YEAR_MIN; y <= YEAR_MAX; y++) ys.push({ value: y, label: String(y) });
      var ms = [];
      for (var mo = 1; mo <= 12; mo++) ms.push({ value: mo, label: pad2(mo) });
      this.year.setValues(ys);
      this.month.setValues(ms);
      cols.appendChild(this.year.el);
      cols.appendChild(this.month.el);
      cols.appendChild(this.day.el);
      this.columns = [this.year, this.month, this.day];
    }
    layer.addEventListener('mousedown', function (e) {
      if (!card.contains(e.target)) self.cancel();
    });
    card.querySelector('.wheel-ok').addEventListener('click', function () { self.confirm(); });
    card.querySelector('.wheel-clear').addEventListener('click', function () { self.finish(''); });
    card.querySelector('.wheel-now').addEventListener('click', function () {
      var d = new Date();
      self.finish(self.kind === 'time' ? pad2(d.getHours()) + ':' + pad2(d.getMinutes())
        : d.getFullYear() + '-' + pad2(d.getMonth() + 1) + '-' + pad2(d.getDate()));
    });
    this.layer = layer;
    this.card = card;
  };

  Picker.prototype.setDays = function (y, m, keepDay) {
    var n = daysIn(y, m);
    if (this.day.values.length !== n) {
      var ds = [];
      for (var d = 1; d <= n; d++) ds.push({ value: d, label: pad2(d) });
      this.day.setValues(ds);
    }
    this.day.setIndex(clamp(keepDay, 1, n) - 1);
  };

  Picker.prototype.onSettle = function (col) {
    if (this.kind !== 'date' || col === this.day) return;
    var y = this.year.value();
    var m = this.month.value();
    var day = this.day.value() || 1;
    if (daysIn(y, m) !== this.day.values.length) this.setDays(y, m, day);
  };

  Picker.prototype.onRowClick = function (col, row) {
    var self = this;
    if (this.opts && this.opts.singleClickCommit && this.kind === 'time') {
      col.scrollToRow(row, false);
      setTimeout(function () { self.confirm(); }, 0);
      return;
    }
    col.scrollToRow(row, true);
    col.onScroll();
  };

  Picker.prototype.onRowDblClick = function (col, row) {
    var self = this;
    if (this.opts && this.opts.singleClickCommit && this.kind === 'time') return;
    col.scrollToRow(row, false);
    nextFrame(function () { self.confirm(); });
  };

  Picker.prototype.readStart = function (value) {
    var now = new Date();
    var s = typeof value === 'string' ? value.trim() : '';
    var m;
    if (this.kind === 'time') {
      m = /^(\d{1,2}):(\d{1,2})$/.exec(s);
      if (m) return { h: clamp(Number(m[1]), 0, 23), min: clamp(Number(m[2]), 0, 59) };
      return { h: now.getHours(), min: now.getMinutes() };
    }
    m = /^(\d{4})-(\d{1,2})-(\d{1,2})$/.exec(s);
    var y, mo, d;
    if (m) {
      y = clamp(Number(m[1]), YEAR_MIN, YEAR_MAX);
      mo = clamp(Number(m[2]), 1, 12);
      d = clamp(Number(m[3]), 1, daysIn(y, mo));
    } else {
      y = clamp(now.getFullYear(), YEAR_MIN, YEAR_MAX);
      mo = now.getMonth() + 1;
      d = now.getDate();
    }
    return { y: y, mo: mo, d: d };
  };

  Picker.prototype.place = function () {
    var o = this.opts || {};
    var vw = window.innerWidth || document.documentElement.clientWidth || 0;
    var vh = window.innerHeight || document.documentElement.clientHeight || 0;
    var cardW = this.kind === 'time' ? this.timeWidth(vw) : 280;
    this.card.style.width = cardW + 'px';
    var anchor = o.anchor && o.anchor.nodeType === 1 ? o.anchor : null;
    var placement = o.placement || '';
    var left, top;
    this.card.classList.toggle('is-center', !anchor || placement === 'center');
    if (!anchor || placement === 'center') {
      left = Math.max(MARGIN, (vw - cardW) / 2);
      top = Math.max(MARGIN, (vh - CARD_H) / 2);
    } else {
      var r = anchor.getBoundingClientRect();
      left = clamp(r.left, MARGIN, Math.max(MARGIN, vw - MARGIN - cardW));
      var belowTop = r.bottom + ANCHOR_GAP;
      var aboveTop = r.top - ANCHOR_GAP - CARD_H;
      var fitBelow = clamp(belowTop, MARGIN, Math.max(MARGIN, vh - MARGIN - CARD_H));
      if (placement === 'below') top = fitBelow;
      else if (placement === 'above') top = clamp(aboveTop, MARGIN, Math.max(MARGIN, vh - MARGIN - CARD_H));
      else if (vh - r.bottom >= CARD_H + ANCHOR_GAP) top = belowTop;
      else if (r.top > vh - r.bottom) top = Math.max(MARGIN, aboveTop);
      else top = fitBelow;
    }
    this.card.style.left = Math.round(left) + 'px';
    this.card.style.top = Math.round(top) + 'px';
  };

  Picker.prototype.timeWidth = function (vw) {
    var w = Number(this.opts && this.opts.width);
    if (!w || isNaN(w)) return 204;
    return Math.max(204, Math.min(w, Math.max(204, vw - 16)));
  };

  Picker.prototype.open = function (options) {
    var self = this;
    if (!this.layer) this.build();
    this.opts = options || {};
    var o = this.opts;
    this.openSeq++;
    clearTimeout(this.hideTimer);
    var single = this.kind === 'time' && !!o.singleClickCommit;
    this.card.querySelector('.wheel-title').textContent = o.title || text(this.kind === 'time' ? 'chat.ocr.pick_time' : 'chat.ocr.pick_date');
    this.card.querySelector('.wheel-hint').textContent = text(single ? 'wheel.tap_to_confirm' : 'wheel.dbl_to_confirm');
    this.card.querySelector('.wheel-clear').textContent = text('common.clear');
    this.card.querySelector('.wheel-now').textContent = text(this.kind === 'time' ? 'wheel.now' : 'wheel.today');
    this.card.querySelector('.wheel-ok').textContent = text('common.confirm');
    this.layer.classList.toggle('soft', !!o.softBackdrop);
    var start = this.readStart(o.value);
    if (this.kind === 'date') this.setDays(start.y, start.mo, start.d);
    this.place();
    this.layer.hidden = false;
    this.isOpen = true;
    this.card.classList.remove('is-shown');
    nextFrame(function () {
      if (!self.isOpen) return;
      self.card.classList.add('is-shown');
      if (self.kind === 'time') {
        self.hour.setIndex(start.h);
        self.minute.setIndex(start.min);
      } else {
        self.year.setIndex(start.y - YEAR_MIN);
        self.month.setIndex(start.mo - 1);
        self.day.setIndex(start.d - 1);
      }
    });
    if (!this.onKey) {
      this.onKey = function (e) {
        if (!self.isOpen) return;
        if (e.key === 'Enter') { e.preventDefault(); self.confirm(); }
        else if (e.key === 'Escape') { e.preventDefault(); self.cancel(); }
      };
      this.onResize = function () { if (self.isOpen) self.place(); };
      document.addEventListener('keydown', this.onKey, true);
      window.addEventListener('resize', this.onResize);
    }
  };

  Picker.prototype.currentValue = function () {
    if (this.kind === 'time') return pad2(this.hour.value()) + ':' + pad2(this.minute.value());
    return this.year.value() + '-' + pad2(this.month.value()) + '-' + pad2(this.day.value());
  };

  Picker.prototype.hide = function () {
    var self = this;
    if (!this.isOpen) return null;
    this.isOpen = false;
    var o = this.opts || {};
    this.opts = null;
    this.columns.forEach(function (c) { c.cancelTimers(); });
    if (this.onKey) {
      document.removeEventListener('keydown', this.onKey, true);
      window.removeEventListener('resize', this.onResize);
      this.onKey = null;
      this.onResize = null;
    }
    this.card.classList.remove('is-shown');
    var seq = this.openSeq;
    this.hideTimer = setTimeout(function () {
      if (self.openSeq === seq && !self.isOpen) self.layer.hidden = true;
    }, HIDE_MS);
    return o;
  };

  Picker.prototype.finish = function (value) {
    var o = this.hide();
    if (o) safeCall(o.onConfirm, value);
  };

  Picker.prototype.confirm = function () {
    if (!this.isOpen) return;
    this.finish(this.currentValue());
  };

  Picker.prototype.cancel = function () {
    var o = this.hide();
    if (o) safeCall(o.onCancel);
  };

  function api(kind) {
    var p = new Picker(kind);
    return {
      open: function (options) { p.open(options); },
      close: function () { p.cancel(); }
    };
  }

  window.WheelTimePicker = api('time');
  window.WheelDatePicker = api('date');
})();
