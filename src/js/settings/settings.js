/* The settings page shell: menu, start section, one-section mode, the host
 * events of the settings window, language re-rendering, and the building
 * blocks the section scripts (the other scripts in js/settings/) draw with. */
(() => {
  'use strict';
  const kit = window.PageKit;
  const SECTIONS = ['profile', 'security', 'quota', 'basic', 'appearance', 'shortcuts', 'chime', 'reminder', 'calendar'];
  const DEFAULT_SECTION = 'basic';

  const t = (key, vars) => (window.I18n ? window.I18n.t(key, vars) : key);
  const panel = () => document.getElementById('settingsPanel');
  const query = (name) => {
    try { return new URLSearchParams(window.location.search).get(name) || ''; } catch (_) { return ''; }
  };

  // ---- building blocks ----------------------------------------------------

  const el = (tag, cls, text) => {
    const e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined && text !== null) e.textContent = String(text);
    return e;
  };

  const title = (text) => el('div', 'panel-title', text);

  // A setting row: a label block (title, grey description) and a control block.
  const row = ({ title: head, desc, control, cls }) => {
    const r = el('div', 'panel-row' + (cls ? ' ' + cls : ''));
    const label = el('div', 'panel-row-label');
    label.appendChild(el('div', 'panel-row-title', head));
    if (desc) label.appendChild(el('div', 'panel-row-desc', desc));
    const ctl = el('div', 'panel-row-control');
    for (const c of [].concat(control || [])) ctl.appendChild(c);
    r.append(label, ctl);
    return r;
  };

  const toggle = (on, id) => {
    const b = el('button', 'toggle-switch');
    b.type = 'button';
    if (id) b.id = id;
    b.setAttribute('role', 'switch');
    setToggle(b, on);
    return b;
  };
  const setToggle = (b, on) => {
    b.setAttribute('data-on', on ? '1' : '0');
    b.setAttribute('aria-checked', on ? 'true' : 'false');
  };
  const isOn = (b) => b.getAttribute('data-on') === '1';

  const actionBtn = (text, { ghost = false, danger = false } = {}) => {
    const b = el('button', 'action-btn' + (ghost ? ' ghost' : '') + (danger ? ' danger' : ''), text);
    b.type = 'button';
    return b;
  };

  const heading = (text) => el('h3', '', text);

  const toast = (message, kind) => {
    const z = window.ZToast || window.Toast;
    if (z && typeof z.show === 'function') z.show(message, kind);
  };

  // ---- sections -----------------------------------------------------------

  const builders = window.SettingsSections = window.SettingsSections || {};

  const renderSection = (id) => {
    const p = panel();
    p.innerHTML = '';
    p.className = 'settings-panel';
    const name = id === 'devices' ? 'security' : id;
    const build = SECTIONS.includes(name) ? builders[name] : null;
    if (typeof build === 'function') {
      try {
        build(p);
      } catch (e) {
        console.error('[Settings] 渲染分区失败:', name, e);
      }
    }
  };

  const markActive = (id) => {
    for (const item of document.querySelectorAll('.settings-item[data-section]')) {
      item.classList.toggle('active', item.getAttribute('data-section') === id);
    }
  };
  const activeSection = () => {
    const a = document.querySelector('.settings-item.active[data-section]');
    return a ? a.getAttribute('data-section') : DEFAULT_SECTION;
  };

  const setHeaderTitle = (text) => {
    const h = document.getElementById('settingsTitle');
    h.removeAttribute('data-i18n');
    h.textContent = text;
  };

  const isSingle = (section) => query('mode') === 'single' && !!section && SECTIONS.includes(section);

  const applyMode = (section) => {
    const s = section === 'devices' ? 'security' : String(section || '');
    const single = isSingle(s);
    document.body.classList.toggle('single-section', single);
    setHeaderTitle(single ? t('settings.tab.' + s) : t('settings.title'));
    const start = s && SECTIONS.includes(s) ? s : DEFAULT_SECTION;
    markActive(start);
    renderSection(start);
    return start;
  };

  const closeWindow = () => { kit.invoke('close_settings_window').catch(() => {}); };

  const onLanguage = () => {
    const s = query('section') === 'devices' ? 'security' : query('section');
    if (isSingle(s)) {
      setHeaderTitle(t('settings.tab.' + s));
      renderSection(s);
    } else {
      setHeaderTitle(t('settings.title'));
      renderSection(activeSection());
    }
  };

  const start = () => {
    document.getElementById('settingsClose').addEventListener('click', closeWindow);
    for (const item of document.querySelectorAll('.settings-item[data-section]')) {
      item.addEventListener('click', () => {
        const id = item.getAttribute('data-section');
        markActive(id);
        renderSection(id);
      });
    }
    window.addEventListener('i18n:changed', onLanguage);
    applyMode(query('section'));
    kit.listen('settings-section', (e) => {
      const p = kit.payloadOf(e);
      applyMode(p === undefined || p === null ? '' : String(p));
    });
    kit.listen('settings-theme', (e) => {
      const p = kit.payloadOf(e);
      if (p && window.Theme) window.Theme.apply(String(p));
    });
  };

  window.SettingsPage = {
    SECTIONS, renderSection, applyMode, activeSection,
    el, title, row, toggle, setToggle, isOn, actionBtn, heading, toast, t, closeWindow,
  };
  kit.onReady(start);
})();

