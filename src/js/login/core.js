/* The login page's shared pieces: page state, messages, the window fit, the
 * hand-over to the native side, the agreement and the deletion gate, and the
 * one poll loop that both QR sign-ins use. The view scripts after this one
 * add themselves to LoginPage; js/login/page.js wires them up. */
(() => {
  'use strict';

  const { hasBridge, invoke, emit } = window.PageKit;

  const LOGIN_SUCCESS_WAIT_MS = 1200;
  const DAY_MS = 86400000;
  const HOUR_MS = 3600000;

  const $ = (id) => document.getElementById(id);
  const errText = (e, fallback) => window.PageKit.errorText(e, fallback);

  const state = {
    mode: 'login',
    loginMode: 'qr',
    scanProvider: 'wechat',
  };

  // ---- messages: a keyed text follows language switches, a service text stays --

  const setText = (el, key, vars) => {
    if (vars) el.removeAttribute('data-i18n'); else el.setAttribute('data-i18n', key);
    el.textContent = I18n.t(key, vars);
  };

  const fit = { pending: false };
  const fitWindow = () => {
    if (fit.pending) return;
    fit.pending = true;
    requestAnimationFrame(() => requestAnimationFrame(() => {
      fit.pending = false;
      const card = $('card');
      let h = Math.max(card.offsetHeight || 0, card.scrollHeight || 0);
      if (document.documentElement.getAttribute('data-transparent-window') !== '1') {
        const cs = getComputedStyle($('wrap'));
        h += (parseFloat(cs.paddingTop) || 0) + (parseFloat(cs.paddingBottom) || 0);
      }
      if (!hasBridge()) return;
      invoke('resize_login_window', { height: Math.ceil(h) }).catch((e) => console.warn('[Login] resize 失败:', e));
    }));
  };

  // `message` is a key of the texts, or {text} for a text from the service.
  const showMsg = (el, message, ok) => {
    if (!message) {
      el.removeAttribute('data-i18n');
      el.textContent = '';
    } else if (typeof message === 'string') {
      setText(el, message);
    } else {
      el.removeAttribute('data-i18n');
      el.textContent = message.text;
    }
    el.classList.toggle('ok', !!ok);
    fitWindow();
  };
  const loginMsg = (message, ok) => showMsg($('loginMsg'), message, ok);
  const serviceText = (e, fallbackKey) => ({ text: errText(e, I18n.t(fallbackKey)) });

  const applyServerField = () => {
    const v = $('serverUrl').value.trim();
    if (v) API.setBaseURL(v);
  };

  // ---- finishing a sign-in ------------------------------------------------------

  const finishLogin = async () => {
    if (hasBridge()) await invoke('on_login_success');
  };

  // The native side closes this window, so the answer may never come.
  const finishLoginBounded = () => {
    emit('user-logged-in', null);
    const done = finishLogin().catch((e) => console.warn('[Login] on_login_success failed:', e));
    return Promise.race([done, new Promise((r) => setTimeout(r, LOGIN_SUCCESS_WAIT_MS))]);
  };

  // The countdown texts end with a remark about paused reminders, which the
  // gate leaves out.
  const withoutRemark = (text) => String(text).split(/[,，;；]/)[0].trim();

  const remainingText = (info) => {
    const at = Date.parse(info.deactivate_finalize_at || info.deactivated_at || '');
    const ms = Number.isFinite(at) ? at - Date.now() : 0;
    const days = Math.floor(ms / DAY_MS);
    const hours = Math.floor((ms % DAY_MS) / HOUR_MS);
    if (days >= 1) return withoutRemark(I18n.t('deactivate.banner.countdown', { days, hours }));
    return withoutRemark(I18n.t('deactivate.banner.countdown_hours', { hours: Math.max(1, Math.ceil(ms / HOUR_MS)) }));
  };

  // A sign-in of an account in its cooling-off period: undo the deletion or leave.
  const deletionGate = async (result) => {
    const info = result || {};
    if (!info.deactivated_at) return true;
    const message = () => [I18n.t('deactivate.gate.body'), remainingText(info), I18n.t('deactivate.gate.hint')].join('\n');
    for (;;) {
      const dialog = ZDialog.confirm({
        title: I18n.t('deactivate.gate.title'),
        message: message(),
        confirmText: I18n.t('deactivate.gate.undo'),
        cancelText: I18n.t('deactivate.gate.keep'),
        danger: true,
      });
      const tick = setInterval(() => dialog.setMessage && dialog.setMessage(message()), 1000);
      const undo = await dialog;
      clearInterval(tick);
      if (!undo) {
        await API._forceLogout();
        return false;
      }
      try {
        await API.cancelMyDeactivation();
        const rec = API.getUserInfo() || {};
        rec.deactivated_at = null;
        rec.deactivate_finalize_at = null;
        API.setUserInfo(rec);
        return true;
      } catch (e) {
        ZToast.error(errText(e, I18n.t('deactivate.cancel.err.failed')));
      }
    }
  };

  const confirmAgreement = async () => {
    if ($('agree').checked) return true;
    const yes = await ZDialog.confirm({
      title: I18n.t('login.agree_dialog.title'),
      message: I18n.t('login.agree_dialog.message'),
      confirmText: I18n.t('login.agree_dialog.ok'),
      cancelText: I18n.t('login.agree_dialog.back'),
    });
    if (yes) {
      $('agree').checked = true;
      PageKit.storage.set('login_agreed', '1');
    }
    return yes;
  };

  // Runs `step` at once and then every `everyMs` until stopped. A step still
  // waiting for the service when the next one is due is not started twice.
  const poll = (everyMs, step) => {
    let stopped = false;
    let busy = false;
    const run = async () => {
      if (stopped || busy) return;
      busy = true;
      try { await step(); } finally { busy = false; }
    };
    const timer = setInterval(run, everyMs);
    run();
    return {
      stop() {
        stopped = true;
        clearInterval(timer);
      },
    };
  };

  window.LoginPage = {
    PHONE_RE: /^1[3-9]\d{9}$/,
    PUZZLE_WORDS: /拼图|图形验证码|captcha|滑块/i,
    SMS_COUNTDOWN_S: 60,
    $,
    state,
    errText,
    setText,
    showMsg,
    loginMsg,
    serviceText,
    fitWindow,
    applyServerField,
    finishLogin,
    finishLoginBounded,
    deletionGate,
    confirmAgreement,
    poll,
  };
})();
