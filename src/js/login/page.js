/* The login page's start: remembered fields, tabs and panels, the legal texts,
 * keys and the close button. */
(() => {
  'use strict';

  const L = window.LoginPage;
  const { $, state } = L;
  const { hasBridge, invoke, storage, onReady } = window.PageKit;

  const FIRST_SCAN_DELAY_MS = 100;

  const isDevOrigin = () => {
    const h = String(location.hostname || '').toLowerCase();
    return /^https?:$/.test(location.protocol) && (h === '127.0.0.1' || h === 'localhost');
  };

  // ---- legal texts ----------------------------------------------------------------

  const openLegal = (docType) => {
    L.applyServerField();
    L.setText($('legalTitle'), docType === 'privacy_policy' ? 'legal.privacy_policy' : 'legal.user_agreement');
    $('legalMeta').textContent = '';
    const frame = $('legalFrame');
    frame.onload = () => {
      try {
        const meta = frame.contentDocument && frame.contentDocument.querySelector('.legal-meta');
        $('legalMeta').textContent = meta ? meta.textContent : '';
      } catch (_) { /* another origin: no version line */ }
    };
    const base = String(API.baseURL).replace(/\/+$/, '');
    frame.src = `${base}/api/legal/html/${encodeURIComponent(docType)}?lang=${encodeURIComponent(I18n.get())}`;
    $('legalModal').classList.add('open');
  };
  const closeLegal = () => {
    $('legalModal').classList.remove('open');
    $('legalFrame').src = 'about:blank';
  };

  // ---- panels, tabs and keys ----------------------------------------------------------

  const setMode = (mode) => {
    state.mode = mode;
    $('loginPanel').hidden = mode !== 'login';
    $('registerPanel').hidden = mode !== 'register';
    L.setText($('headerTitle'), mode === 'register' ? 'login.header.register' : 'login.header.login');
    if (mode === 'login' && state.loginMode === 'qr') L.qr.start(); else L.qr.stop();
    L.fitWindow();
  };

  const setTab = (tab) => {
    state.loginMode = tab;
    for (const b of document.querySelectorAll('.login-tabs button')) {
      b.classList.toggle('active', b.getAttribute('data-tab') === tab);
      b.setAttribute('aria-selected', String(b.getAttribute('data-tab') === tab));
    }
    $('qrView').hidden = tab !== 'qr';
    $('pwdView').hidden = tab !== 'pwd';
    $('smsView').hidden = tab !== 'sms';
    L.loginMsg('');
    if (tab === 'qr') L.qr.start(); else L.qr.stop();
    L.fitWindow();
  };

  const quit = () => {
    invoke('quit_app').catch(() => {
      try { PageKit.host().window.getCurrentWindow().close(); } catch (_) { window.close(); }
    });
  };

  const onKey = (e) => {
    if (L.puzzle.isOpen()) return;
    if (e.key === 'Escape') {
      e.preventDefault();
      quit();
      return;
    }
    if (e.key !== 'Enter') return;
    e.preventDefault();
    if (state.mode === 'register') L.forms.register();
    else if (state.loginMode === 'sms') L.forms.smsLogin();
    else if (state.loginMode === 'pwd') L.forms.passwordLogin();
    else L.qr.start();
  };

  const restoreFields = () => {
    storage.remove('last_password');
    $('agree').checked = storage.get('login_agreed') === '1';
    $('account').value = storage.get('last_username') || '';
    const enc = storage.get('last_password_enc');
    if (enc && hasBridge()) {
      invoke('decrypt_password', { ciphertext: enc }).then((plain) => { $('password').value = plain; }, () => {
        storage.remove('last_password_enc');
        $('password').value = '';
      });
    }
    $('smsPhone').value = storage.get('last_phone') || '';
  };

  const start = () => {
    API.init();
    $('serverUrl').value = API.baseURL || '';
    $('gearBtn').hidden = !isDevOrigin();
    restoreFields();

    $('gearBtn').addEventListener('click', () => { $('serverRow').classList.toggle('open'); L.fitWindow(); });
    $('serverUrl').addEventListener('change', () => { L.applyServerField(); L.fitWindow(); });
    $('account').addEventListener('input', () => {
      $('password').value = '';
      storage.remove('last_password_enc');
    });
    for (const b of document.querySelectorAll('.login-tabs button')) b.addEventListener('click', () => setTab(b.getAttribute('data-tab')));
    $('agree').addEventListener('change', () => {
      if ($('agree').checked) storage.set('login_agreed', '1'); else storage.remove('login_agreed');
      if (state.loginMode === 'qr' && state.mode === 'login') L.qr.start();
    });
    $('toRegister').addEventListener('click', () => setMode('register'));
    $('toLogin').addEventListener('click', () => setMode('login'));
    for (const a of document.querySelectorAll('[data-doc]')) {
      a.addEventListener('click', (e) => { e.preventDefault(); openLegal(a.getAttribute('data-doc')); });
    }
    $('legalClose').addEventListener('click', closeLegal);
    $('legalModal').addEventListener('click', (e) => { if (e.target === $('legalModal')) closeLegal(); });
    $('closeBtn').addEventListener('click', quit);
    document.addEventListener('keydown', onKey);
    // Texts change length with the language; the card is measured again.
    window.addEventListener('i18n:changed', L.fitWindow);
    L.puzzle.bind();
    L.forms.bind();
    L.qr.bind();

    setTimeout(() => { if (state.loginMode === 'qr') L.qr.start(); }, FIRST_SCAN_DELAY_MS);
    L.fitWindow();
  };

  onReady(start);
})();
