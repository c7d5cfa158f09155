/* Texts in two languages: dictionaries, bindings, cross-window language sync
 * and the label records that native code draws itself. */
(function () {
  'use strict';

  var LANGS = ['zh-CN', 'en-US'];
  var STORAGE_KEY = 'lang';
  var HOST_RETRY_MS = [100, 250, 500, 1000, 2000, 5000];

  var base = {
    'zh-CN': {
      'app.title': 'Norlet',
      'chime.style.glow-vertical': '光晕竖卡',
      'chime.style.glow-vertical_target': '日期徽章配大号时间，醒目',
      'chime.style.capsule-lines': '胶囊横条',
      'chime.style.capsule-lines_target': '扁平一条，不挡视线',
      'chime.style.calendar-side': '日历侧栏',
      'chime.style.calendar-side_target': '一页日历配时间与农历',
      'chime.style.pc-info-bar': '信息栏',
      'chime.style.pc-info-bar_target': '像系统状态栏，信息最全',
      'chime.style.watchface-compact': '圆形表盘',
      'chime.style.watchface-compact_target': '小巧表盘，指针走动',
      'chime.sound.bell': '钟声',
      'chime.sound.chime': '风铃',
      'chime.sound.beep': '提示音',
      'common.save': '保存',
      'common.cancel': '取消',
      'common.delete': '删除',
      'common.edit': '编辑',
      'common.close': '关闭',
      'common.minimize': '最小化',
      'common.maximize': '最大化',
      'common.restore': '还原',
      'common.confirm': '确认',
      'common.warning': '警告',
      'common.shortcut_ctrl_enter': 'Ctrl+Enter 提交',
      'common.create': '创建',
      'common.add': '添加',
      'common.complete': '标记完成',
      'common.cancel_complete': '取消完成',
      'common.detail': '在主窗口查看',
      'common.empty_title': '(无标题)',
      'common.follow_system': '跟随系统',
      'common.loading': '加载中…',
      'common.all': '全部',
      'common.time.just_now': '刚刚',
      'common.time.min_ago_fmt': '{n} 分钟前',
      'common.time.hour_ago_fmt': '{n} 小时前',
      'common.time.day_ago_fmt': '{n} 天前',
      'common.sms_code': '短信验证码',
      'common.send_code': '发送验证码',
      'common.resend_in': '重新发送 ({sec}s)',
      'common.submit': '提交',
      'common.saved': '已更新',
      'common.sending': '发送中…',
      'common.send_ok': '已发送,请查收短信',
      'common.err.empty_code': '请输入验证码',
      'common.err.failed': '失败',
      'common.err.send_failed': '发送失败',
      'common.got_it': '我知道了',
      'common.loading_dots': '加载中…',
      'common.clear': '清除',
      'common.new_tag': '新',
      'common.copy': '复制',
      'common.cut': '剪切',
      'common.paste': '粘贴',
      'common.failed': '失败',
      'common.user': '用户',
      'common.remove': '删除',
      'common.done': '完成',
      'common.retry': '重试',
      'common.six_digit_placeholder': '6 位数字',
      'common.ok': '确认',
      'tray.screenshot': '截图  Ctrl+Shift+S',
      'tray.quit': '退出',

      'screenshot.tool.rect': '矩形',
      'screenshot.tool.arrow': '箭头',
      'screenshot.tool.text': '文字',
      'screenshot.tool.mosaic': '马赛克',
      'screenshot.tool.undo': '撤销',
      'screenshot.save': '保存',
      'screenshot.save_as': '另存为',
      'screenshot.save_as_title': '另存为截图',
      'screenshot.recognize_text': '识别文字',
      'screenshot.recognizing': '识别中…',
      'screenshot.create_todo': '生成待办',
      'screenshot.add_note': '加入笔记',
      'screenshot.ocr_empty': '选区内没有识别到文字',
      'screenshot.ocr_result_opened': '文字已识别，请选择需要复制的内容',
      'screenshot.todo_editor_opened': '待办编辑框已打开',
      'screenshot.note_creating': '正在创建截图笔记…',
      'screenshot.action_failed': '操作失败，请稍后重试',
      'screenshot.use': '使用截图',
      'screenshot.mode.active': '截图模式',
      'screenshot.hint': '拖动鼠标选择区域，Esc 取消',

      'weekday.sun': '周日',
      'weekday.mon': '周一',
      'weekday.tue': '周二',
      'weekday.wed': '周三',
      'weekday.thu': '周四',
      'weekday.fri': '周五',
      'weekday.sat': '周六',
      'weekday.sun_short': '日',
      'weekday.mon_short': '一',
      'weekday.tue_short': '二',
      'weekday.wed_short': '三',
      'weekday.thu_short': '四',
      'weekday.fri_short': '五',
      'weekday.sat_short': '六',

      'day.date.cn_format': '{month}月{day}日 {weekday}',

      'theme.dark': '深色',
      'settings.theme.harbor': '深海蓝灰',
      'theme.light': '浅灰',
      'theme.high_contrast': '高对比度',
      'theme.sepia': '香槟暖光',
      'theme.mint': '薄荷',
      'theme.sakura': '樱粉',
      'theme.ocean': '晴空蓝',
      'theme.iris': '鸢尾珍珠',
      'theme.ink': '墨青',
      'theme.lilac': '银紫',
      'theme.mountain': '山景',

      'wheel.dbl_to_confirm': '双击数字确认',
      'wheel.tap_to_confirm': '单击数字确认',
      'wheel.now': '现在',
      'wheel.today': '今天',
      'chat.ocr.pick_time': '选时间',
      'chat.ocr.pick_date': '选日期',

      'login.qr.loading': '正在生成二维码…',
      'login.qr.create_failed': '二维码生成失败,请刷新'
    },
    'en-US': {
      'app.title': 'Quon',
      'chime.style.glow-vertical': 'Glow card',
      'chime.style.glow-vertical_target': 'A date badge with a large time, easy to spot',
      'chime.style.capsule-lines': 'Capsule bar',
      'chime.style.capsule-lines_target': 'One flat strip that stays out of the way',
      'chime.style.calendar-side': 'Calendar leaf',
      'chime.style.calendar-side_target': 'A calendar page with the time and lunar date',
      'chime.style.pc-info-bar': 'Info bar',
      'chime.style.pc-info-bar_target': 'Like a status bar, with the most details',
      'chime.style.watchface-compact': 'Round watch face',
      'chime.style.watchface-compact_target': 'A small dial with moving hands',
      'chime.sound.bell': 'Bell',
      'chime.sound.chime': 'Wind chime',
      'chime.sound.beep': 'Beep',
      'common.save': 'Save',
      'common.cancel': 'Cancel',
      'common.delete': 'Delete',
      'common.edit': 'Edit',
      'common.close': 'Close',
      'common.minimize': 'Minimize',
      'common.maximize': 'Maximize',
      'common.restore': 'Restore',
      'common.confirm': 'Confirm',
      'common.warning': 'Warning',
      'common.shortcut_ctrl_enter': 'Ctrl+Enter to submit',
      'common.create': 'Create',
      'common.add': 'Add',
      'common.complete': 'Mark complete',
      'common.cancel_complete': 'Mark incomplete',
      'common.detail': 'Open in main window',
      'common.empty_title': '(untitled)',
      'common.follow_system': 'Follow System',
      'common.loading': 'Loading…',
      'common.all': 'All',
      'common.time.just_now': 'just now',
      'common.time.min_ago_fmt': '{n} min ago',
      'common.time.hour_ago_fmt': '{n} h ago',
      'common.time.day_ago_fmt': '{n} day(s) ago',
      'common.sms_code': 'SMS code',
      'common.send_code': 'Send code',
      'common.resend_in': 'Resend ({sec}s)',
      'common.submit': 'Submit',
      'common.saved': 'Saved',
      'common.sending': 'Sending…',
      'common.send_ok': 'Sent. Check your messages.',
      'common.err.empty_code': 'Enter the code',
      'common.err.failed': 'Failed',
      'common.err.send_failed': 'Failed to send',
      'common.got_it': 'Got it',
      'common.loading_dots': 'Loading…',
      'common.clear': 'Clear',
      'common.new_tag': 'NEW',
      'common.copy': 'Copy',
      'common.cut': 'Cut',
      'common.paste': 'Paste',
      'common.failed': 'Failed',
      'common.user': 'User',
      'common.remove': 'Remove',
      'common.done': 'Done',
      'common.retry': 'Retry',
      'common.six_digit_placeholder': '6-digit code',
      'common.ok': 'OK',
      'tray.screenshot': 'Screenshot  Ctrl+Shift+S',
      'tray.quit': 'Quit',

      'screenshot.tool.rect': 'Rectangle',
      'screenshot.tool.arrow': 'Arrow',
      'screenshot.tool.text': 'Text',
      'screenshot.tool.mosaic': 'Mosaic',
      'screenshot.tool.undo': 'Undo',
      'screenshot.save': 'Save',
      'screenshot.save_as': 'Save as',
      'screenshot.save_as_title': 'Save screenshot as',
      'screenshot.recognize_text': 'Recognize text',
      'screenshot.recognizing': 'Recognizing…',
      'screenshot.create_todo': 'Create todo',
      'screenshot.add_note': 'Add to notes',
      'screenshot.ocr_empty': 'No text was found in the selection',
      'screenshot.ocr_result_opened': 'Text recognized. Select what you want to copy.',
      'screenshot.todo_editor_opened': 'Todo editor opened',
      'screenshot.note_creating': 'Creating screenshot note…',
      'screenshot.action_failed': 'Action failed. Please try again.',
      'screenshot.use': 'Use screenshot',
      'screenshot.mode.active': 'Screenshot mode',
      'screenshot.hint': 'Drag to select an area. Press Esc to cancel.',

      'weekday.sun': 'Sun',
      'weekday.mon': 'Mon',
      'weekday.tue': 'Tue',
      'weekday.wed': 'Wed',
      'weekday.thu': 'Thu',
      'weekday.fri': 'Fri',
      'weekday.sat': 'Sat',
      'weekday.sun_short': 'S',
      'weekday.mon_short': 'M',
      'weekday.tue_short': 'T',
      'weekday.wed_short': 'W',
      'weekday.thu_short': 'T',
      'weekday.fri_short': 'F',
      'weekday.sat_short': 'S',

      'day.date.cn_format': '{month}/{day} {weekday}',

      'theme.dark': 'Dark',
      'settings.theme.harbor': 'Night Harbor',
      'theme.light': 'Light',
      'theme.high_contrast': 'High Contrast',
      'theme.sepia': 'Champagne Glow',
      'theme.mint': 'Sage',
      'theme.sakura': 'Sakura',
      'theme.ocean': 'Air Blue',
      'theme.iris': 'Iris Pearl',
      'theme.ink': 'Ink',
      'theme.lilac': 'Lilac',
      'theme.mountain': 'Mountain',

      'wheel.dbl_to_confirm': 'Double-click to confirm',
      'wheel.tap_to_confirm': 'Click to confirm',
      'wheel.now': 'Now',
      'wheel.today': 'Today',
      'chat.ocr.pick_time': 'Pick time',
      'chat.ocr.pick_date': 'Pick date',

      'login.qr.loading': 'Generating QR code…',
      'login.qr.create_failed': 'Failed to generate QR. Please refresh.'
    }
  };

  // Later pages append blocks here; a block replaces texts of keys already present.
  var additions = [];

  var dict = { 'zh-CN': {}, 'en-US': {} };
  [base].concat(additions).forEach(function (block) {
    LANGS.forEach(function (lang) {
      var src = block[lang] || {};
      Object.keys(src).forEach(function (k) { dict[lang][k] = src[k]; });
    });
  });

  var WEEKDAY_KEYS = ['weekday.sun', 'weekday.mon', 'weekday.tue', 'weekday.wed', 'weekday.thu', 'weekday.fri', 'weekday.sat'];
  var TAG_RE = /<[a-zA-Z\/][^>]*>/;

  var SCREENSHOT_FIELDS = [
    ['rect', 'screenshot.tool.rect'], ['arrow', 'screenshot.tool.arrow'], ['text', 'screenshot.tool.text'],
    ['mosaic', 'screenshot.tool.mosaic'], ['undo', 'screenshot.tool.undo'], ['save', 'screenshot.save'],
    ['saveAs', 'screenshot.save_as'], ['saveAsTitle', 'screenshot.save_as_title'],
    ['recognizeText', 'screenshot.recognize_text'], ['recognizing', 'screenshot.recognizing'],
    ['createTodo', 'screenshot.create_todo'], ['addNote', 'screenshot.add_note'],
    ['ocrEmpty', 'screenshot.ocr_empty'], ['ocrResultOpened', 'screenshot.ocr_result_opened'],
    ['todoCreated', 'screenshot.todo_editor_opened'], ['noteCreated', 'screenshot.note_creating'],
    ['actionFailed', 'screenshot.action_failed'], ['cancel', 'common.cancel'], ['confirm', 'screenshot.use'],
    ['modeActive', 'screenshot.mode.active'], ['hint', 'screenshot.hint']
  ];

  function isSupported(code) { return LANGS.indexOf(code) >= 0; }

  function readStored() {
    return window.localStorage.getItem(STORAGE_KEY);
  }
  function store(code) {
    try { window.localStorage.setItem(STORAGE_KEY, code); } catch (_) { /* storage unavailable */ }
  }

  function detect() {
    var nav = window.navigator || {};
    var entries = [nav.language].concat(Array.prototype.slice.call(nav.languages || []));
    for (var i = 0; i < entries.length; i++) {
      var v = entries[i];
      if (!v) continue;
      var low = String(v).toLowerCase();
      if (low.indexOf('zh') === 0) return 'zh-CN';
      if (low.indexOf('en') === 0) return 'en-US';
    }
    return 'zh-CN';
  }

  function chooseAtLoad() {
    var stored;
    try { stored = readStored(); } catch (_) { return 'zh-CN'; }
    if (isSupported(stored)) return stored;
    var code = detect();
    store(code);
    return code;
  }

  var current = chooseAtLoad();

  function host() {
    try { return window.__HOST__ || null; } catch (_) { return null; }
  }
  function invoke(cmd, args) {
    try {
      var h = host();
      if (!h || !h.core || typeof h.core.invoke !== 'function') return;
      var p = h.core.invoke(cmd, args);
      if (p && typeof p.catch === 'function') p.catch(function () {});
    } catch (_) { /* a failed native call must not break the page */ }
  }
  function emit(name, payload) {
    try {
      var h = host();
      if (!h || !h.event || typeof h.event.emit !== 'function') return;
      var p = h.event.emit(name, payload);
      if (p && typeof p.catch === 'function') p.catch(function () {});
    } catch (_) { /* ignored */ }
  }
  function payloadOf(e) {
    return (e && typeof e === 'object' && 'payload' in e) ? e.payload : e;
  }

  function t(key, vars) {
    var table = dict[current] || {};
    var text;
    if (Object.prototype.hasOwnProperty.call(table, key)) {
      text = table[key];
    } else {
      text = dict['zh-CN'][key];
      if (text === undefined || text === null || text === '') text = key;
    }
    text = String(text);
    if (vars && typeof vars === 'object') {
      Object.keys(vars).forEach(function (name) {
        text = text.split('{' + name + '}').join(String(vars[name]));
      });
    }
    return text;
  }

  function escHtml(s) {
    return String(s).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')
      .replace(/"/g, '&quot;').replace(/'/g, '&#39;');
  }

  // For callers that put a text with values into innerHTML: the dictionary
  // text may carry markup, the values (names, titles from the service) may not.
  function tHtml(key, vars) {
    var safe = {};
    if (vars && typeof vars === 'object') {
      Object.keys(vars).forEach(function (name) { safe[name] = escHtml(vars[name]); });
    }
    return t(key, safe);
  }

  function has(key) {
    return Object.prototype.hasOwnProperty.call(dict['zh-CN'], key) ||
      Object.prototype.hasOwnProperty.call(dict['en-US'], key);
  }

  function todayLabel() {
    var d = new Date();
    return t('day.date.cn_format', { month: d.getMonth() + 1, day: d.getDate(), weekday: t(WEEKDAY_KEYS[d.getDay()]) });
  }

  function eachBound(root, attr, fn) {
    var scope = root || document;
    var list = [];
    if (scope.nodeType === 1 && scope.hasAttribute(attr)) list.push(scope);
    if (typeof scope.querySelectorAll === 'function') {
      list = list.concat(Array.prototype.slice.call(scope.querySelectorAll('[' + attr + ']')));
    }
    list.forEach(function (el) {
      var v = el.getAttribute(attr);
      if (attr !== 'data-today-date' && !v) return;
      try { fn(el, v); } catch (_) { /* one broken element must not stop the rest */ }
    });
  }

  function apply(root) {
    var scope = root || document;
    eachBound(scope, 'data-i18n', function (el, key) {
      var text = t(key);
      if (TAG_RE.test(text)) el.innerHTML = text; else el.textContent = text;
    });
    eachBound(scope, 'data-i18n-placeholder', function (el, key) {
      var text = t(key);
      if ('placeholder' in el) el.placeholder = text;
      if (el.isContentEditable || el.getAttribute('contenteditable') === 'true' || el.hasAttribute('data-placeholder')) {
        el.setAttribute('data-placeholder', text);
      }
    });
    eachBound(scope, 'data-i18n-title', function (el, key) { el.title = t(key); });
    eachBound(scope, 'data-i18n-tip', function (el, key) { el.setAttribute('data-tip', t(key)); });
    eachBound(scope, 'data-i18n-aria-label', function (el, key) { el.setAttribute('aria-label', t(key)); });
    eachBound(scope, 'data-i18n-quon-search', function (el, key) { el.setAttribute('data-quon-select-search', t(key)); });
    eachBound(scope, 'data-i18n-quon-empty', function (el, key) { el.setAttribute('data-quon-select-empty', t(key)); });
    eachBound(scope, 'data-today-date', function (el) { el.textContent = todayLabel(); });
  }

  function setLangAttr() {
    try { document.documentElement.setAttribute('lang', current); } catch (_) { /* no document element */ }
  }

  function postToFrames(code) {
    var frames = document.querySelectorAll('iframe');
    var origin = window.location.origin;
    if (!origin || origin === 'null') origin = '*';
    Array.prototype.forEach.call(frames, function (f) {
      try { f.contentWindow.postMessage({ type: 'i18n:sync', lang: code }, origin); } catch (_) { /* frame gone */ }
    });
  }

  function switchTo(code, notify, force) {
    if (!isSupported(code)) return;
    var changed = code !== current;
    current = code;
    store(code);
    apply(document);
    setLangAttr();
    if (changed || force) {
      try { window.dispatchEvent(new window.CustomEvent('i18n:changed', { detail: { lang: code } })); } catch (_) { /* ignored */ }
      postToFrames(code);
    }
    if (notify) emit('lang-changed', code);
  }

  // Native label records: the tray menu and the screenshot overlay.
  function probeRgb(cssValue, fallback) {
    try {
      if (!document.body || typeof window.getComputedStyle !== 'function') return fallback;
      var probe = document.createElement('span');
      probe.style.position = 'absolute';
      probe.style.left = '-9999px';
      probe.style.visibility = 'hidden';
      probe.style.color = cssValue;
      document.body.appendChild(probe);
      var color = window.getComputedStyle(probe).color || '';
      probe.parentNode.removeChild(probe);
      var m = /^rgba?\(\s*(\d+)\D+(\d+)\D+(\d+)/.exec(color);
      if (!m) return fallback;
      return [Number(m[1]), Number(m[2]), Number(m[3])];
    } catch (_) {
      return fallback;
    }
  }

  function sendTrayLabels() {
    if (!host()) return;
    invoke('set_tray_menu_labels', { labels: { screenshot: t('tray.screenshot'), quit: t('tray.quit') } });
  }
  function sendScreenshotLabels() {
    if (!host()) return;
    var labels = {};
    SCREENSHOT_FIELDS.forEach(function (f) { labels[f[0]] = t(f[1]); });
    labels.accentRgb = probeRgb('var(--pc-accent, var(--accent, rgb(139, 92, 246)))', [139, 92, 246]);
    labels.dangerRgb = probeRgb('var(--pc-danger, var(--danger, rgb(220, 38, 38)))', [220, 38, 38]);
    invoke('set_native_screenshot_labels', { labels: labels });
  }
  function sendNativeLabels() {
    sendTrayLabels();
    sendScreenshotLabels();
  }

  // Host event listeners: the bridge may arrive after this script.
  var hostListening = false;
  var hostPending = false;
  function registerHost() {
    if (hostListening || hostPending) return;
    var h = host();
    if (!h || !h.event || typeof h.event.listen !== 'function') return;
    hostPending = true;
    function done(ok) { hostPending = false; if (ok) hostListening = true; }
    try {
      var p1 = h.event.listen('lang-changed', function (e) { api.sync(payloadOf(e)); });
      var p2 = h.event.listen('theme-changed', function () {
        setTimeout(sendScreenshotLabels, 0);
      });
      Promise.all([p1, p2]).then(function () { done(true); }, function () { done(false); });
    } catch (_) {
      done(false);
    }
  }

  window.addEventListener('storage', function (e) {
    try {
      if (e.key === STORAGE_KEY && isSupported(e.newValue)) api.sync(e.newValue);
    } catch (_) { /* ignored */ }
  });
  window.addEventListener('message', function (e) {
    try {
      var d = e.data;
      if (!d || typeof d !== 'object' || d.type !== 'i18n:sync') return;
      var own = window.location.origin;
      if (e.origin && e.origin !== 'null' && e.origin !== own) return;
      api.sync(d.lang);
    } catch (_) { /* ignored */ }
  });
  window.addEventListener('i18n:changed', function () { sendNativeLabels(); });

  var api = {
    get: function () { return current; },
    set: function (lang) { switchTo(lang, true, true); },
    sync: function (lang) { switchTo(lang, false, false); },
    t: t,
    tHtml: tHtml,
    has: has,
    apply: apply,
    list: LANGS.slice()
  };
  Object.defineProperty(api, 'list', { get: function () { return LANGS.slice(); }, enumerable: true });

  window.I18n = api;

  setLangAttr();
  registerHost();
  HOST_RETRY_MS.forEach(function (ms) { setTimeout(registerHost, ms); });

  function onReady() {
    apply(document);
    setLangAttr();
    registerHost();
    sendNativeLabels();
  }
  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', onReady);
  } else {
    onReady();
  }
})();
