/* Chime: the hourly and half-hour chime of the day widget. Settings, the
 * three synthesised tones, the card's date line and the watcher that asks the
 * native side for the chime card. */
(function () {
  'use strict';

  var SETTINGS_KEY = 'chime_settings_v1';
  var DEBUG_KEY = 'chime_debug_every_min';
  var DEFAULT_LAYOUT = 'glow-vertical';
  var ALIVE_EVERY = 30;
  var DUE_SECONDS = 3; // seconds 0, 1 and 2 of the minute

  var DEFAULTS = {
    hourly: true,
    halfHour: false,
    showCard: true,
    playSound: true,
    sound: 'bell',
    cardStyle: DEFAULT_LAYOUT,
    cardPersona: DEFAULT_LAYOUT
  };

  var LAYOUT_KEYS = ['glow-vertical', 'capsule-lines', 'calendar-side', 'pc-info-bar', 'watchface-compact'];
  // The calendar card with the date on the left stays, though the picker no
  // longer offers it: several older ids land there.
  var KEPT_LAYOUTS = LAYOUT_KEYS.concat(['calendar-left']);
  // Ids stored by earlier versions, onto the nearest layout of today.
  var OLDER_LAYOUTS = {
    'glass': 'glow-vertical',
    'classic': 'glow-vertical',
    'minimal-vertical': 'glow-vertical',
    'glow-home': 'glow-vertical',
    'top-label': 'capsule-lines',
    'capsule': 'capsule-lines',
    'lines-work': 'capsule-lines',
    'date-split': 'calendar-side',
    'calendar': 'calendar-side',
    'calendar-home': 'calendar-left',
    'calendar-senior': 'calendar-left',
    'calendar-work': 'calendar-left',
    'info-bar': 'pc-info-bar',
    'info-senior': 'pc-info-bar',
    'info-work': 'pc-info-bar',
    'watchface': 'watchface-compact',
    'watch-senior': 'watchface-compact'
  };

  var SOUND_KEYS = ['bell', 'chime', 'beep'];

  function t(key, fallback) {
    try {
      if (window.I18n && typeof window.I18n.t === 'function') return window.I18n.t(key);
    } catch (_) { /* texts module broken: use the key */ }
    return fallback || key;
  }

  function lang() {
    try {
      if (window.I18n && typeof window.I18n.get === 'function') return window.I18n.get();
    } catch (_) { /* ignored */ }
    return 'zh-CN';
  }

  function host() {
    try { return window.__HOST__ || null; } catch (_) { return null; }
  }

  function invoke(cmd, args) {
    var h = host();
    if (!h || !h.core || typeof h.core.invoke !== 'function') return Promise.reject(new Error('no host'));
    try {
      return Promise.resolve(h.core.invoke(cmd, args));
    } catch (e) {
      return Promise.reject(e);
    }
  }

  function debug(msg) {
    invoke('chime_debug', { msg: String(msg) }).catch(function () { /* nothing to tell */ });
  }

  function personaFromStyle(style) {
    var id = typeof style === 'string' ? style.trim() : '';
    if (KEPT_LAYOUTS.indexOf(id) >= 0) return id;
    if (Object.prototype.hasOwnProperty.call(OLDER_LAYOUTS, id)) return OLDER_LAYOUTS[id];
    return DEFAULT_LAYOUT;
  }

  function normalise(raw) {
    var s = {};
    Object.keys(DEFAULTS).forEach(function (k) { s[k] = DEFAULTS[k]; });
    if (raw && typeof raw === 'object') {
      Object.keys(raw).forEach(function (k) { s[k] = raw[k]; });
    }
    s.cardStyle = personaFromStyle(s.cardStyle);
    s.cardPersona = personaFromStyle(s.cardPersona);
    return s;
  }

  function loadSettings() {
    var raw = null;
    try {
      var text = window.localStorage.getItem(SETTINGS_KEY);
      if (text) raw = JSON.parse(text);
    } catch (_) { raw = null; }
    return normalise(raw);
  }

  function saveSettings(s) {
    var merged = normalise(s);
    if (window.WriteFailure) {
      window.WriteFailure.store(SETTINGS_KEY, JSON.stringify(merged));
      return merged;
    }
    try {
      window.localStorage.setItem(SETTINGS_KEY, JSON.stringify(merged));
    } catch (e) {
      console.warn('[Chime] settings not saved', e);
    }
    return merged;
  }

  var CARD_STYLES = LAYOUT_KEYS.map(function (key) {
    var style = { key: key, persona: key };
    Object.defineProperty(style, 'label', { get: function () { return t('chime.style.' + key); }, enumerable: true });
    Object.defineProperty(style, 'target', { get: function () { return t('chime.style.' + key + '_target'); }, enumerable: true });
    return style;
  });

  var SOUNDS = SOUND_KEYS.map(function (key) {
    var sound = { key: key };
    Object.defineProperty(sound, 'label', { get: function () { return t('chime.sound.' + key); }, enumerable: true });
    return sound;
  });

  function stylesForTheme() { return CARD_STYLES; }

  // ---- sound -------------------------------------------------------------

  var audio = null;

  function audioContext() {
    if (audio) return audio;
    var Ctor = window.AudioContext || window.webkitAudioContext;
    if (!Ctor) return null;
    try { audio = new Ctor(); } catch (_) { audio = null; }
    return audio;
  }

  // A running output keeps the web engine's audio threads busy, some 1.5 %
  // of a core for as long as the page lives, sound or not: once unlocked it
  // runs only while a sound plays. An output started by the user's input
  // may be resumed later without one.
  var REST_AFTER_MS = 4000; // longer than the longest sound (the bell, 3.07 s)
  var restTimer = null;
  var resting = null; // a suspend on its way

  function restAudioSoon() {
    if (restTimer) clearTimeout(restTimer);
    restTimer = setTimeout(function () {
      restTimer = null;
      if (!audio || audio.state !== 'running' || typeof audio.suspend !== 'function') return;
      var settled = function () { resting = null; };
      try {
        var p = audio.suspend();
        if (p && typeof p.then === 'function') resting = p.then(settled, settled);
      } catch (_) { /* left running */ }
    }, REST_AFTER_MS);
  }

  // Resumes a suspended output; `done` hears whether it now runs.
  function unlockAudio(done) {
    var ctx = audioContext();
    // A sound asked for while the output goes to rest plays once it is back.
    if (resting) {
      resting.then(function () { unlockAudio(done); });
      return ctx;
    }
    var report = function () {
      var running = !!ctx && ctx.state === 'running';
      if (running) restAudioSoon();
      if (done) done(running);
    };
    if (ctx && ctx.state === 'suspended' && typeof ctx.resume === 'function') {
      try {
        var p = ctx.resume();
        if (p && typeof p.then === 'function') p.then(report, report);
        else report();
      } catch (_) { report(); }
    } else {
      report();
    }
    return ctx;
  }

  // One tone: silent, a linear rise to the peak, then an exponential fall.
  function tone(ctx, type, freq, start, peak, attack, decay) {
    var osc = ctx.createOscillator();
    var gain = ctx.createGain();
    osc.type = type;
    osc.frequency.setValueAtTime(freq, start);
    gain.gain.setValueAtTime(0, start);
    gain.gain.linearRampToValueAtTime(peak, start + attack);
    gain.gain.exponentialRampToValueAtTime(0.0001, start + attack + decay);
    osc.connect(gain);
    gain.connect(ctx.destination);
    osc.start(start);
    osc.stop(start + attack + decay + 0.05);
  }

  var RECIPES = {
    bell: function (ctx, now) {
      [220, 440, 660].forEach(function (f, i) { tone(ctx, 'sine', f, now, 0.25 / (i + 1), 0.02, 3); });
    },
    chime: function (ctx, now) {
      [880, 1108, 1318].forEach(function (f, i) { tone(ctx, 'triangle', f, now + i * 0.08, 0.15, 0.01, 0.6); });
    },
    beep: function (ctx, now) {
      tone(ctx, 'sine', 660, now, 0.25, 0.01, 0.25);
    }
  };

  function playSound(key) {
    var ctx = unlockAudio();
    if (!ctx) return false;
    var recipe = Object.prototype.hasOwnProperty.call(RECIPES, key) ? RECIPES[key] : RECIPES.bell;
    try {
      recipe(ctx, ctx.currentTime);
      return true;
    } catch (e) {
      console.warn('[Chime] sound failed', e);
      return false;
    }
  }

  // ---- date line ---------------------------------------------------------

  var ZH_WEEKDAYS = ['周日', '周一', '周二', '周三', '周四', '周五', '周六'];
  var EN_WEEKDAYS = ['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat'];
  var EN_MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];

  function lunarText(date) {
    try {
      if (!window.Solar || typeof window.Solar.fromDate !== 'function') return '';
      var lunar = window.Solar.fromDate(date).getLunar();
      return '农历' + lunar.getMonthInChinese() + '月' + lunar.getDayInChinese();
    } catch (_) {
      return '';
    }
  }

  function buildSubText(date) {
    var d = date instanceof Date ? date : new Date();
    if (lang() === 'en-US') {
      return EN_MONTHS[d.getMonth()] + ' ' + d.getDate() + ' ' + EN_WEEKDAYS[d.getDay()];
    }
    var text = (d.getMonth() + 1) + '月' + d.getDate() + '日 ' + ZH_WEEKDAYS[d.getDay()];
    var lunar = lunarText(d);
    return lunar ? text + ' · ' + lunar : text;
  }

  // ---- watcher -----------------------------------------------------------

  var watcher = null;

  function two(n) { return (n < 10 ? '0' : '') + n; }

  function debugEveryMinute() {
    try { return window.localStorage.getItem(DEBUG_KEY) === '1'; } catch (_) { return false; }
  }

  function isDue(now, s) {
    if (now.getSeconds() >= DUE_SECONDS) return false;
    var m = now.getMinutes();
    return (m === 0 && !!s.hourly) || (m === 30 && !!s.halfHour) || debugEveryMinute();
  }

  function minuteStamp(now) {
    return [now.getFullYear(), now.getMonth(), now.getDate(), now.getHours(), now.getMinutes()].join('-');
  }

  function fire(now, s) {
    if (s.showCard) {
      var args = { time: two(now.getHours()) + ':' + two(now.getMinutes()), sub: buildSubText(now), style: s.cardStyle };
      invoke('show_chime_popup', args).then(function () {
        debug('show_chime_popup ok time=' + args.time + ' style=' + args.style);
      }, function (e) {
        debug('show_chime_popup failed: ' + (e && e.message ? e.message : String(e)));
      });
    }
    if (s.playSound) playSound(s.sound);
  }

  // The stored text is read at every tick, so a change applies at once; it is
  // parsed again only when it changed.
  function currentSettings(w) {
    var text = null;
    try { text = window.localStorage.getItem(SETTINGS_KEY); } catch (_) { text = null; }
    if (!w.settings || text !== w.settingsText) {
      w.settingsText = text;
      w.settings = loadSettings();
    }
    return w.settings;
  }

  function tick() {
    var w = watcher;
    w.ticks += 1;
    var s = currentSettings(w);
    if (w.ticks % ALIVE_EVERY === 0) {
      debug('alive tick=' + w.ticks + ' hourly=' + !!s.hourly + ' halfHour=' + !!s.halfHour + ' sound=' + s.sound);
    }
    var now = new Date();
    if (!isDue(now, s)) return;
    var stamp = minuteStamp(now);
    if (stamp === w.lastMinute) return;
    w.lastMinute = stamp;
    fire(now, s);
  }

  function startWatcher() {
    if (watcher) return false;
    watcher = { ticks: 0, lastMinute: null, timer: null, settings: null, settingsText: null };
    // An output that did not start (no device yet, or refused outside a
    // user action) is tried again at every click and key press until it runs.
    var unlock = function () {
      unlockAudio(function (running) {
        if (!running) return;
        document.removeEventListener('click', unlock, true);
        document.removeEventListener('keydown', unlock, true);
      });
    };
    document.addEventListener('click', unlock, true);
    document.addEventListener('keydown', unlock, true);
    // At each whole second, with the day widget's clock: one wake-up for both.
    watcher.timer = window.SecondTick.every(tick);
    return true;
  }

  window.Chime = {
    SETTINGS_KEY: SETTINGS_KEY,
    DEFAULTS: DEFAULTS,
    CARD_STYLES: CARD_STYLES,
    SOUNDS: SOUNDS,
    loadSettings: loadSettings,
    saveSettings: saveSettings,
    stylesForTheme: stylesForTheme,
    personaFromStyle: personaFromStyle,
    playSound: playSound,
    buildSubText: buildSubText,
    startWatcher: startWatcher
  };
})();
