/* BookmarkStrip: the row of pinned web sites in the day widget's foot, with
 * its shared copy of the user's bookmarks. Only http and https addresses are
 * ever opened, whatever the service or an import holds. init(page) takes the
 * day page: D.timelineInput's menu, D.bookmarkManager and D.bookmarkReorder. */
(() => {
  'use strict';
  const TAG = '[BookmarkStrip]';
  const PINNED_MAX = 10;
  const ICON_STEP = 29;
  const ICON_GAP = 3;
  const CHIP_ROOM = 60;
  const UNMEASURED_LESS = 130;
  const FIRST_LOAD_MS = 350;
  const TOKEN_LOAD_MS = 50;
  const ERROR_MAX = 40;
  const TOAST_MS = 2200;
  const FAVICON_SIZE = 64;
  // The public favicon service, a template with {host} and {size}; empty: none.
  const FAVICON_SERVICE_KEY = 'bookmark_favicon_service_v1';

  const t = (key, vars) => window.I18n.t(key, vars);
  // A service field as text; an object or a list where a text belongs is missing.
  const s = (v) => (v === undefined || v === null || typeof v === 'object' ? '' : String(v));
  const errText = (e) => String(window.PageKit.errorText(e) || e || '');

  const isWebUrl = (u) => /^https?:\/\//i.test(s(u).trim());
  // The host as written (not its punycode form), without a leading www.
  const hostOf = (u) => {
    const m = /^[a-z][a-z0-9+.-]*:\/\/(?:[^@/?#]*@)?([^/?#:]+)/i.exec(s(u).trim());
    return m ? m[1].replace(/^www\./i, '') : '';
  };

  // A URL without a scheme gets https://; anything but http(s) then is refused (null).
  function normalizeUrl(raw) {
    const v = s(raw).trim();
    if (!v) return null;
    const withScheme = /^[a-z][a-z0-9+.-]*:/i.test(v) ? v : `https://${v}`;
    return isWebUrl(withScheme) ? withScheme : null;
  }

  function fallbackChar(b) {
    const text = Array.from(s(b && b.icon_text).trim())[0];
    if (text) return text;
    const h = Array.from(hostOf(b && b.url))[0];
    if (!h) return '?';
    return /[a-z]/i.test(h) ? h.toUpperCase() : h;
  }

  // How many icons show in a strip of width w for n pinned ones, and whether an overflow chip follows.
  function fitCount(w, n) {
    if (Math.floor((w + ICON_GAP) / ICON_STEP) >= n) return { shown: n, hidden: 0 };
    const shown = Math.max(0, Math.min(n - 1, Math.floor((w - CHIP_ROOM + ICON_GAP) / ICON_STEP)));
    return { shown, hidden: n - shown };
  }

  // The picture of a bookmark: its own, else the favicon service's when one is set (only http(s) templates).
  function iconSrc(b) {
    const own = s(b && b.icon_url).trim();
    if (own) return own;
    let template = '';
    try { template = s(window.localStorage.getItem(FAVICON_SERVICE_KEY)).trim(); } catch (_) { template = ''; }
    const host = hostOf(b && b.url);
    if (!template || !host || !isWebUrl(template)) return '';
    return template.replace('{host}', encodeURIComponent(host)).replace('{size}', String(FAVICON_SIZE));
  }

  // Lists of the answer; anything else in their place is no list.
  const listOf = (v) => (Array.isArray(v) ? v.filter((x) => x && typeof x === 'object') : []);
  const sortGroups = (groups) => listOf(groups).sort((a, b) =>
    (Number(a.is_default) === 1) - (Number(b.is_default) === 1) || (Number(a.sort_order) || 0) - (Number(b.sort_order) || 0));
  const pinnedOf = (list) => (list || []).filter((b) => Number(b.pinned) === 1).sort((a, b) => (Number(a.sort_order) || 0) - (Number(b.sort_order) || 0));

  // The Netscape bookmark file walker: http(s) links with the innermost folder's name and data:image icons.
  function parseBookmarkFile(html) {
    const doc = new DOMParser().parseFromString(s(html), 'text/html');
    const out = [];
    const walk = (dl, folder) => {
      for (const dt of Array.from(dl.children).filter((c) => c.tagName === 'DT')) {
        const h3 = Array.from(dt.children).find((c) => c.tagName === 'H3');
        if (h3) {
          const nested = Array.from(dt.children).find((c) => c.tagName === 'DL');
          let list = nested;
          if (!list) { let n = dt.nextElementSibling; while (n && n.tagName === 'DD') n = n.nextElementSibling; if (n && n.tagName === 'DL') list = n; }
          if (list) walk(list, s(h3.textContent).trim() || null);
          continue;
        }
        const a = Array.from(dt.children).find((c) => c.tagName === 'A');
        if (!a) continue;
        const href = s(a.getAttribute('href')).trim();
        if (!isWebUrl(href)) continue;
        const icon = s(a.getAttribute('icon'));
        out.push({ url: href, title: s(a.textContent).trim() || null, group_name: folder, icon_url: icon.startsWith('data:image/') ? icon : null });
      }
    };
    const first = doc.querySelector('dl');
    if (first) walk(first, null);
    return out;
  }

  // The page, handed in by init.
  let day = null;

  const BookmarkStrip = {
    PINNED_MAX,
    normalizeUrl,
    fallbackChar,
    fitCount,
    parseBookmarkFile,
    hostOf,
    iconSrc,
    pinnedOf,
    isWebUrl,
    _state: { bookmarks: [], groups: [], defaultGroupId: null, loaded: false },
    _handlers: [],
    _loading: null,
    _faviconMissed: new Set(),

    init(page) {
      day = page;
      if (this._el) return;
      this._el = document.getElementById('bookmarkStrip');
      if (!this._el) return;
      this._el.textContent = '';
      const label = Object.assign(document.createElement('button'), { type: 'button', className: 'bm-label' });
      label.textContent = t('bm.title');
      label.title = t('bm.title');
      label.addEventListener('click', () => this.openManager());
      this._area = Object.assign(document.createElement('div'), { className: 'bm-icons' });
      const add = Object.assign(document.createElement('button'), { type: 'button', className: 'bm-add', textContent: '+' });
      add.title = t('bm.add_tip');
      add.setAttribute('aria-label', t('bm.add_tip'));
      add.addEventListener('click', () => this.quickAdd());
      this._el.append(label, this._area, add);
      window.addEventListener('i18n:changed', () => { label.textContent = t('bm.title'); label.title = t('bm.title'); add.title = t('bm.add_tip'); add.setAttribute('aria-label', t('bm.add_tip')); this._draw(); });
      this._el.addEventListener('contextmenu', (e) => this._onMenu(e));
      day.bookmarkReorder.attach(this);
      window.addEventListener('storage', (e) => {
        if (e.key === 'token' && e.newValue && !this._state.loaded) setTimeout(() => this.refresh(), TOKEN_LOAD_MS);
      });
      if (typeof ResizeObserver === 'function') new ResizeObserver(() => this._draw()).observe(this._el);
      setTimeout(() => this.refresh(), FIRST_LOAD_MS);
    },

    onChange(handler) { if (typeof handler === 'function') this._handlers.push(handler); },
    getState() { return this._state; },
    openManager() { return day.bookmarkManager.open(); },
    quickAdd() { return day.bookmarkManager.quickAdd(); },

    // One load at a time (callers meanwhile share it); resolves false when it failed or there is no session.
    refresh() {
      if (!this._el) return Promise.resolve(false);
      if (this._loading) return this._loading;
      this._el.hidden = false;
      const api = window.API;
      if (!api || !api.token) { this._line(t('bm.login_first')); return Promise.resolve(false); }
      this._loading = (async () => {
        try {
          const r = await api.listBookmarks();
          const groups = sortGroups(r && r.groups);
          const def = groups.find((g) => Number(g.is_default) === 1);
          this._state = { bookmarks: listOf(r && r.items), groups, defaultGroupId: def ? def.id : null, loaded: true };
          this._draw();
          for (const h of this._handlers) { try { h(this._state); } catch (e) { console.warn(TAG, 'listener failed:', errText(e)); } }
          return true;
        } catch (e) {
          this._line(t('bm.load_failed', { msg: errText(e).slice(0, ERROR_MAX) }));
          return false;
        } finally {
          this._loading = null;
        }
      })();
      return this._loading;
    },

    handleWsEvent(message) {
      if (!s(message && message.event).startsWith('bookmark_')) return false;
      this.refresh();
      return true;
    },

    _line(text) {
      this._area.textContent = '';
      this._area.appendChild(Object.assign(document.createElement('span'), { className: 'bm-line', textContent: text }));
    },

    _icon(b) {
      const btn = document.createElement('button');
      btn.type = 'button';
      btn.className = 'bm-icon';
      btn.title = s(b.title) || hostOf(b.url);
      btn.setAttribute('data-id', s(b.id));
      btn.textContent = fallbackChar(b);
      const src = iconSrc(b);
      if (!src) this._askFavicon(b, btn);
      else {
        const img = document.createElement('img');
        img.referrerPolicy = 'no-referrer';
        img.alt = '';
        img.addEventListener('load', () => { if (img.naturalWidth > 1) { btn.textContent = ''; btn.appendChild(img); } else this._askFavicon(b, btn); });
        img.addEventListener('error', () => this._askFavicon(b, btn));
        img.src = src;
      }
      btn.addEventListener('click', (e) => { if (this._dragClickBlock) { e.preventDefault(); return; } this.open(b); });
      return btn;
    },

    // The service's copy of a site's icon, asked once per address while the page lives when it has none.
    async _askFavicon(b, btn) {
      const url = s(b.url);
      if (!isWebUrl(url) || this._faviconMissed.has(url)) return;
      this._faviconMissed.add(url);
      try {
        const r = await window.API.fetchFaviconFallback(url);
        if (!r || !r.ok || !s(r.icon_data_uri).startsWith('data:image/')) return;
        this._faviconMissed.delete(url);
        const img = document.createElement('img');
        img.alt = '';
        img.src = r.icon_data_uri;
        btn.textContent = '';
        btn.appendChild(img);
        b.icon_url = r.icon_data_uri;
        window.API.updateBookmark(b.id, { icon_url: r.icon_data_uri }).catch(() => {});
      } catch (e) { console.warn(TAG, 'favicon fallback failed:', errText(e)); }
    },

    _draw() {
      if (!this._el || !this._state.loaded) return;
      if (this._pop) { this._pop.remove(); this._pop = null; }
      const pinned = pinnedOf(this._state.bookmarks);
      this._area.textContent = '';
      this._shownCount = 0;
      if (!pinned.length) { this._line(t('bm.hint')); return; }
      const measured = this._area.clientWidth;
      const w = measured > 0 ? measured : Math.max(0, (this._el.clientWidth || window.innerWidth || 0) - UNMEASURED_LESS);
      const fit = fitCount(w, pinned.length);
      this._shownCount = fit.shown;
      for (const b of pinned.slice(0, fit.shown)) this._area.appendChild(this._icon(b));
      if (!fit.hidden) return;
      const chip = document.createElement('button');
      chip.type = 'button';
      chip.className = 'bm-more';
      chip.textContent = `+${fit.hidden}`;
      chip.title = t('bm.more', { n: fit.hidden });
      const rest = pinned.slice(fit.shown);
      for (const b of rest.slice(0, 3)) {
        const src = iconSrc(b);
        if (!src) continue;
        const img = Object.assign(document.createElement('img'), { className: 'bm-more-pic', alt: '' });
        img.referrerPolicy = 'no-referrer';
        img.addEventListener('error', () => img.remove());
        img.src = src;
        chip.appendChild(img);
      }
      chip.addEventListener('click', () => this._togglePopover(chip, rest));
      this._area.appendChild(chip);
    },

    _togglePopover(chip, rest) {
      if (this._pop) { this._pop.remove(); this._pop = null; return; }
      const pop = document.createElement('div');
      pop.className = 'bm-popover';
      for (const b of rest) {
        const icon = this._icon(b);
        icon.append(Object.assign(document.createElement('span'), { className: 'bm-pop-title', textContent: s(b.title) || hostOf(b.url) }));
        pop.appendChild(icon);
      }
      document.body.appendChild(pop);
      const r = chip.getBoundingClientRect();
      const pw = pop.offsetWidth;
      const ph = pop.offsetHeight;
      const left = Math.min(Math.max(8, r.left + r.width / 2 - pw / 2), Math.max(8, window.innerWidth - pw - 8));
      const top = r.top - ph - 6 >= 8 ? r.top - ph - 6 : Math.min(r.bottom + 6, Math.max(8, window.innerHeight - ph - 8));
      pop.style.left = `${Math.round(left)}px`;
      pop.style.top = `${Math.round(top)}px`;
      this._pop = pop;
      const away = (e) => {
        if (pop.contains(e.target) || chip.contains(e.target)) return;
        document.removeEventListener('pointerdown', away, true);
        if (this._pop === pop) { pop.remove(); this._pop = null; }
      };
      document.addEventListener('pointerdown', away, true);
    },

    // Opens an http(s) site in the default browser and records the click; any other scheme is refused.
    async open(b) {
      const url = s(b && b.url).trim();
      if (!isWebUrl(url)) { this.toast(t('bm.bad_scheme'), true); return; }
      try { await window.PageKit.invoke('open_external_url', { url }); } catch (e) { console.warn(TAG, 'open failed:', errText(e)); }
      window.API.clickBookmark(b.id).catch(() => {});
    },

    async _onMenu(e) {
      const icon = e.target.closest && e.target.closest('.bm-icon');
      if (!icon) return;
      e.preventDefault();
      const id = icon.getAttribute('data-id');
      const del = async () => {
        try { await window.API.deleteBookmark(id); this.toast(t('bm.deleted')); } catch (err) { this.toast(t('bm.sync_failed'), true); }
        this.refresh();
      };
      day.timelineInput.openMenu([{ id: 'delete', key: 'bm.delete', danger: true }], e.clientX, e.clientY, del);
    },

    toast(text, error) {
      const n = document.createElement('div');
      n.className = `bm-toast${error ? ' error' : ''}`;
      n.textContent = text;
      document.body.appendChild(n);
      setTimeout(() => n.remove(), TOAST_MS);
    },
  };

  window.BookmarkStrip = BookmarkStrip;
})();
