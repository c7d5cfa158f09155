/* The QR sign-ins: the Norlet app's code and WeChat's, each polled with the one
 * poll loop of LoginPage while its tab and provider stay selected. */
(() => {
  'use strict';

  const L = window.LoginPage;
  const { $, state } = L;

  const QR_POLL_MS = 2000;
  const WECHAT_POLL_MS = 1500;
  // The service's start, the script and the frame each get their own limit.
  const WECHAT_STEP_LIMIT_MS = 8000;
  const DEFAULT_EXPIRY_S = 300;
  // A second frame load this long after rendering means the user authorised.
  const WECHAT_AUTHORISED_AFTER_MS = 500;
  // WeChat publishes its web QR-login script here; it only ever runs inside a
  // sandboxed frame that has no host bridge.
  const WECHAT_SCRIPT_URL = 'https://res.wx.qq.com/connect/zh_CN/htmledition/js/wxLogin.js';

  const app = { sessionId: null, loop: null, expiryTimer: null, expiresAt: 0, loading: false };
  const wx = { sessionId: null, loop: null, revokeDeviceId: null, loading: false, renderedAt: 0, gen: 0 };

  // ---- what the QR box shows ---------------------------------------------------------

  const overlay = (key) => {
    const o = $('qrOverlay');
    if (key) L.setText(o, key); else { o.removeAttribute('data-i18n'); o.textContent = ''; }
    o.classList.toggle('show', !!key);
  };
  const status = (key) => L.showMsg($('qrStatus'), key || '');
  const countdown = (seconds) => {
    const el = $('qrCountdown');
    if (seconds === null) { el.textContent = ''; return; }
    const time = `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;
    L.setText(el, 'login.qr.expires_in_fmt', { time });
  };

  const selected = (provider) => state.mode === 'login' && state.loginMode === 'qr' && state.scanProvider === provider && $('agree').checked;

  const stopApp = () => {
    if (app.loop) app.loop.stop();
    clearInterval(app.expiryTimer);
    app.loop = null;
    app.expiryTimer = null;
    app.sessionId = null;
    countdown(null);
  };
  const stopWechat = () => {
    if (wx.loop) wx.loop.stop();
    wx.loop = null;
    wx.sessionId = null;
    wx.gen += 1;
  };
  const stop = () => { stopApp(); stopWechat(); };

  const expired = (statusKey) => {
    stopApp();
    overlay('login.qr.expired');
    if (statusKey) status(statusKey);
  };

  // ---- the Norlet app's code -------------------------------------------------------------

  const pollApp = async () => {
    const id = app.sessionId;
    if (!id || !selected('quon')) return stopApp();
    let res;
    try {
      res = await API.qrLoginPoll(id);
    } catch (e) {
      if (/过期|不存在|expired|404/i.test(L.errText(e, ''))) expired('login.qr.expired_refresh');
      return undefined;
    }
    if (id !== app.sessionId) return undefined;
    switch (res && res.status) {
      case 'scanned': overlay('login.qr.scanned'); break;
      case 'canceled': stopApp(); overlay('login.qr.canceled'); break;
      case 'expired': expired('login.qr.expired_refresh'); break;
      case 'confirmed':
        stopApp();
        overlay('login.qr.success');
        await API.qrLoginStoreResult(res);
        if (await L.deletionGate(res)) await L.finishLoginBounded();
        break;
      default: break;
    }
    return undefined;
  };

  const tickExpiry = () => {
    const left = Math.round((app.expiresAt - Date.now()) / 1000);
    if (left <= 0) expired();
    else countdown(left);
  };

  const startApp = async () => {
    if (app.loading) return;
    app.loading = true;
    QuonQr.render($('qrCode'), '');
    try {
      const res = await API.qrLoginCreate();
      if (!selected('quon')) return;
      app.sessionId = res.session_id;
      QuonQr.render($('qrCode'), res.qr_payload || res.qr_token);
      app.expiresAt = Date.now() + (res.expires_in || DEFAULT_EXPIRY_S) * 1000;
      tickExpiry();
      app.expiryTimer = setInterval(tickExpiry, 1000);
      app.loop = L.poll(QR_POLL_MS, pollApp);
    } catch (_) {
      // The wrapper's own waiting text would show through the overlay.
      $('qrCode').innerHTML = '';
      overlay('login.qr.generate_failed');
    } finally {
      app.loading = false;
    }
  };

  // ---- WeChat -----------------------------------------------------------------------------------

  const withLimit = (promise, ms) => Promise.race([
    promise,
    new Promise((_, reject) => setTimeout(() => reject(new Error('timeout')), ms)),
  ]);

  // The sandboxed frame: its own opaque origin, scripts only, no bridge. It
  // reports back by messages that are accepted from that frame alone.
  const wechatFrameDoc = (cfg) => {
    const css = '.impowerBox .title,.impowerBox .info{display:none}.impowerBox .qrcode{width:164px;height:164px;margin:0}' +
      'body{margin:0}iframe{width:164px;height:164px}';
    const settings = {
      self_redirect: true,
      id: 'wx',
      appid: cfg.app_id,
      scope: cfg.scope || 'snsapi_login',
      redirect_uri: cfg.redirect_uri_encoded || encodeURIComponent(cfg.redirect_uri || ''),
      state: cfg.state || '',
      href: `data:text/css;base64,${btoa(css)}`,
    };
    const post = (kind) => `parent.postMessage({wx:"${kind}"},"*")`;
    const boot = `window.onerror=function(){${post('error')}};` +
      `function go(){${post('script')};try{new WxLogin(${JSON.stringify(settings).replace(/</g, '\\u003c')});` +
      `var f=document.querySelector("#wx iframe");if(!f){${post('error')};return;}` +
      `f.addEventListener("load",function(){${post('load')}});${post('rendered')};}` +
      `catch(e){${post('error')}}}`;
    return `<!doctype html><meta charset="utf-8"><div id="wx"></div><script>${boot}<\/script>` +
      `<script src="${WECHAT_SCRIPT_URL}" onload="go()" onerror='${post('error')}'><\/script>`;
  };

  // Puts the frame in the QR box; `script` settles when WeChat's script has
  // loaded, `frame` when its login frame has loaded the first time.
  const renderWechatFrame = (cfg, gen) => {
    const settle = {};
    const script = new Promise((resolve, reject) => Object.assign(settle, { scriptOk: resolve, scriptFail: reject }));
    const frameLoaded = new Promise((resolve, reject) => Object.assign(settle, { frameOk: resolve, frameFail: reject }));
    frameLoaded.catch(() => {});
    const frame = document.createElement('iframe');
    frame.setAttribute('sandbox', 'allow-scripts');
    frame.setAttribute('referrerpolicy', 'no-referrer');
    let loads = 0;
    const onMessage = (e) => {
      if (e.source !== frame.contentWindow || !e.data || typeof e.data !== 'object') return;
      if (gen !== wx.gen) { window.removeEventListener('message', onMessage); return; }
      const kind = e.data.wx;
      if (kind === 'script') settle.scriptOk();
      else if (kind === 'rendered') wx.renderedAt = Date.now();
      else if (kind === 'error') {
        const err = new Error('wechat frame failed');
        settle.scriptFail(err);
        settle.frameFail(err);
      } else if (kind === 'load') {
        loads += 1;
        if (loads === 1) settle.frameOk();
        else if (Date.now() - wx.renderedAt > WECHAT_AUTHORISED_AFTER_MS) { overlay('login.qr.success'); status('login.qr.success'); }
      }
    };
    window.addEventListener('message', onMessage);
    frame.srcdoc = wechatFrameDoc(cfg);
    $('qrCode').innerHTML = '';
    $('qrCode').appendChild(frame);
    return { script, frameLoaded };
  };

  const fallbackToApp = () => {
    stopWechat();
    state.scanProvider = 'quon';
    updateProviderButton();
    status('login.wechat.fallback');
    startApp();
  };

  const pollWechat = async () => {
    const id = wx.sessionId;
    if (!id || !selected('wechat')) return stopWechat();
    let res;
    try {
      res = await API.wechatLoginPoll(id);
    } catch (e) {
      if (/404|过期|expired/i.test(L.errText(e, ''))) {
        stopWechat();
        status('login.wechat.expired');
      }
      return undefined;
    }
    if (id !== wx.sessionId) return undefined;
    const s = res && res.status;
    if (s === 'pending') status('login.wechat.waiting');
    else if (s === 'error') fallbackToApp();
    else if (s === 'ok') {
      stopWechat();
      overlay('login.qr.success');
      await API._storeLoginResult(res);
      if (!(await L.deletionGate(res))) return undefined;
      status('login.qr.success');
      const snoozed = Number(PageKit.storage.get('phone-bind-dismiss-until') || 0) > Date.now();
      if (!res.phone && !snoozed) L.openBind(); else await L.finishLogin();
    }
    return undefined;
  };

  const startWechat = async () => {
    if (wx.loading) return;
    wx.loading = true;
    const gen = wx.gen;
    status('');
    try {
      const cfg = await withLimit(API.wechatLoginStart(wx.revokeDeviceId || undefined), WECHAT_STEP_LIMIT_MS);
      if (gen !== wx.gen || !selected('wechat')) return;
      wx.sessionId = cfg.session_id;
      const frame = renderWechatFrame(cfg, gen);
      await withLimit(frame.script, WECHAT_STEP_LIMIT_MS);
      await withLimit(frame.frameLoaded, WECHAT_STEP_LIMIT_MS);
      if (gen !== wx.gen) return;
      wx.loop = L.poll(WECHAT_POLL_MS, pollWechat);
    } catch (_) {
      if (gen === wx.gen && selected('wechat')) fallbackToApp();
    } finally {
      wx.loading = false;
    }
  };

  // ---- the view ---------------------------------------------------------------------------------

  function updateProviderButton() {
    L.setText($('providerBtn'), state.scanProvider === 'wechat' ? 'login.qr.use_app' : 'login.qr.use_wechat');
  }

  // Starts the selected provider afresh; without the agreement no code is shown.
  const start = () => {
    stop();
    $('qrCode').innerHTML = '';
    if (!$('agree').checked) {
      overlay('login.qr.agree_first');
      status('');
      return;
    }
    overlay('');
    L.applyServerField();
    if (state.scanProvider === 'wechat') startWechat(); else startApp();
  };

  const switchProvider = () => {
    state.scanProvider = state.scanProvider === 'wechat' ? 'quon' : 'wechat';
    updateProviderButton();
    status('');
    start();
  };

  const bind = () => {
    $('providerBtn').addEventListener('click', switchProvider);
    $('qrRefresh').addEventListener('click', start);
    updateProviderButton();
  };

  L.qr = { start, stop, bind };
})();