/* Image re-encoding shared by the wallpaper and the avatar: the stored or sent
 * picture is always the canvas's JPEG, never the file's own bytes. */
(() => {
  'use strict';
  const readAsDataUrl = (file) => new Promise((resolve, reject) => {
    try {
      const r = new window.FileReader();
      r.onload = () => resolve(String(r.result || ''));
      r.onerror = () => reject(new Error('read failed'));
      r.readAsDataURL(file);
    } catch (_) {
      reject(new Error('read failed'));
    }
  });
  const decode = (src) => new Promise((resolve, reject) => {
    const img = new window.Image();
    img.onload = () => resolve(img);
    img.onerror = () => reject(new Error('decode failed'));
    img.src = src;
  });
  // The size that keeps the longer side at most `max`; smaller images keep theirs.
  const fitSize = (w, h, max) => {
    const longer = Math.max(w, h);
    if (longer <= max) return { width: w, height: h };
    const f = max / longer;
    return { width: Math.round(w * f), height: Math.round(h * f) };
  };
  const DATA_URL_HEAD = /^data:[^,]*,/;
  // Bytes of a base64 data URL's payload.
  const dataUrlBytes = (url) => {
    const b64 = String(url).replace(DATA_URL_HEAD, '');
    const pad = b64.endsWith('==') ? 2 : b64.endsWith('=') ? 1 : 0;
    return Math.floor(b64.length * 3 / 4) - pad;
  };
  // Decodes `file`, scales it to `max` and answers { width, height, encode(quality) }.
  const loadScaled = async (file, max) => {
    const img = await decode(await readAsDataUrl(file));
    const w = img.naturalWidth || img.width || 0;
    const h = img.naturalHeight || img.height || 0;
    if (!w || !h) throw new Error('empty image');
    const size = fitSize(w, h, max);
    const canvas = document.createElement('canvas');
    canvas.width = size.width;
    canvas.height = size.height;
    const ctx = canvas.getContext('2d');
    if (!ctx) throw new Error('encode failed');
    ctx.drawImage(img, 0, 0, size.width, size.height);
    const encode = (quality) => {
      const url = canvas.toDataURL('image/jpeg', quality);
      if (!/^data:image\/jpeg/.test(url)) throw new Error('encode failed');
      return url;
    };
    return Object.assign(size, { encode });
  };
  Object.assign(window.SettingsPage, { fitSize, loadScaled, dataUrlBytes });
})();
