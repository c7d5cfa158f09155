/* The LAN share card of the tools page: choosing the folder, the rules, start
 * and stop, and drawing the share that ToolsShare holds. */
(() => {
  'use strict';

  const { invoke, t, toast, $, setKey, show, codeOf } = window.ToolsUi;
  const app = window.ToolsApp;

  const STARTING_DELAY_MS = 180;
  const LIVE = ['ready', 'transferring', 'paused'];
  const ENDED = ['stopped', 'expired', 'failed', 'completed'];
  const EXPIRY_KEYS = { 600: 'tools.share.expires_10m', 1800: 'tools.share.expires_30m', 7200: 'tools.share.expires_2h' };

  const count = (v) => {
    const n = Number(v);
    return Number.isFinite(n) && n > 0 ? n : 0;
  };

  const formatBytes = (value) => {
    let n = count(value);
    const units = ['B', 'KB', 'MB', 'GB'];
    let u = 0;
    while (n >= 1024 && u < units.length - 1) { n /= 1024; u++; }
    const shown = u === 0 || n >= 10 ? String(Math.round(n)) : n.toFixed(1);
    return `${shown} ${units[u]}`;
  };

  const formatRemaining = (expiresAt, now) => {
    if (!expiresAt) return '--:--';
    const secs = Math.max(0, Math.ceil((expiresAt - now) / 1000));
    return `${Math.floor(secs / 60)}:${String(secs % 60).padStart(2, '0')}`;
  };

  const parseWhole = (text, min, max) => {
    const s = String(text == null ? '' : text).trim();
    if (!/^\d+$/.test(s)) return null;
    const n = Number(s);
    return n >= min && n <= max ? n : null;
  };

  // ---- the view's states ----

  app.setShareStarting = function (on) {
    const view = $('tools-share');
    view.classList.toggle('is-starting', !!on);
    show($('share-starting'), !!on);
  };

  app.clearShareTimers = function () {
    if (this.sharePreparingTimer !== null) clearTimeout(this.sharePreparingTimer);
    this.sharePreparingTimer = null;
    if (this.shareExpiryTimer !== null) clearInterval(this.shareExpiryTimer);
    this.shareExpiryTimer = null;
    this.shareExpiryAt = 0;
  };

  app.setRulesEnabled = function (on) {
    ['share-change', 'share-custom-minutes', 'share-max-downloads', 'share-access-code', 'share-expiry-trigger']
      .forEach((id) => { $(id).disabled = !on; });
  };

  app.resetShareSelection = function () {
    if (this.shareController) this.shareController.sources = null;
    show($('share-source-zone'), true);
    show($('share-selected'), false);
    $('share-selected-name').textContent = '';
    const path = $('share-selected-path');
    path.textContent = '';
    path.removeAttribute('title');
    $('share-item-name').textContent = '';
    this.setCountdown(0);
    $('share-start').disabled = true;
    this.setRulesEnabled(true);
  };

  // ---- countdown ----

  app.drawCountdown = function () {
    const text = formatRemaining(this.shareExpiryAt, Date.now());
    $('share-countdown').textContent = text;
    return this.shareExpiryAt ? Math.max(0, Math.ceil((this.shareExpiryAt - Date.now()) / 1000)) : 0;
  };

  app.setCountdown = function (expiresAt) {
    const e = count(expiresAt);
    if (e === this.shareExpiryAt && (this.shareExpiryTimer !== null || !e)) return;
    if (this.shareExpiryTimer !== null) clearInterval(this.shareExpiryTimer);
    this.shareExpiryTimer = null;
    this.shareExpiryAt = e;
    const left = this.drawCountdown();
    if (e && left > 0) {
      this.shareExpiryTimer = setInterval(() => {
        if (this.drawCountdown() <= 0) {
          clearInterval(this.shareExpiryTimer);
          this.shareExpiryTimer = null;
        }
      }, 1000);
    }
  };

  // ---- drawing the share ----

  app.renderShareProgress = function (p) {
    if (!this.shareController || !this.shareController.session || !p) return;
    $('share-bytes').textContent = formatBytes(p.bytes);
  };

  app.renderShare = function (s) {
    if (!s) return;
    const status = s.status || 'preparing';
    const view = $('tools-share');
    const sharing = LIVE.includes(status);
    view.classList.toggle('is-starting', status === 'preparing');
    view.classList.toggle('is-sharing', sharing);
    show($('share-session'), sharing);
    $('share-session').classList.toggle('is-paused', status === 'paused');
    setKey($('share-status-text'), `tools.share.state.${status}`);

    const url = typeof s.url === 'string' ? s.url : '';
    $('share-url').value = url;
    $('share-open').disabled = !url;
    $('share-open-inline').disabled = !url;
    if (url && window.QuonQr && url !== this.drawnQrUrl) {
      window.QuonQr.render($('share-qr'), url);
      this.drawnQrUrl = url;
    }
    if (!url) { $('share-qr').textContent = ''; this.drawnQrUrl = ''; }

    $('share-bytes').textContent = formatBytes(s.transferred_bytes);
    $('share-downloads').textContent = `${count(s.completed_downloads)} / ${count(s.max_downloads)}`;
    $('share-active').textContent = status === 'transferring' ? '1' : '0';
    setKey($('share-access-state'), s.access_code_required ? 'tools.share.access_code_required' : 'tools.share.no_access_code');
    this.setCountdown(s.expires_at);

    const live = !ENDED.includes(status);
    const summary = $('share-summary');
    summary.removeAttribute('data-i18n');
    summary.textContent = t('tools.share.active', { count: live ? 1 : 0 });

    setKey($('share-pause'), status === 'paused' ? 'tools.share.resume' : 'tools.share.pause');
    $('share-pause').disabled = !live;
    if (live) {
      this.setRulesEnabled(false);
      $('share-start').disabled = true;
    }
    show($('share-starting'), status === 'preparing');

    if (status === 'failed') {
      const id = typeof s.sequence === 'number' ? `seq:${s.sequence}` : (s.errorCode || s.error_code || 'failed');
      if (this.lastShareFailureSequence !== id) {
        this.lastShareFailureSequence = id;
        toast('error', 'tools.share.failed');
      }
    }
    if (!live) this.resetShareSelection();
  };

  // ---- choosing the folder ----

  app.chooseShareSource = async function () {
    if (this.busy) return;
    this.busy = true;
    try {
      const list = await this.shareController.selectSource('directory');
      if (list && list.length) {
        const first = list[0] || {};
        const name = first.name || t('tools.share.unnamed_source');
        $('share-selected-name').textContent = name;
        $('share-item-name').textContent = name;
        const path = $('share-selected-path');
        path.textContent = first.path || name;
        if (first.path) path.title = first.path; else path.removeAttribute('title');
        show($('share-source-zone'), false);
        show($('share-selected'), true);
        $('share-start').disabled = false;
      }
    } catch (_) {
      toast('error', 'tools.share.select_failed');
    } finally {
      this.busy = false;
    }
  };

  // ---- the expiry menu ----

  const options = () => Array.from(document.querySelectorAll('#share-expiry-menu [role="option"]'));

  app.drawExpiryTrigger = function () {
    const key = this.shareExpiryCustom ? 'tools.share.expires_custom' : EXPIRY_KEYS[this.shareExpirySeconds];
    setKey($('share-expiry-text'), key || 'tools.share.expires_30m');
  };

  app.openExpiryMenu = function (open) {
    const menu = $('share-expiry-menu');
    menu.hidden = !open;
    $('share-expiry-trigger').setAttribute('aria-expanded', open ? 'true' : 'false');
    if (open) {
      const current = options().find((o) => o.classList.contains('is-selected')) || options()[0];
      options().forEach((o) => o.classList.toggle('is-active', o === current));
    }
  };

  app.chooseExpiry = function (option) {
    if (!option) return;
    const value = option.getAttribute('data-seconds');
    options().forEach((o) => {
      const on = o === option;
      o.classList.toggle('is-selected', on);
      o.setAttribute('aria-selected', on ? 'true' : 'false');
    });
    this.shareExpiryCustom = value === 'custom';
    if (!this.shareExpiryCustom) this.shareExpirySeconds = Number(value);
    this.drawExpiryTrigger();
    show($('share-custom-field'), this.shareExpiryCustom);
    this.openExpiryMenu(false);
    (this.shareExpiryCustom ? $('share-custom-minutes') : $('share-expiry-trigger')).focus();
  };

  app.moveExpiry = function (step) {
    const list = options();
    let i = list.findIndex((o) => o.classList.contains('is-active'));
    i = (i + step + list.length) % list.length;
    list.forEach((o, k) => o.classList.toggle('is-active', k === i));
  };

  app.bindExpiryMenu = function () {
    const root = $('share-expiry');
    const trigger = $('share-expiry-trigger');
    const menu = $('share-expiry-menu');
    trigger.addEventListener('click', () => this.openExpiryMenu(menu.hidden));
    root.addEventListener('keydown', (e) => {
      if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
        e.preventDefault();
        if (menu.hidden) this.openExpiryMenu(true); else this.moveExpiry(e.key === 'ArrowDown' ? 1 : -1);
      } else if (e.key === 'Escape' && !menu.hidden) {
        e.preventDefault();
        this.openExpiryMenu(false);
        trigger.focus();
      } else if ((e.key === 'Enter' || e.key === ' ') && !menu.hidden) {
        e.preventDefault();
        this.chooseExpiry(options().find((o) => o.classList.contains('is-active')));
      }
    });
    menu.addEventListener('click', (e) => {
      const option = e.target.closest && e.target.closest('[role="option"]');
      if (option) this.chooseExpiry(option);
    });
    const outside = (e) => { if (!menu.hidden && !root.contains(e.target)) this.openExpiryMenu(false); };
    document.addEventListener('pointerdown', outside, true);
    document.addEventListener('mousedown', outside, true);
    document.addEventListener('focusin', outside, true);
  };

  // ---- start and stop ----

  app.shareDuration = function () {
    if (!this.shareExpiryCustom) return this.shareExpirySeconds;
    const minutes = parseWhole($('share-custom-minutes').value, 1, 1440);
    if (minutes === null) {
      toast('warning', 'tools.share.expiry_invalid');
      $('share-custom-minutes').focus();
      return null;
    }
    return minutes * 60;
  };

  const downloadLimit = (text) => {
    const n = Number(String(text == null ? '' : text).trim());
    if (String(text == null ? '' : text).trim() === '' || !Number.isFinite(n) || n === 0) return 5;
    return Math.min(99, Math.max(1, Math.round(n)));
  };

  app.startShare = async function () {
    if (this.busy) return;
    this.busy = true;
    let cancelled = false;
    this.sharePreparingTimer = setTimeout(() => {
      this.sharePreparingTimer = null;
      if (!cancelled) this.setShareStarting(true);
    }, STARTING_DELAY_MS);
    const abandon = () => {
      cancelled = true;
      if (this.sharePreparingTimer !== null) clearTimeout(this.sharePreparingTimer);
      this.sharePreparingTimer = null;
      this.setShareStarting(false);
    };
    try {
      const seconds = this.shareDuration();
      if (seconds === null) { abandon(); return; }
      const maxDownloads = downloadLimit($('share-max-downloads').value);
      const code = $('share-access-code').value.trim();
      const length = Array.from(code).length;
      if (code && (length < 6 || length > 32)) {
        toast('warning', 'tools.share.access_code_invalid');
        abandon();
        return;
      }
      try {
        await this.shareController.createSelected({ expiresInSeconds: seconds, maxDownloads, accessCode: code || null });
        if (this.sharePreparingTimer !== null) clearTimeout(this.sharePreparingTimer);
        this.sharePreparingTimer = null;
      } catch (err) {
        // The code only: the error's text could echo the access code.
        console.error('[local-share] create session failed', codeOf(err) || 'UNKNOWN');
        abandon();
        toast('error', codeOf(err) === 'NO_PRIVATE_LAN_INTERFACE' ? 'tools.share.no_lan' : 'tools.share.failed');
      }
    } finally {
      this.busy = false;
    }
  };

  app.stopShare = async function (ask) {
    const c = this.shareController;
    if (!c || !c.session) return;
    if (ask) {
      const ok = window.ZDialog && typeof window.ZDialog.confirm === 'function'
        ? await window.ZDialog.confirm({
          title: t('tools.share.stop_confirm_title'),
          message: t('tools.share.stop_confirm_body'),
          confirmText: t('tools.share.stop'),
          cancelText: t('common.cancel'),
          danger: true,
        })
        : true;
      if (!ok) return;
    }
    try {
      await c.stop();
      this.setShareStarting(false);
      this.resetShareSelection();
      toast('success', 'tools.share.stopped');
    } catch (_) {
      toast('error', 'tools.share.failed');
    }
  };

  app.togglePause = async function () {
    const c = this.shareController;
    if (!c || !c.session) return;
    try {
      if (c.session.status === 'paused') await c.resume(); else await c.pause();
    } catch (_) {
      toast('error', 'tools.share.failed');
    }
  };

  // ---- the link ----

  app.copyShareLink = async function () {
    const url = $('share-url').value;
    let ok = false;
    try {
      if (!navigator.clipboard || typeof navigator.clipboard.writeText !== 'function') throw new Error('no clipboard');
      await navigator.clipboard.writeText(url);
      ok = true;
    } catch (_) {
      console.warn('[local-share] clipboard unavailable, using the copy command');
      try {
        $('share-url').select();
        ok = typeof document.execCommand === 'function' && document.execCommand('copy') === true;
      } catch (_) { ok = false; }
    }
    if (ok) toast('success', 'tools.share.copied'); else toast('error', 'tools.share.copy_failed');
  };

  app.openShareLink = async function () {
    const url = $('share-url').value;
    try {
      const parsed = new URL(url);
      if (parsed.protocol !== 'http:' && parsed.protocol !== 'https:') throw new Error('not a web address');
      await invoke('open_external_url', { url: parsed.href });
    } catch (_) {
      console.warn('[local-share] open external browser failed');
      toast('error', 'tools.share.open_failed');
    }
  };

  app.bindShare = function () {
    $('share-source-zone').addEventListener('click', () => this.chooseShareSource());
    $('share-change').addEventListener('click', () => this.chooseShareSource());
    $('share-start').addEventListener('click', () => this.startShare());
    $('share-starting-cancel').addEventListener('click', () => this.stopShare(false));
    $('share-stop').addEventListener('click', () => this.stopShare(true));
    $('share-pause').addEventListener('click', () => this.togglePause());
    $('share-copy').addEventListener('click', () => this.copyShareLink());
    $('share-open').addEventListener('click', () => this.openShareLink());
    $('share-open-inline').addEventListener('click', () => this.openShareLink());
    this.bindExpiryMenu();
  };

  app.formatBytes = formatBytes;
  app.formatRemaining = formatRemaining;
})();
