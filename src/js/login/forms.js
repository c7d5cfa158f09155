/* The login page's forms: password and SMS sign-in, sending SMS codes,
 * registration by phone, and the phone binding offered after a WeChat sign-in. */
(() => {
  'use strict';

  const L = window.LoginPage;
  const { $, PHONE_RE, PUZZLE_WORDS, SMS_COUNTDOWN_S } = L;
  const { hasBridge, invoke, storage } = window.PageKit;

  const BIND_SNOOZE_MS = 7 * 24 * 3600 * 1000;
  const MIN_SMS_CODE = 4;

  // ---- password and SMS sign-in --------------------------------------------------

  const rememberPassword = async (password) => {
    if (!hasBridge()) return;
    try {
      storage.set('last_password_enc', await invoke('encrypt_password', { plain: password }));
    } catch (_) {
      storage.remove('last_password_enc');
    }
  };

  const passwordLogin = async () => {
    const account = $('account').value.trim();
    const password = $('password').value;
    if (!account || !password) return L.loginMsg('login.err.empty_fields');
    if (!(await L.confirmAgreement())) return undefined;
    L.applyServerField();
    L.loginMsg('');
    try {
      const res = await API.login(account, password);
      if (!(await L.deletionGate(res))) return undefined;
      storage.set('last_username', account);
      await rememberPassword(password);
      await L.finishLogin();
    } catch (e) {
      L.loginMsg(L.serviceText(e, 'login.err.failed'));
    }
    return undefined;
  };

  const smsLogin = async () => {
    const phone = $('smsPhone').value.trim();
    const code = $('smsCode').value.trim();
    if (!PHONE_RE.test(phone)) return L.loginMsg('login.err.phone');
    if (code.length < MIN_SMS_CODE) return L.loginMsg('common.err.empty_code');
    if (!(await L.confirmAgreement())) return undefined;
    L.applyServerField();
    L.loginMsg('');
    try {
      const res = await API.loginPhoneCode(phone, code, undefined, true);
      if (!(await L.deletionGate(res))) return undefined;
      storage.set('last_phone', phone);
      await L.finishLogin();
    } catch (e) {
      L.loginMsg(L.serviceText(e, 'login.err.failed'));
    }
    return undefined;
  };

  // ---- sending SMS codes ----------------------------------------------------------

  const countdowns = {};

  // Disables the button and counts down each second; `fmt` shows the seconds left.
  const countDown = (button, fmt, endKey) => {
    let left = SMS_COUNTDOWN_S;
    clearInterval(countdowns[button.id]);
    button.disabled = true;
    L.setText(button, fmt, { n: left, sec: left });
    countdowns[button.id] = setInterval(() => {
      left -= 1;
      if (left > 0) return L.setText(button, fmt, { n: left, sec: left });
      clearInterval(countdowns[button.id]);
      button.disabled = false;
      return L.setText(button, endKey);
    }, 1000);
  };

  const smsSent = (purpose) => {
    L.showMsg(purpose === 'register' ? $('regMsg') : $('loginMsg'), 'login.sms.sent', true);
    countDown(purpose === 'register' ? $('regSend') : $('smsSend'), 'login.sms.resend_in_fmt', 'common.send_code');
  };

  const sendSms = async (purpose) => {
    const phone = (purpose === 'register' ? $('regPhone') : $('smsPhone')).value.trim();
    if (!PHONE_RE.test(phone)) {
      if (purpose === 'register') return fieldError('fPhone', 'hPhone', 'login.err.phone_11');
      return L.loginMsg('login.err.phone_11');
    }
    L.applyServerField();
    if (purpose !== 'login') return L.puzzle.open({ phone, purpose });
    L.puzzle.close();
    const check = await API.preLoginCheck(phone);
    if (check.challenge === 'deny') return L.loginMsg('login.err.too_frequent');
    if (check.challenge !== 'none') return L.puzzle.open({ phone, purpose: 'login' });
    try {
      await API.sendSmsCode(phone, 'login', '', '');
      smsSent('login');
    } catch (e) {
      if (PUZZLE_WORDS.test(L.errText(e, ''))) L.puzzle.open({ phone, purpose: 'login' });
      else L.loginMsg(L.serviceText(e, 'common.err.send_failed'));
    }
    return undefined;
  };

  // ---- registration -----------------------------------------------------------------

  // Shows the hint under a field (a key, or empty for none); true when it is fine.
  const fieldError = (fieldId, hintId, key) => {
    L.showMsg($(hintId), key || '');
    $(fieldId).classList.toggle('valid', !key && !!$(fieldId).querySelector('input').value);
    return !key;
  };

  const passwordProblem = (pw) => {
    if (!pw) return 'register.err.password_empty';
    if (pw.length < 8 || pw.length > 16) return 'register.err.password_length';
    const classes = [/[A-Za-z]/, /\d/, /[!-\/:-@\[-`{-~]/].filter((re) => re.test(pw)).length;
    return classes < 2 ? 'register.err.password_classes' : '';
  };
  const checkPhone = () => fieldError('fPhone', 'hPhone', PHONE_RE.test($('regPhone').value.trim()) ? '' : 'login.err.phone_11');
  const checkPassword = () => fieldError('fPwd', 'hPwd', passwordProblem($('regPassword').value));
  // Until the agreement is ticked the button is inactive (a press only says why), and says so.
  const updateRegisterButton = () => {
    const off = !$('regAgree').checked;
    $('regSubmit').classList.toggle('looks-disabled', off);
    $('regSubmit').setAttribute('aria-disabled', String(off));
  };

  const register = async () => {
    if (!$('regAgree').checked) return L.showMsg($('hAgree'), 'register.err.agree');
    L.showMsg($('hAgree'), '');
    const okPhone = checkPhone();
    const okCode = fieldError('fCode', 'hCode', $('regCode').value.trim() ? '' : 'common.err.empty_code');
    const okPwd = checkPassword();
    if (!okPhone) return $('regPhone').focus();
    if (!okCode) return $('regCode').focus();
    if (!okPwd) return $('regPassword').focus();
    const phone = $('regPhone').value.trim();
    const password = $('regPassword').value;
    const invite = $('regInvite').value.trim();
    const button = $('regSubmit');
    L.applyServerField();
    button.disabled = true;
    L.setText(button, 'register.submitting');
    try {
      const res = await API.registerPhone(`U${phone}`, phone, $('regCode').value.trim(), password, invite || undefined, true);
      L.showMsg($('regMsg'), 'register.success', true);
      if (invite) {
        if (res && res.invite_applied) ZToast.success(I18n.t('register.invite_applied'));
        else ZToast.warn(I18n.t('register.invite_invalid'));
      }
      storage.set('last_phone', phone);
      storage.set('last_username', `U${phone}`);
      await rememberPassword(password);
      await L.finishLogin();
    } catch (e) {
      button.disabled = false;
      L.setText(button, 'register.submit');
      L.showMsg($('regMsg'), L.serviceText(e, 'register.failed'));
    }
    return undefined;
  };

  // ---- phone binding after a WeChat sign-in without a phone ---------------------------

  const openBind = () => $('bindModal').classList.add('open');

  const closeBindAndFinish = () => {
    $('bindModal').classList.remove('open');
    clearInterval(countdowns.bindSend);
    L.finishLogin().catch((e) => console.warn('[Login] on_login_success failed:', e));
  };

  const bindSend = () => {
    const phone = $('bindPhone').value.trim();
    if (!PHONE_RE.test(phone)) return L.showMsg($('bindMsg'), 'login.err.phone');
    return API.request('POST', '/api/auth/me/send-sms-code', { purpose: 'change_phone', new_phone: phone }).then(() => {
      const masked = `${phone.slice(0, 3)}****${phone.slice(-4)}`;
      L.showMsg($('bindMsg'), { text: I18n.t('login.bind.sent_fmt', { phone: masked }) }, true);
      countDown($('bindSend'), 'login.bind.resend_in_fmt', 'login.bind.resend');
    }, () => L.showMsg($('bindMsg'), 'login.bind.send_failed'));
  };

  const bindSubmit = () => {
    const phone = $('bindPhone').value.trim();
    const code = $('bindCode').value.trim();
    if (!PHONE_RE.test(phone)) return L.showMsg($('bindMsg'), 'login.err.phone');
    if (!/^\d{6}$/.test(code)) return L.showMsg($('bindMsg'), 'login.bind.code_invalid');
    return API.request('PATCH', '/api/auth/me/phone', { new_phone: phone, code })
      .then(closeBindAndFinish, (e) => L.showMsg($('bindMsg'), L.serviceText(e, 'login.bind.failed')));
  };

  const snoozeBind = () => {
    storage.set('phone-bind-dismiss-until', String(Date.now() + BIND_SNOOZE_MS));
    closeBindAndFinish();
  };

  const bind = () => {
    $('pwdView').addEventListener('submit', (e) => { e.preventDefault(); passwordLogin(); });
    $('smsView').addEventListener('submit', (e) => { e.preventDefault(); smsLogin(); });
    $('smsSend').addEventListener('click', () => sendSms('login'));
    $('regSend').addEventListener('click', () => sendSms('register'));
    $('registerForm').addEventListener('submit', (e) => { e.preventDefault(); register(); });
    $('regAgree').addEventListener('change', () => {
      updateRegisterButton();
      if ($('regAgree').checked) L.showMsg($('hAgree'), '');
    });
    $('regPhone').addEventListener('blur', checkPhone);
    $('regPassword').addEventListener('blur', checkPassword);
    $('regPhone').addEventListener('input', () => { if ($('hPhone').textContent) checkPhone(); });
    $('regPassword').addEventListener('input', () => { if ($('hPwd').textContent) checkPassword(); });
    $('bindSend').addEventListener('click', bindSend);
    $('bindSubmit').addEventListener('click', bindSubmit);
    $('bindLater').addEventListener('click', snoozeBind);
    updateRegisterButton();
  };

  Object.assign(L, { smsSent, openBind });
  L.forms = { passwordLogin, smsLogin, register, bind };
})();
