/* The about window: version chip, update check and install question, and the
 * legal documents from the service. */
(() => {
  'use strict';
  const kit = window.PageKit;
  // Used only when the service API object did not load.
  const FALLBACK_SERVICE = String(window.__NORLET_SERVICE__ || '');

  const $ = (id) => document.getElementById(id);
  const t = (key, vars) => (window.I18n ? window.I18n.t(key, vars) : key);
  const serviceBase = () => (window.API && window.API.baseURL) || FALLBACK_SERVICE;
  const updates = () => window.QuonUpdateState;

  const closeWindow = () => {
    try {
      const p = kit.host().window.getCurrentWindow().close();
      if (p && typeof p.catch === 'function') p.catch((e) => console.error('[About] 关闭窗口失败:', e));
    } catch (e) {
      console.error('[About] 关闭窗口失败:', e);
    }
  };

  const setStatus = (text, tone) => {
    const s = $('updateStatus');
    s.textContent = text || '';
    s.className = 'about-row-status' + (tone ? ' ' + tone : '');
  };

  // The stored update record (or null) on the chip, the row and its status.
  const drawUpdate = (record) => {
    const has = !!(record && record.version);
    $('updateDot').hidden = !has;
    $('updateRow').classList.toggle('update', has);
    if (has) setStatus(t('settings.update.found_fmt', { version: record.version }), 'update');
    else setStatus('', '');
  };
  const stored = () => (updates() ? updates().read() : null);

  let running = null;
  // A click while the automatic check runs waits for it and is told if it failed.
  let joinedByUser = false;

  const install = async () => {
    setStatus(t('updater.preparing'), '');
    if (window.ZToast) window.ZToast.show(t('updater.preparing'), 'info');
    try {
      await kit.invoke('download_and_install_update');
    } catch (e) {
      console.error('[About] 安装更新失败:', e);
      drawUpdate(stored());
      if (window.ZToast) window.ZToast.show(t('updater.error'), 'error');
    }
  };

  const runCheck = async (interactive) => {
    if (!kit.hasBridge()) {
      if (interactive) setStatus(t('about.win.client_only'), '');
      return;
    }
    const row = $('updateRow');
    row.classList.add('busy');
    if (interactive || !stored()) setStatus(t('settings.update.checking'), '');
    let ask = null;
    joinedByUser = false;
    const told = () => interactive || joinedByUser;
    try {
      const found = await kit.invoke('check_for_update');
      if (!found || !found.version) {
        if (updates()) updates().clear();
        drawUpdate(null);
        setStatus(t('about.win.up_to_date'), 'ok');
      } else {
        const record = updates() ? updates().set(found) : found;
        drawUpdate(record);
        if (interactive) ask = found;
      }
    } catch (e) {
      console.error('[About] 检查更新失败:', e);
      const record = stored();
      drawUpdate(record);
      if (!record && told()) setStatus(t('about.win.update_failed'), 'error');
    } finally {
      row.classList.remove('busy');
    }
    if (!ask || !window.ZDialog) return;
    const yes = await window.ZDialog.confirm({
      title: t('updater.confirm_title', { version: ask.version }),
      message: ask.body || t('updater.confirm_default_notes'),
      confirmText: t('updater.confirm_ok'),
      cancelText: t('updater.confirm_later'),
    });
    if (yes) await install();
  };

  // A request while a check runs joins it; the joined one asks nothing itself.
  const check = (interactive) => {
    if (running) {
      if (interactive && !joinedByUser) {
        joinedByUser = true;
        setStatus(t('settings.update.checking'), '');
      }
      return running;
    }
    running = runCheck(interactive).finally(() => { running = null; });
    return running;
  };

  let version = '—';
  const chip = (v) => {
    version = v;
    $('versionText').textContent = t('about.win.version_fmt', { version: v });
  };

  const showVersion = async () => {
    chip('—');
    if (!kit.hasBridge()) return;
    try {
      const answer = await kit.invoke('get_app_version');
      chip(Array.isArray(answer) && answer[0] ? String(answer[0]) : '—');
      if (version !== '—' && updates()) drawUpdate(updates().readForCurrent(version));
    } catch (e) {
      console.error('[About] 读取版本失败:', e);
      chip('—');
    }
  };

  const legalBody = async (type) => {
    const lang = (window.I18n && window.I18n.get()) || 'zh-CN';
    try {
      const res = await fetch(`${serviceBase()}/api/legal/${type}?lang=${encodeURIComponent(lang)}`);
      if (!res.ok) throw new Error('HTTP ' + res.status);
      const doc = await res.json();
      let html;
      if (doc && doc.content_html) html = String(doc.content_html);
      else if (doc && doc.content) html = window.ZDialog.mdToHtml(String(doc.content));
      else html = `<p>${kit.escHtml(t('settings.legal.no_content'))}</p>`;
      return { version: doc && doc.version ? 'v' + doc.version : '', html };
    } catch (e) {
      const msg = t('settings.legal.load_failed_fmt', { error: window.PageKit.errorText(e) || String(e) });
      return { version: '', html: `<p>${kit.escHtml(msg)}</p>` };
    }
  };

  // The dialog cleans the HTML (DOMPurify) before it reaches the page.
  const showLegal = async (row) => {
    const type = row.getAttribute('data-doc');
    const title = row.querySelector('.about-row-label').textContent;
    const { version, html } = await legalBody(type);
    return window.ZDialog.info({ title, version, bodyHtml: html });
  };

  const activate = (el, fn) => {
    el.addEventListener('click', fn);
    el.addEventListener('keydown', (e) => {
      if (e.key === 'Enter' || e.key === ' ') { e.preventDefault(); fn(); }
    });
  };

  let started = null;
  const start = () => {
    if (window.I18n) window.I18n.apply(document);
    $('closeBtn').addEventListener('click', closeWindow);
    document.addEventListener('keydown', (e) => {
      if (e.key === 'Escape' && !e.defaultPrevented) closeWindow();
    });
    drawUpdate(stored());
    if (updates()) updates().subscribe(drawUpdate);
    activate($('updateRow'), () => { check(true); });
    for (const row of document.querySelectorAll('[data-doc]')) activate(row, () => { showLegal(row); });
    window.addEventListener('i18n:changed', () => { chip(version); drawUpdate(stored()); });
    started = showVersion().then(() => check(false));
  };

  kit.onReady(start);
  window.AboutPage = { check, showLegal, whenStarted: () => started };
})();
