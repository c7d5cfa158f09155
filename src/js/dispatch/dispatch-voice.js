/* DispatchVoice: hold the microphone button to dictate the description.
 * Behind feature detection: without the web view's speech recognition the
 * button is disabled and pressing it does nothing. */
(() => {
  'use strict';

  const SECONDS = 30;
  const SHORT_MS = 500;
  const ERRORS = {
    'no-speech': 'voice.not_heard',
    'not-allowed': 'voice.need_permission',
    'service-not-allowed': 'voice.need_permission',
    network: 'voice.need_network',
  };

  const recognitionCtor = (win) => win.SpeechRecognition || win.webkitSpeechRecognition || null;
  const speechLang = () => {
    try { return window.localStorage.getItem('lang') === 'en-US' ? 'en-US' : 'zh-CN'; } catch (_) { return 'zh-CN'; }
  };

  // opts: { button, card, countdown, transcript, canStart() -> true | key, onRefused(key), toast(key, vars, kind),
  //         onText(text), fieldLabel() }
  const create = (opts) => {
    const o = opts;
    const t = (k, v) => window.I18n.t(k, v);
    const Ctor = recognitionCtor(window);
    const button = o.button;
    if (!Ctor) {
      button.disabled = true;
      return { available: false, setLang() {} };
    }
    let rec = null;
    let recording = false;
    let pressedAt = 0;
    let seconds = SECONDS;
    let timer = null;
    let finalText = '';
    let interim = '';

    const showCard = (on) => {
      o.card.hidden = !on;
      if (on) {
        o.transcript.textContent = '';
        o.countdown.textContent = t('voice.countdown', { n: seconds });
      }
    };
    const reset = () => {
      recording = false;
      clearInterval(timer);
      timer = null;
      showCard(false);
    };
    const build = () => {
      const r = new Ctor();
      r.lang = speechLang();
      r.continuous = false;
      r.interimResults = true;
      r.maxAlternatives = 1;
      r.onresult = (e) => {
        let fin = '';
        let mid = '';
        for (let i = 0; i < e.results.length; i++) {
          const res = e.results[i];
          if (res.isFinal) fin += res[0].transcript; else mid += res[0].transcript;
        }
        finalText = fin;
        if (mid) interim = mid;
        o.transcript.textContent = fin + mid;
      };
      r.onerror = (e) => {
        const code = e && e.error;
        if (code === 'aborted') return;
        const key = ERRORS[code];
        if (key) o.toast(key, {}, 'error');
        else o.toast('voice.engine_failed_code', { code: String(code) }, 'error');
        reset();
      };
      r.onend = () => {
        if (!recording) return;
        const text = (finalText || interim).trim();
        reset();
        if (!text) { o.toast('voice.not_heard', {}, 'warn'); return; }
        o.onText(text);
        o.toast('voice.filled', { field: o.fieldLabel() }, 'success');
      };
      return r;
    };
    const startRec = (retry) => {
      try {
        rec.start();
        return true;
      } catch (_) {
        if (!retry) {
          o.toast('voice.engine_failed', {}, 'error');
          reset();
          return false;
        }
        setTimeout(() => { if (recording) startRec(false); }, 200);
        return true;
      }
    };

    const press = (e) => {
      if (e) e.preventDefault();
      if (recording) return;
      const ok = o.canStart();
      if (ok !== true) { if (ok) o.onRefused(ok); return; }
      rec = build();
      finalText = '';
      interim = '';
      seconds = SECONDS;
      recording = true;
      pressedAt = Date.now();
      showCard(true);
      timer = setInterval(() => {
        seconds -= 1;
        o.countdown.textContent = t('voice.countdown', { n: Math.max(0, seconds) });
        if (seconds <= 0) { clearInterval(timer); timer = null; try { rec.stop(); } catch (_) { /* ended */ } }
      }, 1000);
      startRec(true);
    };
    const release = () => {
      if (!recording || !rec) return;
      if (Date.now() - pressedAt < SHORT_MS) {
        const r = rec;
        reset();
        try { r.abort(); } catch (_) { /* ended */ }
        o.toast('voice.too_short', {}, 'warn');
        return;
      }
      try { rec.stop(); } catch (_) { /* ended */ }
    };

    button.disabled = false;
    button.addEventListener('mousedown', press);
    button.addEventListener('touchstart', press);
    document.addEventListener('mouseup', release);
    document.addEventListener('touchend', release);
    return { available: true, isRecording: () => recording, setLang() { if (rec) rec.lang = speechLang(); } };
  };

  window.DispatchVoice = Object.freeze({ create, recognitionCtor });
})();
