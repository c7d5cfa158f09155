/* ChatVoice: dictation with the browser's speech recognition: the overlay
 * with its hold-to-talk button and 30-second countdown, the Space-key hold,
 * and "语音不可用" where the engine has no recogniser. */
(() => {
  'use strict';
  const kit = window.PageKit;
  const t = (key, vars) => window.I18n.t(key, vars);
  const app = () => window.ChatApp;
  const $ = (id) => document.getElementById(id);
  const SHORT_MS = 500;
  const LIMIT_S = 30;
  const SPACE_HOLD_MS = 2000;
  const ERRORS = { 'no-speech': 'chat.voice.err.no_speech', 'not-allowed': 'chat.voice.err.permission',
    'service-not-allowed': 'chat.voice.err.permission', network: 'chat.voice.err.network' };

  const Engine = () => window.SpeechRecognition || window.webkitSpeechRecognition || null;

  let rec = null;
  let recording = false;
  let held = false; // the hold-to-talk button is down
  let startedAt = 0;
  let finalText = '';
  let interim = '';
  let left = LIMIT_S;
  let tick = null;

  const overlay = () => $('voiceOverlay');
  const setLive = () => { $('voiceLive').textContent = finalText + interim || t('chat.voice.listening'); };
  const setCount = () => { $('voiceCount').textContent = String(left); };
  const setHint = (key) => { $('voiceHint').textContent = t(key); };

  const show = () => { overlay().hidden = false; };
  const hide = () => { overlay().hidden = true; };

  const stopTimer = () => { clearInterval(tick); tick = null; };
  const idle = () => {
    recording = false;
    stopTimer();
    left = LIMIT_S;
    setCount();
    finalText = '';
    interim = '';
    setLive();
    overlay().dataset.state = 'idle';
    setHint('chat.voice.hold');
  };

  const begin = (tapped) => {
    const E = Engine();
    if (!E) { app().toast(t('chat.voice.unavailable')); return false; }
    rec = new E();
    rec.lang = app().lang() === 'en-US' ? 'en-US' : 'zh-CN';
    rec.continuous = true;
    rec.interimResults = true;
    rec.onresult = (e) => {
      interim = '';
      for (let i = e.resultIndex || 0; i < e.results.length; i++) {
        const r = e.results[i];
        if (r.isFinal) finalText += r[0].transcript; else interim += r[0].transcript;
      }
      setLive();
    };
    rec.onerror = (e) => {
      const key = ERRORS[e && e.error] || 'chat.voice.err.other';
      $('voiceHint').textContent = t(key) + ' (' + ((e && e.error) || '') + ')';
      recording = false;
      stopTimer();
    };
    // The engine stops by itself now and then; a held button keeps recording.
    rec.onend = () => { if (recording && held) { try { rec.start(); } catch (_) { /* already running */ } } };
    try { rec.start(); } catch (_) { $('voiceHint').textContent = t('chat.voice.err.other'); return false; }
    recording = true;
    startedAt = Date.now();
    finalText = '';
    interim = '';
    left = LIMIT_S;
    setCount();
    setLive();
    overlay().dataset.state = 'recording';
    setHint(tapped ? 'chat.voice.tap_to_finish' : 'chat.voice.release');
    tick = setInterval(() => {
      left--;
      setCount();
      if (left <= 0) finish(true);
    }, 1000);
    return true;
  };

  // Ends a recording; too short a press drops a held one, a tap-started one goes on.
  const finish = (force, byHold) => {
    if (!recording) return;
    const tooShort = Date.now() - startedAt < SHORT_MS;
    if (tooShort && !force) {
      app().toast(t('chat.voice.too_short'));
      if (byHold) { try { rec.abort(); } catch (_) { /* stopped */ } idle(); }
      return;
    }
    recording = false;
    stopTimer();
    try { rec.stop(); } catch (_) { /* stopped */ }
    const text = (finalText || interim).replace(/[\t \u00a0\u3000]/g, '');
    idle();
    hide();
    if (text) {
      app().composer.insertText(text);
      app().toast(t('chat.voice.filled'));
    }
  };

  const cancel = () => {
    if (rec) { try { rec.abort(); } catch (_) { /* stopped */ } }
    held = false;
    if (overlay()) { idle(); hide(); }
  };

  // The voice button: records at once, a tap finishes.
  const open = () => {
    if (!Engine()) { app().toast(t('chat.voice.unavailable')); return; }
    show();
    begin(true);
  };

  const bind = () => {
    const btn = $('voiceBtn');
    btn.addEventListener('click', open);
    if (!Engine()) {
      // The button says so in every language.
      btn.setAttribute('data-i18n-title', 'chat.voice.unavailable');
      btn.setAttribute('data-i18n-aria-label', 'chat.voice.unavailable');
      btn.title = t('chat.voice.unavailable');
      btn.classList.add('unavailable');
    }
    const talk = $('voiceTalk');
    talk.addEventListener('pointerdown', () => {
      if (recording) { finish(false); return; } // a tap finishes a tap-started recording
      held = true;
      begin(false);
    });
    const release = () => {
      if (!held) return;
      held = false;
      finish(false, true);
    };
    talk.addEventListener('pointerup', release);
    talk.addEventListener('pointerleave', release);
    $('voiceClose').addEventListener('click', cancel);
    // Holding Space outside any text field for two seconds starts recording.
    let spaceTimer = null;
    let spaceRecording = false;
    const inField = (el) => !!el && (el.tagName === 'INPUT' || el.tagName === 'TEXTAREA' || el.isContentEditable ||
      (el.getAttribute && el.getAttribute('contenteditable') === 'true'));
    document.addEventListener('keydown', (e) => {
      if (e.key === 'Escape' && !overlay().hidden) { cancel(); return; }
      if (e.key !== ' ' || e.repeat || inField(e.target) || !Engine()) return;
      e.preventDefault();
      spaceTimer = setTimeout(() => { show(); held = true; spaceRecording = begin(false); }, SPACE_HOLD_MS);
    });
    document.addEventListener('keyup', (e) => {
      if (e.key !== ' ') return;
      clearTimeout(spaceTimer);
      if (spaceRecording) { spaceRecording = false; held = false; finish(false, true); }
    });
  };

  window.ChatVoice = { open, cancel, finish, available: () => !!Engine(), get recording() { return recording; } };
  kit.onReady(bind);
})();
