// The login page: sign-in, registration, remembered fields and the QR paths.
(function () {
  'use strict';

  var PHONE_RE = /^1[3-9]\d{9}$/;
  var PUZZLE_WORDS = /拼图|图形验证码|captcha|滑块/i;
  var SMS_COUNTDOWN_S = 60;
  var QR_POLL_MS = 2000;
  var WECHAT_POLL_MS = 1500;
  var WECHAT_STEP_LIMIT_MS = 8000;
  var LOGIN_SUCCESS_WAIT_MS = 1200;
  var BIND_SNOOZE_MS = 7 * 24 * 3600 * 1000;
  // WeChat publishes its web QR-login script here; it only ever runs inside a
  // sandboxed frame that has no host bridge.
  var WECHAT_SCRIPT_URL = 'https://res.wx.qq.com/connect/zh_CN/htmledition/js/wxLogin.js';

  var $ = function (id) { return document.getElementById(id); };
  function host() { try { return window.__HOST__ || null; } catch (_) { return null; } }
  function hasBridge() { var h = host(); return !!(h && h.core && typeof h.core.invoke === 'function'); }
  function invoke(cmd, args) {
    try { return Promise.resolve(host().core.invoke(cmd, args)); } catch (e) { return Promise.reject(e); }
  }
  function tr(key, fallback, vars) {
    var text = fallback;
    try { if (window.I18n && I18n.has(key)) text = I18n.t(key, vars); } catch (_) { /* texts module broken */ }
    if (vars) Object.keys(vars).forEach(function (k) { text = String(text).split('{' + k + '}').join(String(vars[k])); });
    return text;
  }
  function store(k, v) { try { localStorage.setItem(k, v); } catch (_) { /* storage unavailable */ } }
  function unstore(k) { try { localStorage.removeItem(k); } catch (_) { /* storage unavailable */ } }
  function stored(k) { try { return localStorage.getItem(k); } catch (_) { return null; } }
  function errText(e, fallback) { return (e && e.message) || (typeof e === 'string' && e) || fallback; }
  function isDevOrigin() {
    var h = String(location.hostname || '').toLowerCase();
    return /^https?:$/.test(location.protocol) && (h === '127.0.0.1' || h === 'localhost');
  }

  var state = {
    mode: 'login', loginMode: 'qr', scanProvider: 'wechat',
    smsTimers: {},
    qr: { sessionId: null, pollTimer: null, expiryTimer: null, expiresAt: 0, loading: false },
    wx: { sessionId: null, pollTimer: null, revokeDeviceId: null, loading: false, frameWatcher: null, renderedAt: 0, gen: 0 },
    puzzle: { id: null, pending: null, x: 0, dragging: false, submitting: false, width: 280, height: 150, piece: 50, targetY: 50 }
  };

  // ---- messages and window fit --------------------------------------------

  function showMsg(el, text, ok) {
    el.textContent = text || '';
    el.classList.toggle('ok', !!ok);
    fitWindow();
  }
  function loginMsg(text, ok) { showMsg($('loginMsg'), text, ok); }

  var fitPending = false;
  function fitWindow() {
    if (fitPending) return;
    fitPending = true;
    requestAnimationFrame(function () {
      requestAnimationFrame(function () {
        fitPending = false;
        var card = $('card');
        var h = Math.max(card.offsetHeight || 0, card.scrollHeight || 0);
        if (document.documentElement.getAttribute('data-transparent-window') !== '1') {
          var cs = getComputedStyle($('wrap'));
          h += (parseFloat(cs.paddingTop) || 0) + (parseFloat(cs.paddingBottom) || 0);
        }
        if (!hasBridge()) return;
        invoke('resize_login_window', { height: Math.ceil(h) }).catch(function (e) { console.warn('[Login] resize 失败:', e); });
      });
    });
  }

  function applyServerField() {
    var v = $('serverUrl').value.trim();
    if (v) API.setBaseURL(v);
  }

  // ---- finishing a sign-in --------------------------------------------------

  async function finishLogin() {
    if (!hasBridge()) return;
    await invoke('on_login_success');
  }

  // The native side closes this window, so the answer may never come.
  function finishLoginBounded() {
    try {
      var h = host();
      if (h && h.event && typeof h.event.emit === 'function') h.event.emit('user-logged-in', null);
    } catch (_) { /* the event is a courtesy */ }
    var done = finishLogin().catch(function (e) { console.warn('[Login] on_login_success failed:', e); });
    return Promise.race([done, new Promise(function (r) { setTimeout(r, LOGIN_SUCCESS_WAIT_MS); })]);
  }

  function remainingText(info) {
    var at = Date.parse(info.deactivate_finalize_at || info.deactivated_at || '');
    var ms = isFinite(at) ? at - Date.now() : 0;
    var cut = function (s) { return String(s).replace(/[,，。]?[^,，。]*提醒[^,，。]*[。.]?$/, ''); };
    var days = Math.floor(ms / 86400000);
    var hours = Math.floor((ms % 86400000) / 3600000);
    if (days >= 1) return cut(tr('deactivate.banner.countdown', '账号将在 {days} 天 {hours} 小时后注销', { days: days, hours: hours }));
    return cut(tr('deactivate.banner.countdown_hours', '账号将在 {hours} 小时后注销', { hours: Math.max(1, Math.ceil(ms / 3600000)) }));
  }

  // A sign-in of an account in its cooling-off period: undo the deletion or leave.
  async function deletionGate(result) {
    var info = result || {};
    if (!info.deactivated_at) return true;
    for (;;) {
      var message = function () {
        return tr('deactivate.gate.body', '你的账号已申请注销。') + '\n' + remainingText(info) + '\n' + tr('deactivate.gate.hint', '撤销后账号恢复正常使用。');
      };
      var dialog = ZDialog.confirm({
        title: tr('deactivate.gate.title', '账号注销冷静期'), message: message(),
        confirmText: tr('deactivate.gate.undo', '撤销注销'), cancelText: tr('deactivate.gate.keep', '保持注销'), danger: true
      });
      var tick = setInterval(function () { if (dialog.setMessage) dialog.setMessage(message()); }, 1000);
      var undo = await dialog;
      clearInterval(tick);
      if (!undo) {
        await API._forceLogout();
        return false;
      }
      try {
        await API.cancelMyDeactivation();
        var rec = API.getUserInfo() || {};
        rec.deactivated_at = null;
        rec.deactivate_finalize_at = null;
        API.setUserInfo(rec);
        return true;
      } catch (e) {
        ZToast.error(errText(e, '撤销失败'));
      }
    }
  }

  async function confirmAgreement() {
    if ($('agree').checked) return true;
    var yes = await ZDialog.confirm({
      title: '提示', message: '登录前请阅读并同意《用户服务协议》和《隐私政策》', confirmText: '同意并登录', cancelText: '返回'
    });
    if (yes) {
      $('agree').checked = true;
      store('login_agreed', '1');
    }
    return yes;
  }

  // ---- password and SMS sign-in --------------------------------------------

  async function rememberPassword(password) {
    if (!hasBridge()) return;
    try {
      store('last_password_enc', await invoke('encrypt_password', { plain: password }));
    } catch (_) {
      unstore('last_password_enc');
    }
  }

  async function passwordLogin() {
    var account = $('account').value.trim();
    var password = $('password').value;
    if (!account || !password) return loginMsg('请输入账号和密码');
    if (!(await confirmAgreement())) return;
    applyServerField();
    loginMsg('');
    try {
      var res = await API.login(account, password);
      if (!(await deletionGate(res))) return;
      store('last_username', account);
      await rememberPassword(password);
      await finishLogin();
    } catch (e) {
      loginMsg(errText(e, '登录失败'));
    }
  }

  async function smsLogin() {
    var phone = $('smsPhone').value.trim();
    var code = $('smsCode').value.trim();
    if (!PHONE_RE.test(phone)) return loginMsg('请输入正确的手机号');
    if (code.length < 4) return loginMsg('请输入验证码');
    if (!(await confirmAgreement())) return;
    applyServerField();
    loginMsg('');
    try {
      var res = await API.loginPhoneCode(phone, code, undefined, true);
      if (!(await deletionGate(res))) return;
      store('last_phone', phone);
      await finishLogin();
    } catch (e) {
      loginMsg(errText(e, '登录失败'));
    }
  }

  function startCountdown(button) {
    var left = SMS_COUNTDOWN_S;
    clearInterval(state.smsTimers[button.id]);
    button.disabled = true;
    button.textContent = tr('login.sms.resend_in_fmt', '{n} 秒后重发', { n: left, sec: left });
    state.smsTimers[button.id] = setInterval(function () {
      left -= 1;
      if (left <= 0) {
        clearInterval(state.smsTimers[button.id]);
        button.disabled = false;
        button.textContent = '发送验证码';
        return;
      }
      button.textContent = tr('login.sms.resend_in_fmt', '{n} 秒后重发', { n: left, sec: left });
    }, 1000);
  }

  function smsSent(purpose) {
    var button = purpose === 'register' ? $('regSend') : $('smsSend');
    var msg = purpose === 'register' ? $('regMsg') : $('loginMsg');
    showMsg(msg, '验证码已发送,请查收短信', true);
    startCountdown(button);
  }

  async function sendSms(purpose) {
    var phone = (purpose === 'register' ? $('regPhone') : $('smsPhone')).value.trim();
    if (!PHONE_RE.test(phone)) {
      if (purpose === 'register') return fieldError('fPhone', 'hPhone', '请输入正确的 11 位手机号');
      return loginMsg('请输入正确的 11 位手机号');
    }
    applyServerField();
    if (purpose !== 'login') return openPuzzle({ phone: phone, purpose: purpose });
    closePuzzle();
    var check = await API.preLoginCheck(phone);
    if (check.challenge === 'deny') return loginMsg('操作过于频繁,请稍后再试');
    if (check.challenge === 'none') {
      try {
        await API.sendSmsCode(phone, 'login', '', '');
        smsSent('login');
      } catch (e) {
        if (PUZZLE_WORDS.test(errText(e, ''))) openPuzzle({ phone: phone, purpose: 'login' });
        else loginMsg(errText(e, '发送失败'));
      }
      return;
    }
    openPuzzle({ phone: phone, purpose: 'login' });
  }

  // ---- slider puzzle ----------------------------------------------------------

  var TIPS = { idle: '按住滑块并向右拖动', drag: '向右拖动直到对齐缺口', near: '就快对上啦,松手试试', ok: '✓ 已对齐,正在发送验证码…' };

  function puzzleOpen() { return $('captchaModal').classList.contains('open'); }
  function trackRange() {
    var track = $('captchaTrack').clientWidth || 280;
    var knob = $('captchaKnob').offsetWidth || 44;
    return Math.max(1, track - knob);
  }
  function setKnob(px) {
    var p = state.puzzle;
    var range = trackRange();
    var k = Math.min(Math.max(0, px), range);
    var max = p.width - p.piece;
    p.x = k / range * max;
    $('captchaKnob').style.left = k + 'px';
    $('captchaPiece').style.left = p.x + 'px';
    var near = k >= range * 0.85;
    $('captchaTrack').classList.toggle('near', near);
    if (p.dragging) $('captchaTip').textContent = near ? TIPS.near : TIPS.drag;
  }

  function openPuzzle(pending) {
    state.puzzle.pending = pending;
    $('captchaModal').classList.add('open');
    loadPuzzle();
  }
  function closePuzzle() {
    $('captchaModal').classList.remove('open');
    state.puzzle.dragging = false;
    state.puzzle.submitting = false;
  }

  async function loadPuzzle() {
    var p = state.puzzle;
    p.id = null;
    p.dragging = false;
    p.submitting = false;
    setKnob(0);
    $('captchaTip').textContent = TIPS.idle;
    $('captchaLoading').hidden = false;
    $('captchaLoading').textContent = '加载中…';
    try {
      var c = await API.captchaNew();
      p.id = c.captcha_id;
      p.width = c.width || 280;
      p.height = c.height || 150;
      p.piece = c.piece_size || 50;
      p.targetY = c.target_y || 50;
      var stage = $('captchaStage');
      stage.style.width = p.width + 'px';
      stage.style.height = p.height + 'px';
      var piece = $('captchaPiece');
      piece.style.top = p.targetY + 'px';
      piece.style.width = piece.style.height = p.piece + 'px';
      var base = String(API.baseURL).replace(/\/+$/, '');
      var url = function (path) { return base + path + (String(path).indexOf('?') >= 0 ? '&' : '?') + 't=' + Date.now(); };
      var waiting = 2;
      var loaded = function () { if (--waiting === 0) $('captchaLoading').hidden = true; };
      var failed = function () { $('captchaLoading').hidden = false; $('captchaLoading').textContent = '图片加载失败,请点"换一张"重试'; };
      [[$('captchaBg'), c.bg_url], [$('captchaPiece'), c.piece_url]].forEach(function (pair) {
        pair[0].onload = loaded;
        pair[0].onerror = failed;
        pair[0].src = url(pair[1]);
      });
    } catch (e) {
      $('captchaLoading').hidden = false;
      $('captchaLoading').textContent = errText(e, '验证码加载失败');
    }
    fitWindow();
  }

  async function submitPuzzle() {
    var p = state.puzzle;
    if (p.submitting || !p.pending) return;
    p.submitting = true;
    $('captchaTip').textContent = TIPS.ok;
    var pending = p.pending;
    try {
      await API.sendSmsCode(pending.phone, pending.purpose, p.id, String(Math.round(p.x)));
      $('captchaTip').textContent = '验证通过';
      smsSent(pending.purpose);
      setTimeout(closePuzzle, 600);
    } catch (e) {
      var text = errText(e, '发送失败');
      $('captchaTip').textContent = text;
      if (PUZZLE_WORDS.test(text)) {
        setTimeout(loadPuzzle, 700);
      } else {
        showMsg(pending.purpose === 'register' ? $('regMsg') : $('loginMsg'), text);
        setTimeout(closePuzzle, 1500);
      }
    }
  }

  function bindPuzzle() {
    var startX = 0;
    var startLeft = 0;
    function point(e) { return e.touches && e.touches[0] ? e.touches[0].clientX : e.clientX; }
    function down(e) {
      if (state.puzzle.submitting) return;
      state.puzzle.dragging = true;
      startX = point(e);
      startLeft = parseFloat($('captchaKnob').style.left) || 0;
      e.preventDefault();
    }
    function move(e) {
      if (!state.puzzle.dragging) return;
      setKnob(startLeft + point(e) - startX);
    }
    function up() {
      if (!state.puzzle.dragging) return;
      state.puzzle.dragging = false;
      submitPuzzle();
    }
    $('captchaKnob').addEventListener('mousedown', down);
    $('captchaKnob').addEventListener('touchstart', down, { passive: false });
    document.addEventListener('mousemove', move);
    document.addEventListener('touchmove', move);
    document.addEventListener('mouseup', up);
    document.addEventListener('touchend', up);
    $('captchaReload').addEventListener('click', loadPuzzle);
    $('captchaClose').addEventListener('click', closePuzzle);
    $('captchaModal').addEventListener('click', function (e) { if (e.target === $('captchaModal')) closePuzzle(); });
  }

  // ---- QR sign-in -------------------------------------------------------------

  function overlay(text) {
    var o = $('qrOverlay');
    o.textContent = text || '';
    o.classList.toggle('show', !!text);
  }
  function qrStatus(text) { $('qrStatus').textContent = text || ''; fitWindow(); }

  function stopQr() {
    clearInterval(state.qr.pollTimer);
    clearInterval(state.qr.expiryTimer);
    state.qr.pollTimer = state.qr.expiryTimer = null;
    state.qr.sessionId = null;
  }
  function stopWechat() {
    clearInterval(state.wx.pollTimer);
    clearInterval(state.wx.frameWatcher);
    state.wx.pollTimer = state.wx.frameWatcher = null;
    state.wx.sessionId = null;
    state.wx.gen += 1;
  }
  function stopScans() { stopQr(); stopWechat(); }
  function qrSelected(provider) {
    return state.mode === 'login' && state.loginMode === 'qr' && state.scanProvider === provider && $('agree').checked;
  }

  function startScanView() {
    stopScans();
    $('qrCode').innerHTML = '';
    if (!$('agree').checked) {
      overlay('请先勾选协议');
      qrStatus('');
      return;
    }
    overlay('');
    applyServerField();
    if (state.scanProvider === 'wechat') startWechat(); else startQuonQr();
  }

  async function startQuonQr() {
    if (state.qr.loading) return;
    state.qr.loading = true;
    QuonQr.render($('qrCode'), '');
    try {
      var res = await API.qrLoginCreate();
      if (!qrSelected('quon')) return;
      state.qr.sessionId = res.session_id;
      QuonQr.render($('qrCode'), res.qr_payload || res.qr_token);
      state.qr.expiresAt = Date.now() + (res.expires_in || 300) * 1000;
      state.qr.expiryTimer = setInterval(function () {
        var left = Math.round((state.qr.expiresAt - Date.now()) / 1000);
        if (left <= 0) { stopQr(); overlay('二维码已过期'); }
      }, 1000);
      pollQuonQr();
      state.qr.pollTimer = setInterval(pollQuonQr, QR_POLL_MS);
    } catch (_) {
      overlay('生成失败');
    } finally {
      state.qr.loading = false;
    }
  }

  async function pollQuonQr() {
    var id = state.qr.sessionId;
    if (!id || !qrSelected('quon')) return stopQr();
    var res;
    try {
      res = await API.qrLoginPoll(id);
    } catch (e) {
      if (/过期|不存在|expired|404/i.test(errText(e, ''))) { stopQr(); overlay('二维码已过期'); qrStatus('二维码已过期,请刷新'); }
      return;
    }
    if (id !== state.qr.sessionId) return;
    switch (res && res.status) {
      case 'scanned': overlay('已扫码\n请在手机上确认'); break;
      case 'canceled': stopQr(); overlay('已取消'); break;
      case 'expired': stopQr(); overlay('二维码已过期'); qrStatus('二维码已过期,请刷新'); break;
      case 'confirmed':
        stopQr();
        overlay('登录成功');
        await API.qrLoginStoreResult(res);
        if (await deletionGate(res)) await finishLoginBounded();
        break;
      default: break;
    }
  }

  function fallbackToQuon() {
    stopWechat();
    state.scanProvider = 'quon';
    updateProviderButton();
    qrStatus('微信扫码暂不可用，已切换到Norlet App 扫码');
    startQuonQr();
  }

  function withLimit(promise, ms) {
    return Promise.race([promise, new Promise(function (_, reject) { setTimeout(function () { reject(new Error('timeout')); }, ms); })]);
  }

  // The sandboxed frame: its own opaque origin, scripts only, no bridge. It
  // reports back by messages that are accepted from that frame alone.
  function wechatFrameDoc(cfg) {
    var css = '.impowerBox .title,.impowerBox .info{display:none}.impowerBox .qrcode{width:164px;height:164px;margin:0}' +
      'body{margin:0}iframe{width:164px;height:164px}';
    var settings = {
      self_redirect: true, id: 'wx', appid: cfg.app_id, scope: cfg.scope || 'snsapi_login',
      redirect_uri: cfg.redirect_uri_encoded || encodeURIComponent(cfg.redirect_uri || ''), state: cfg.state || '',
      href: 'data:text/css;base64,' + btoa(css)
    };
    var boot = 'window.onerror=function(){parent.postMessage({wx:"error"},"*")};' +
      'function go(){try{new WxLogin(' + JSON.stringify(settings).replace(/</g, '\\u003c') + ');' +
      'var f=document.querySelector("#wx iframe");if(!f){parent.postMessage({wx:"error"},"*");return;}' +
      'f.addEventListener("load",function(){parent.postMessage({wx:"load"},"*")});parent.postMessage({wx:"rendered"},"*");}' +
      'catch(e){parent.postMessage({wx:"error"},"*")}}';
    return '<!doctype html><meta charset="utf-8"><div id="wx"></div><script>' + boot + '<\/script>' +
      '<script src="' + WECHAT_SCRIPT_URL + '" onload="go()" onerror="parent.postMessage({wx:\'error\'},\'*\')"><\/script>';
  }

  function renderWechatFrame(cfg, gen) {
    return new Promise(function (resolve, reject) {
      var frame = document.createElement('iframe');
      frame.setAttribute('sandbox', 'allow-scripts');
      frame.setAttribute('referrerpolicy', 'no-referrer');
      var loads = 0;
      function onMessage(e) {
        if (e.source !== frame.contentWindow || !e.data || typeof e.data !== 'object') return;
        if (gen !== state.wx.gen) return window.removeEventListener('message', onMessage);
        if (e.data.wx === 'rendered') { state.wx.renderedAt = Date.now(); resolve(); }
        else if (e.data.wx === 'error') reject(new Error('wechat frame failed'));
        else if (e.data.wx === 'load') {
          loads += 1;
          // A second load well after rendering: the user authorised in WeChat.
          if (loads >= 2 && Date.now() - state.wx.renderedAt > 500) { overlay('✓'); qrStatus('登录成功'); }
        }
      }
      window.addEventListener('message', onMessage);
      frame.srcdoc = wechatFrameDoc(cfg);
      $('qrCode').innerHTML = '';
      $('qrCode').appendChild(frame);
    });
  }

  async function startWechat() {
    if (state.wx.loading) return;
    state.wx.loading = true;
    var gen = state.wx.gen;
    qrStatus('');
    try {
      var cfg = await withLimit(API.wechatLoginStart(state.wx.revokeDeviceId || undefined), WECHAT_STEP_LIMIT_MS);
      if (gen !== state.wx.gen || !qrSelected('wechat')) return;
      state.wx.sessionId = cfg.session_id;
      await withLimit(renderWechatFrame(cfg, gen), WECHAT_STEP_LIMIT_MS * 2);
      if (gen !== state.wx.gen) return;
      pollWechat();
      state.wx.pollTimer = setInterval(pollWechat, WECHAT_POLL_MS);
    } catch (_) {
      if (gen === state.wx.gen && qrSelected('wechat')) fallbackToQuon();
    } finally {
      state.wx.loading = false;
    }
  }

  async function pollWechat() {
    var id = state.wx.sessionId;
    if (!id || !qrSelected('wechat')) return stopWechat();
    var res;
    try {
      res = await API.wechatLoginPoll(id);
    } catch (e) {
      if (/404|过期|expired/i.test(errText(e, ''))) { stopWechat(); qrStatus('二维码已过期,请关闭后重试'); }
      return;
    }
    if (id !== state.wx.sessionId) return;
    var status = res && res.status;
    if (status === 'pending') qrStatus('等待扫码确认…');
    else if (status === 'error') fallbackToQuon();
    else if (status === 'ok') {
      stopWechat();
      overlay('✓');
      await API._storeLoginResult(res);
      if (!(await deletionGate(res))) return;
      qrStatus('登录成功');
      var snoozed = Number(stored('phone-bind-dismiss-until') || 0) > Date.now();
      if (!res.phone && !snoozed) openBind(); else await finishLogin();
    }
  }

  function updateProviderButton() {
    $('providerBtn').textContent = state.scanProvider === 'wechat' ? '切换到Norlet App 扫码' : '切换到微信扫码';
  }

  // ---- phone binding after a WeChat sign-in --------------------------------

  var bindTimer = null;
  function openBind() { $('bindModal').classList.add('open'); }
  function closeBindAndFinish() {
    $('bindModal').classList.remove('open');
    clearInterval(bindTimer);
    finishLogin().catch(function (e) { console.warn('[Login] on_login_success failed:', e); });
  }
  function bindPuzzlelessSend() {
    var phone = $('bindPhone').value.trim();
    if (!PHONE_RE.test(phone)) return showMsg($('bindMsg'), '请输入正确的手机号');
    API.request('POST', '/api/auth/me/send-sms-code', { purpose: 'change_phone', new_phone: phone }).then(function () {
      showMsg($('bindMsg'), '验证码已发送至 ' + phone.slice(0, 3) + '****' + phone.slice(-4), true);
      var left = SMS_COUNTDOWN_S;
      var b = $('bindSend');
      b.disabled = true;
      b.textContent = left + ' 秒后可重新发送';
      clearInterval(bindTimer);
      bindTimer = setInterval(function () {
        left -= 1;
        if (left <= 0) { clearInterval(bindTimer); b.disabled = false; b.textContent = '重新发送'; return; }
        b.textContent = left + ' 秒后可重新发送';
      }, 1000);
    }, function () { showMsg($('bindMsg'), '发送失败,请稍后重试'); });
  }
  function bindSubmit() {
    var phone = $('bindPhone').value.trim();
    var code = $('bindCode').value.trim();
    if (!PHONE_RE.test(phone)) return showMsg($('bindMsg'), '请输入正确的手机号');
    if (!/^\d{6}$/.test(code)) return showMsg($('bindMsg'), '请输入 6 位验证码');
    API.request('PATCH', '/api/auth/me/phone', { new_phone: phone, code: code }).then(closeBindAndFinish, function (e) {
      showMsg($('bindMsg'), errText(e, '绑定失败,请检查验证码'));
    });
  }

  // ---- registration -----------------------------------------------------------

  function fieldError(fieldId, hintId, text) {
    $(hintId).textContent = text || '';
    $(fieldId).classList.toggle('valid', !text && !!$(fieldId).querySelector('input').value);
    fitWindow();
    return !text;
  }
  function passwordProblem(pw) {
    if (!pw) return '请输入密码';
    if (pw.length < 8 || pw.length > 16) return '密码长度需在 8-16 位之间';
    var classes = (/[A-Za-z]/.test(pw) ? 1 : 0) + (/\d/.test(pw) ? 1 : 0) + (/[!-\/:-@\[-`{-~]/.test(pw) ? 1 : 0);
    return classes < 2 ? '密码需包含字母、数字、符号中的至少两类' : '';
  }
  function checkPhone() {
    var v = $('regPhone').value.trim();
    return fieldError('fPhone', 'hPhone', PHONE_RE.test(v) ? '' : '请输入正确的 11 位手机号');
  }
  function checkPassword() { return fieldError('fPwd', 'hPwd', passwordProblem($('regPassword').value)); }
  function updateRegisterButton() { $('regSubmit').classList.toggle('looks-disabled', !$('regAgree').checked); }

  async function register() {
    if (!$('regAgree').checked) {
      $('hAgree').textContent = '请先勾选并同意《用户服务协议》和《隐私政策》';
      return fitWindow();
    }
    $('hAgree').textContent = '';
    var okPhone = checkPhone();
    var okCode = fieldError('fCode', 'hCode', $('regCode').value.trim() ? '' : '请输入验证码');
    var okPwd = checkPassword();
    if (!okPhone) return $('regPhone').focus();
    if (!okCode) return $('regCode').focus();
    if (!okPwd) return $('regPassword').focus();
    var phone = $('regPhone').value.trim();
    var password = $('regPassword').value;
    var invite = $('regInvite').value.trim();
    var btn = $('regSubmit');
    applyServerField();
    btn.disabled = true;
    btn.textContent = '注册中…';
    try {
      var res = await API.registerPhone('U' + phone, phone, $('regCode').value.trim(), password, invite || undefined, true);
      showMsg($('regMsg'), '注册成功,正在登录...', true);
      if (invite) {
        if (res && res.invite_applied) ZToast.success('🎉 邀请已生效,好友每天多得 AI 次数');
        else ZToast.warn('⚠ 邀请码无效,但账号已注册成功');
      }
      store('last_phone', phone);
      store('last_username', 'U' + phone);
      await rememberPassword(password);
      await finishLogin();
    } catch (e) {
      btn.disabled = false;
      btn.textContent = '注册';
      showMsg($('regMsg'), errText(e, '注册失败'));
    }
  }

  // ---- legal texts ------------------------------------------------------------

  function openLegal(docType) {
    applyServerField();
    $('legalTitle').textContent = docType === 'privacy_policy' ? '《隐私政策》' : '《用户服务协议》';
    $('legalMeta').textContent = '';
    var frame = $('legalFrame');
    frame.onload = function () {
      try {
        var meta = frame.contentDocument && frame.contentDocument.querySelector('.legal-meta');
        $('legalMeta').textContent = meta ? meta.textContent : '';
      } catch (_) { /* another origin: no version line */ }
    };
    var lang = (window.I18n && I18n.get()) || 'zh-CN';
    frame.src = String(API.baseURL).replace(/\/+$/, '') + '/api/legal/html/' + encodeURIComponent(docType) + '?lang=' + encodeURIComponent(lang);
    $('legalModal').classList.add('open');
  }
  function closeLegal() {
    $('legalModal').classList.remove('open');
    $('legalFrame').src = 'about:blank';
  }

  // ---- panels, tabs and keys ---------------------------------------------------

  function setMode(mode) {
    state.mode = mode;
    $('loginPanel').hidden = mode !== 'login';
    $('registerPanel').hidden = mode !== 'register';
    $('headerTitle').textContent = mode === 'register' ? 'Norlet · 注册' : 'Norlet · 登录';
    if (mode === 'login' && state.loginMode === 'qr') startScanView(); else stopScans();
    fitWindow();
  }

  function setTab(tab) {
    state.loginMode = tab;
    document.querySelectorAll('.login-tabs button').forEach(function (b) { b.classList.toggle('active', b.getAttribute('data-tab') === tab); });
    $('qrView').hidden = tab !== 'qr';
    $('pwdView').hidden = tab !== 'pwd';
    $('smsView').hidden = tab !== 'sms';
    loginMsg('');
    if (tab === 'qr') startScanView(); else stopScans();
    fitWindow();
  }

  function quit() {
    invoke('quit_app').catch(function () {
      try { host().window.getCurrentWindow().close(); } catch (_) { window.close(); }
    });
  }

  function onKey(e) {
    if (puzzleOpen()) return;
    if (e.key === 'Escape') {
      e.preventDefault();
      return quit();
    }
    if (e.key !== 'Enter') return;
    e.preventDefault();
    if (state.mode === 'register') register();
    else if (state.loginMode === 'sms') smsLogin();
    else if (state.loginMode === 'pwd') passwordLogin();
    else startScanView();
  }

  function start() {
    API.init();
    unstore('last_password');
    $('serverUrl').value = API.baseURL || '';
    $('gearBtn').hidden = !isDevOrigin();
    $('gearBtn').addEventListener('click', function () { $('serverRow').classList.toggle('open'); fitWindow(); });
    $('serverUrl').addEventListener('change', function () { applyServerField(); fitWindow(); });

    $('agree').checked = stored('login_agreed') === '1';
    $('account').value = stored('last_username') || '';
    var enc = stored('last_password_enc');
    if (enc && hasBridge()) {
      invoke('decrypt_password', { ciphertext: enc }).then(function (plain) {
        $('password').value = plain;
      }, function () {
        unstore('last_password_enc');
        $('password').value = '';
      });
    }
    $('smsPhone').value = stored('last_phone') || '';
    $('account').addEventListener('input', function () {
      $('password').value = '';
      unstore('last_password_enc');
    });

    document.querySelectorAll('.login-tabs button').forEach(function (b) {
      b.addEventListener('click', function () { setTab(b.getAttribute('data-tab')); });
    });
    $('agree').addEventListener('change', function () {
      if ($('agree').checked) store('login_agreed', '1'); else unstore('login_agreed');
      if (state.loginMode === 'qr' && state.mode === 'login') startScanView();
    });
    $('providerBtn').addEventListener('click', function () {
      state.scanProvider = state.scanProvider === 'wechat' ? 'quon' : 'wechat';
      updateProviderButton();
      qrStatus('');
      startScanView();
      fitWindow();
    });
    $('qrRefresh').addEventListener('click', startScanView);
    $('pwdView').addEventListener('submit', function (e) { e.preventDefault(); passwordLogin(); });
    $('smsView').addEventListener('submit', function (e) { e.preventDefault(); smsLogin(); });
    $('smsSend').addEventListener('click', function () { sendSms('login'); });
    $('regSend').addEventListener('click', function () { sendSms('register'); });
    $('registerForm').addEventListener('submit', function (e) { e.preventDefault(); register(); });
    $('regAgree').addEventListener('change', function () { updateRegisterButton(); if ($('regAgree').checked) $('hAgree').textContent = ''; });
    $('regPhone').addEventListener('blur', checkPhone);
    $('regPassword').addEventListener('blur', checkPassword);
    $('regPhone').addEventListener('input', function () { if ($('hPhone').textContent) checkPhone(); });
    $('regPassword').addEventListener('input', function () { if ($('hPwd').textContent) checkPassword(); });
    $('toRegister').addEventListener('click', function () { setMode('register'); });
    $('toLogin').addEventListener('click', function () { setMode('login'); });
    document.querySelectorAll('[data-doc]').forEach(function (a) {
      a.addEventListener('click', function (e) { e.preventDefault(); openLegal(a.getAttribute('data-doc')); });
    });
    $('legalClose').addEventListener('click', closeLegal);
    $('legalModal').addEventListener('click', function (e) { if (e.target === $('legalModal')) closeLegal(); });
    $('bindSend').addEventListener('click', bindPuzzlelessSend);
    $('bindSubmit').addEventListener('click', bindSubmit);
    $('bindLater').addEventListener('click', function () {
      store('phone-bind-dismiss-until', String(Date.now() + BIND_SNOOZE_MS));
      closeBindAndFinish();
    });
    $('closeBtn').addEventListener('click', quit);
    document.addEventListener('keydown', onKey);
    bindPuzzle();
    updateProviderButton();
    updateRegisterButton();

    setTimeout(function () { if (state.loginMode === 'qr') startScanView(); }, 100);
    fitWindow();
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start); else start();
})();
