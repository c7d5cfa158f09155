/* Texts in two languages: bindings, lookup, cross-window language sync and the
 * label records that native code draws itself. The dictionaries come from the
 * data scripts under js/i18n/, which the page loads before this one. */
(() => {
  'use strict';

  const { send, emit, listen, payloadOf, escHtml, onReady, host } = window.PageKit;

  const LANGS = ['zh-CN', 'en-US'];
  const STORAGE_KEY = 'lang';
  const HOST_RETRY_MS = [100, 250, 500, 1000, 2000, 5000];

  // Blocks in load order; a later block replaces the texts of keys already present.
  const dict = { 'zh-CN': {}, 'en-US': {} };
  for (const block of (Array.isArray(window.I18N_DICTS) ? window.I18N_DICTS : [])) {
    for (const lang of LANGS) Object.assign(dict[lang], (block && block[lang]) || {});
  }

  const WEEKDAY_KEYS = ['weekday.sun', 'weekday.mon', 'weekday.tue', 'weekday.wed', 'weekday.thu', 'weekday.fri', 'weekday.sat'];
  const TAG_RE = /<[a-zA-Z/][^>]*>/;

  const SCREENSHOT_FIELDS = [
    ['rect', 'screenshot.tool.rect'], ['arrow', 'screenshot.tool.arrow'], ['text', 'screenshot.tool.text'],
    ['mosaic', 'screenshot.tool.mosaic'], ['undo', 'screenshot.tool.undo'], ['save', 'screenshot.save'],
    ['saveAs', 'screenshot.save_as'], ['saveAsTitle', 'screenshot.save_as_title'],
    ['recognizeText', 'screenshot.recognize_text'], ['recognizing', 'screenshot.recognizing'],
    ['createTodo', 'screenshot.create_todo'], ['addNote', 'screenshot.add_note'],
    ['ocrEmpty', 'screenshot.ocr_empty'], ['ocrResultOpened', 'screenshot.ocr_result_opened'],
    ['todoCreated', 'screenshot.todo_editor_opened'], ['noteCreated', 'screenshot.note_creating'],
    ['actionFailed', 'screenshot.action_failed'], ['cancel', 'common.cancel'], ['confirm', 'screenshot.use'],
    ['modeActive', 'screenshot.mode.active'], ['hint', 'screenshot.hint'],
  ];
  const ACCENT_DEFAULT = [139, 92, 246];
  const DANGER_DEFAULT = [220, 38, 38];

  const isSupported = (code) => LANGS.includes(code);
  const store = (code) => {
    if (window.WriteFailure) { window.WriteFailure.store(STORAGE_KEY, code); return; }
    try { window.localStorage.setItem(STORAGE_KEY, code); } catch (_) { /* storage unavailable */ }
  };

  const detect = () => {
    const nav = window.navigator || {};
    for (const v of [nav.language, ...Array.from(nav.languages || [])]) {
      if (!v) continue;
      const low = String(v).toLowerCase();
      if (low.startsWith('zh')) return 'zh-CN';
      if (low.startsWith('en')) return 'en-US';
    }
    return 'zh-CN';
  };

  // Unreadable storage means Chinese without detection, as on a locked-down profile.
  const chooseAtLoad = () => {
    let stored;
    try { stored = window.localStorage.getItem(STORAGE_KEY); } catch (_) { return 'zh-CN'; }
    if (isSupported(stored)) return stored;
    const code = detect();
    store(code);
    return code;
  };

  let current = chooseAtLoad();

  const own = (table, key) => Object.prototype.hasOwnProperty.call(table, key);

  const t = (key, vars) => {
    let text;
    if (own(dict[current], key)) {
      text = dict[current][key];
    } else {
      text = dict['zh-CN'][key];
      if (text === undefined || text === null || text === '') text = key;
    }
    text = String(text);
    if (vars && typeof vars === 'object') {
      for (const name of Object.keys(vars)) text = text.split(`{${name}}`).join(String(vars[name]));
    }
    return text;
  };

  // For callers that put a text with values into innerHTML: the dictionary
  // text may carry markup, the values (names, titles from the service) may not.
  const tHtml = (key, vars) => {
    const safe = {};
    if (vars && typeof vars === 'object') for (const name of Object.keys(vars)) safe[name] = escHtml(vars[name]);
    return t(key, safe);
  };

  const has = (key) => own(dict['zh-CN'], key) || own(dict['en-US'], key);

  const todayLabel = () => {
    const d = new Date();
    return t('day.date.cn_format', { month: d.getMonth() + 1, day: d.getDate(), weekday: t(WEEKDAY_KEYS[d.getDay()]) });
  };

  const eachBound = (scope, attr, fn) => {
    const list = [];
    if (scope.nodeType === 1 && scope.hasAttribute(attr)) list.push(scope);
    if (typeof scope.querySelectorAll === 'function') list.push(...scope.querySelectorAll(`[${attr}]`));
    for (const el of list) {
      const v = el.getAttribute(attr);
      if (attr !== 'data-today-date' && !v) continue;
      try { fn(el, v); } catch (_) { /* one broken element must not stop the rest */ }
    }
  };

  const ATTRIBUTE_BINDINGS = [
    ['data-i18n-tip', 'data-tip'],
    ['data-i18n-aria-label', 'aria-label'],
    ['data-i18n-quon-search', 'data-quon-select-search'],
    ['data-i18n-quon-empty', 'data-quon-select-empty'],
  ];

  const apply = (root) => {
    const scope = root || document;
    eachBound(scope, 'data-i18n', (el, key) => {
      const text = t(key);
      if (TAG_RE.test(text)) el.innerHTML = text; else el.textContent = text;
    });
    eachBound(scope, 'data-i18n-placeholder', (el, key) => {
      const text = t(key);
      if ('placeholder' in el) el.placeholder = text;
      if (el.isContentEditable || el.getAttribute('contenteditable') === 'true' || el.hasAttribute('data-placeholder')) {
        el.setAttribute('data-placeholder', text);
      }
    });
    eachBound(scope, 'data-i18n-title', (el, key) => { el.title = t(key); });
    for (const [binding, target] of ATTRIBUTE_BINDINGS) eachBound(scope, binding, (el, key) => el.setAttribute(target, t(key)));
    eachBound(scope, 'data-today-date', (el) => { el.textContent = todayLabel(); });
  };

  const setLangAttr = () => {
    try { document.documentElement.setAttribute('lang', current); } catch (_) { /* no document element */ }
  };

  const postToFrames = (code) => {
    let origin = window.location.origin;
    if (!origin || origin === 'null') origin = '*';
    for (const f of document.querySelectorAll('iframe')) {
      try { f.contentWindow.postMessage({ type: 'i18n:sync', lang: code }, origin); } catch (_) { /* frame gone */ }
    }
  };

  const switchTo = (code, notify, force) => {
    if (!isSupported(code)) return;
    const changed = code !== current;
    current = code;
    store(code);
    apply(document);
    setLangAttr();
    if (changed || force) {
      try { window.dispatchEvent(new window.CustomEvent('i18n:changed', { detail: { lang: code } })); } catch (_) { /* ignored */ }
      postToFrames(code);
    }
    if (notify) emit('lang-changed', code);
  };

  // ---- native label records: the tray menu and the screenshot overlay ----------

  const probeRgb = (cssValue, fallback) => {
    try {
      if (!document.body || typeof window.getComputedStyle !== 'function') return fallback;
      const probe = document.createElement('span');
      Object.assign(probe.style, { position: 'absolute', left: '-9999px', visibility: 'hidden', color: cssValue });
      document.body.appendChild(probe);
      const color = window.getComputedStyle(probe).color || '';
      probe.remove();
      const m = /^rgba?\(\s*(\d+)\D+(\d+)\D+(\d+)/.exec(color);
      return m ? [Number(m[1]), Number(m[2]), Number(m[3])] : fallback;
    } catch (_) {
      return fallback;
    }
  };

  const sendTrayLabels = () => {
    if (!host()) return;
    send('set_tray_menu_labels', { labels: { screenshot: t('tray.screenshot'), quit: t('tray.quit') } });
  };
  const sendScreenshotLabels = () => {
    if (!host()) return;
    const labels = {};
    for (const [field, key] of SCREENSHOT_FIELDS) labels[field] = t(key);
    labels.accentRgb = probeRgb('var(--pc-accent, var(--accent, rgb(139, 92, 246)))', ACCENT_DEFAULT);
    labels.dangerRgb = probeRgb('var(--pc-danger, var(--danger, rgb(220, 38, 38)))', DANGER_DEFAULT);
    send('set_native_screenshot_labels', { labels });
  };
  const sendNativeLabels = () => {
    sendTrayLabels();
    sendScreenshotLabels();
  };

  // ---- listeners: the bridge may arrive after this script ----------------------

  let hostListening = false;
  let hostPending = false;
  const registerHost = () => {
    if (hostListening || hostPending) return;
    const h = host();
    if (!h || !h.event || typeof h.event.listen !== 'function') return;
    hostPending = true;
    Promise.all([
      listen('lang-changed', (e) => api.sync(payloadOf(e))),
      // One tick later, so that the new theme's style values are in force.
      listen('theme-changed', () => setTimeout(sendScreenshotLabels, 0)),
    ]).then((ok) => {
      hostPending = false;
      if (ok.every(Boolean)) hostListening = true;
    });
  };

  window.addEventListener('storage', (e) => {
    try {
      if (e.key === STORAGE_KEY && isSupported(e.newValue)) api.sync(e.newValue);
    } catch (_) { /* ignored */ }
  });
  window.addEventListener('message', (e) => {
    try {
      const d = e.data;
      if (!d || typeof d !== 'object' || d.type !== 'i18n:sync') return;
      if (e.origin && e.origin !== 'null' && e.origin !== window.location.origin) return;
      api.sync(d.lang);
    } catch (_) { /* ignored */ }
  });
  window.addEventListener('i18n:changed', sendNativeLabels);

  const api = {
    get: () => current,
    set: (lang) => switchTo(lang, true, true),
    sync: (lang) => switchTo(lang, false, false),
    t,
    tHtml,
    has,
    apply,
  };
  Object.defineProperty(api, 'list', { get: () => LANGS.slice(), enumerable: true });

  window.I18n = api;

  setLangAttr();
  registerHost();
  for (const ms of HOST_RETRY_MS) setTimeout(registerHost, ms);

  onReady(() => {
    apply(document);
    setLangAttr();
    registerHost();
    sendNativeLabels();
  });
})();
