/* AnniversaryStrip: the thin row of pinned anniversaries above the bookmark
 * strip. It reads the service, follows anniversary events and opens the
 * anniversary window on a chip click. init(page) takes the day page, whose
 * D.tabs and D.views show the countdown view. */
(() => {
  'use strict';
  const TAG = '[AnniversaryStrip]';
  const LIST_PATH = '/api/anniversaries?pinned_only=1&limit=5';
  const RELOAD_MS = 300;
  const STYLE = `
.anniv-strip { display: flex; align-items: center; gap: 6px; min-height: 24px; cursor: pointer; }
.anniv-strip-label { font-size: 13px; }
.anniv-strip-row { display: flex; gap: 4px; overflow: hidden; min-width: 0; }
.anniv-chip { display: inline-flex; align-items: baseline; gap: 2px; border-radius: 10px; padding: 1px 7px; font-size: 12px;
  border: 1px solid var(--border-subtle, rgba(255,255,255,.12)); background: var(--bg-control, rgba(255,255,255,.06)); white-space: nowrap; }
.anniv-chip.today { border-color: var(--accent, #d0ad8e); color: var(--accent, #d0ad8e); }
.anniv-chip.expired { opacity: .6; }
.anniv-chip-unit { font-size: 10px; color: var(--text-secondary, #a0aec0); }`;

  const t = (key, vars) => window.I18n.t(key, vars);
  // A service field as text; an object or a list where a text belongs is missing.
  const s = (v) => (v === undefined || v === null || typeof v === 'object' ? '' : String(v));
  const num = (v) => (Number.isFinite(Number(v)) ? Number(v) : 0);

  // What the chip shows: {count, unit, classes} for one item.
  function chipParts(item) {
    const days = num(item.days_left);
    if (days === 0) return { count: t('anniv.strip.today'), unit: '', classes: ['today'] };
    if (days < 0 && s(item.recurrence) === 'none') return { count: String(-days), unit: t('anniv.strip.days_ago'), classes: ['expired'] };
    return { count: String(days), unit: t('anniv.strip.days'), classes: [] };
  }

  function tooltip(item) {
    let tip = s(item.title);
    if (s(item.recurrence) === 'yearly') tip += t('anniv.strip.yearly');
    if (s(item.next_occurrence)) tip += ' · ' + s(item.next_occurrence);
    return tip;
  }

  const signatureOf = (items) => items.map((a) => [s(a.id), s(a.days_left), s(a.icon), s(a.title)].join(':')).join('|');

  // The page, handed in by init.
  let day = null;

  const AnniversaryStrip = {
    _el: null,
    _row: null,
    _signature: null,
    _loading: false,
    _timer: null,
    _items: [],

    chipParts,
    signatureOf,

    init(page) {
      day = page;
      if (this._el) return;
      window.PageKit.injectStyle('anniversary-strip', STYLE);
      const el = document.createElement('div');
      el.id = 'annivStrip';
      el.className = 'anniv-strip';
      el.hidden = true;
      const label = document.createElement('span');
      label.className = 'anniv-strip-label';
      label.textContent = '📆';
      label.setAttribute('data-i18n-title', 'anniv.strip.title');
      label.title = t('anniv.strip.title');
      const row = document.createElement('div');
      row.className = 'anniv-strip-row';
      el.append(label, row);
      el.addEventListener('click', (e) => {
        const chip = e.target.closest && e.target.closest('.anniv-chip');
        if (chip) this._openPreview(this._idOf(chip.getAttribute('data-id')));
        else this._showCountdown();
      });
      const before = document.getElementById('bookmarkStrip');
      if (before && before.parentNode) before.parentNode.insertBefore(el, before);
      else document.body.appendChild(el);
      this._el = el;
      this._row = row;
      window.addEventListener('i18n:changed', () => { this._signature = null; this.refresh(); });
      this.refresh();
    },

    async refresh() {
      if (this._loading || !this._el) return;
      const api = window.API;
      if (!api || !api.token) return;
      this._loading = true;
      try {
        const body = await api.request('GET', LIST_PATH);
        const listed = Array.isArray(body) ? body : (body && Array.isArray(body.items) ? body.items : []);
        // An item without a day count it can show (a wrong-typed one) is left out, not read as today.
        const items = listed.filter((a) => a && typeof a === 'object' && ['number', 'string'].includes(typeof a.days_left)
          && s(a.days_left).trim() !== '' && Number.isFinite(Number(a.days_left)));
        const sig = signatureOf(items);
        if (sig === this._signature) return;
        this._signature = sig;
        this._draw(items);
      } catch (e) {
        console.warn(TAG, 'load failed:', String((e && e.message) || e).slice(0, 200));
      } finally {
        this._loading = false;
      }
    },

    scheduleRefresh() {
      clearTimeout(this._timer);
      this._timer = setTimeout(() => { this._timer = null; this.refresh(); }, RELOAD_MS);
    },

    handleWsEvent(message) {
      const name = s(message && message.event);
      if (!name.startsWith('anniversary_')) return false;
      this.scheduleRefresh();
      return true;
    },

    // The service's own id (a number stays a number).
    _idOf(text) {
      const item = this._items.find((a) => s(a.id) === text);
      return item ? item.id : text;
    },

    _draw(items) {
      this._items = items;
      this._row.textContent = '';
      this._el.hidden = items.length === 0;
      for (const item of items) {
        const p = chipParts(item);
        const chip = document.createElement('button');
        chip.type = 'button';
        chip.className = ['anniv-chip', ...p.classes].join(' ');
        chip.setAttribute('data-id', s(item.id));
        chip.title = tooltip(item);
        const icon = document.createElement('span');
        icon.className = 'anniv-chip-icon';
        icon.textContent = s(item.icon) || '📅';
        const count = document.createElement('span');
        count.className = 'anniv-chip-count';
        count.textContent = p.count;
        chip.append(icon, count);
        if (p.unit) {
          const unit = document.createElement('small');
          unit.className = 'anniv-chip-unit';
          unit.textContent = p.unit;
          chip.append(unit);
        }
        this._row.appendChild(chip);
      }
    },

    async _openPreview(id) {
      try { window.localStorage.setItem('anniv_pending_action', JSON.stringify({ action: 'preview', id, ts: Date.now() })); } catch (_) { /* storage full */ }
      const kit = window.PageKit;
      if (!kit) return;
      try { await kit.invoke('open_anniversary_window'); } catch (e) { console.warn(TAG, 'open_anniversary_window failed:', String((e && e.message) || e).slice(0, 200)); }
      kit.emit('anniv-pending-action', { action: 'preview', id });
    },

    _showCountdown() {
      day.tabs.switchTab('day');
      day.views.setViewMode('anniv');
    },
  };

  window.AnniversaryStrip = AnniversaryStrip;
})();
