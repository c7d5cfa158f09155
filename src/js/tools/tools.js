/* The tools page: the hub of tool cards, navigation between the views, the
 * screenshot card and the keep-awake view; the share and import cards add
 * their own parts to ToolsApp. */
(() => {
  'use strict';

  const { invoke, listen, hasBridge, toast, $, setKey, show } = window.ToolsUi;
  const app = window.ToolsApp;
  const VIEWS = ['home', 'share', 'import', 'keepawake'];

  app.navigate = function (view) {
    const next = VIEWS.includes(view) ? view : 'home';
    const previous = this.activeView;
    this.activeView = next;
    document.querySelectorAll('[data-view]').forEach((el) => { el.hidden = el.getAttribute('data-view') !== next; });
    show($('tools-back'), next !== 'home');
    setKey($('tools-view-title'), next === 'home' ? 'nav.tools' : `tools.${next}.title`);
    setKey($('tools-view-subtitle'), next === 'home' ? 'tools.subtitle' : `tools.${next}.subtitle`);
    if (next === 'import' && previous !== 'import' && typeof this.resetImport === 'function') this.resetImport();
    if (next === 'keepawake') this.loadKeepAwake();
  };

  app.startScreenshot = function () {
    if (!hasBridge()) { toast('error', 'tools.screenshot.failed'); return Promise.resolve(); }
    return invoke('start_screenshot_capture', { consumeResult: false }).catch(() => toast('error', 'tools.screenshot.failed'));
  };

  // ---- keep-awake ----

  app.drawKeepAwake = function () {
    const s = this.keepAwake;
    const supported = s.supported !== false;
    const enabled = !!s.enabled;
    const display = !!s.keep_display_on;
    show($('keepawake-card'), supported);
    show($('keepawake-unsupported'), !supported);
    $('keepawake-toggle').checked = enabled;
    const box = $('keepawake-display');
    box.checked = display;
    box.disabled = !enabled;
    const row = $('keepawake-display-row');
    row.classList.toggle('is-disabled', !enabled);
    // The faded row is an inactive control, and says so to assistive tools.
    row.setAttribute('aria-disabled', String(!enabled));
    $('keepawake-status-panel').classList.toggle('is-active', enabled);
    setKey($('keepawake-status-text'),
      !enabled ? 'tools.keepawake.status_off' : display ? 'tools.keepawake.status_on_display' : 'tools.keepawake.status_on');
    setKey($('keepawake-summary'),
      !supported || !enabled ? 'tools.keepawake.idle' : display ? 'tools.keepawake.on_display' : 'tools.keepawake.on');
  };

  const isStatus = (v) => !!v && typeof v === 'object' && Object.keys(v).length > 0;

  app.loadKeepAwake = async function () {
    if (!hasBridge()) {
      this.keepAwake = { enabled: false, keep_display_on: false, supported: false };
    } else {
      try {
        const answer = await invoke('keep_awake_status');
        if (isStatus(answer)) this.keepAwake = answer;
      } catch (_) { /* the old status stays */ }
    }
    this.drawKeepAwake();
  };

  app.changeKeepAwake = async function () {
    if (this.keepAwakeBusy) return;
    if (!hasBridge()) { toast('error', 'tools.keepawake.failed'); return; }
    this.keepAwakeBusy = true;
    try {
      const answer = await invoke('keep_awake_set', {
        enabled: $('keepawake-toggle').checked,
        keepDisplayOn: $('keepawake-display').checked,
      });
      if (isStatus(answer)) this.keepAwake = answer;
      this.drawKeepAwake();
    } catch (_) {
      toast('error', 'tools.keepawake.failed');
      await this.loadKeepAwake();
    } finally {
      this.keepAwakeBusy = false;
    }
  };

  // ---- appearance from the day widget ----

  const onMessage = (e) => {
    const d = e && e.data;
    if (!d || typeof d !== 'object' || d.type !== 'widget-theme-sync' || !('__widgetOpacity' in d)) return;
    const n = Number(d.__widgetOpacity);
    const strength = d.__widgetOpacity === null || d.__widgetOpacity === '' || !Number.isFinite(n) ? 80 : Math.min(100, Math.max(60, n));
    document.documentElement.style.setProperty('--widget-bg-strength', `${strength}%`);
  };

  // ---- wiring ----

  app.bindNavigation = function () {
    document.querySelectorAll('.tool-card[data-action]').forEach((card) => {
      card.addEventListener('click', () => {
        const action = card.getAttribute('data-action');
        if (action === 'screenshot') this.startScreenshot();
        else this.navigate(action);
      });
    });
    $('tools-back').addEventListener('click', () => this.navigate('home'));
    $('keepawake-toggle').addEventListener('change', () => this.changeKeepAwake());
    $('keepawake-display').addEventListener('change', () => this.changeKeepAwake());
  };

  app.createControllers = async function () {
    const tools = window.ToolsShare;
    this.shareController = new tools.ShareController({
      invoke,
      listen: hasBridge() ? listen : null,
      onProgress: (p) => this.renderShareProgress(p),
      onState: (s) => this.renderShare(s),
    });
    this.shareController.bindEvents().catch(() => {});
    if (typeof this.createImportController === 'function') await this.createImportController();
  };

  app.relabel = function () {
    this.navigate(this.activeView);
    this.drawExpiryTrigger();
    if (this.shareController && this.shareController.session) this.renderShare(this.shareController.session);
    this.drawKeepAwake();
  };

  app.dispose = function () {
    if (this.disposed) return;
    this.disposed = true;
    this.clearShareTimers();
    if (this.importUnlisten) { try { this.importUnlisten(); } catch (_) { /* gone */ } this.importUnlisten = null; }
    if (this.shareController) this.shareController.dispose();
  };

  app.init = async function () {
    if (window.API && typeof window.API.init === 'function') {
      try { window.API.init(); } catch (_) { /* the service address stays as it was */ }
    }
    if (window.I18n) window.I18n.apply(document);
    window.addEventListener('message', onMessage);
    this.bindNavigation();
    this.bindShare();
    if (typeof this.bindImport === 'function') this.bindImport();
    await this.createControllers();
    this.navigate('home');
    await this.loadKeepAwake();
    window.addEventListener('i18n:changed', () => this.relabel());
    window.addEventListener('beforeunload', () => this.dispose());
  };

  app.started = document.readyState === 'loading'
    ? new Promise((resolve) => document.addEventListener('DOMContentLoaded', () => resolve(app.init())))
    : app.init();
})();
