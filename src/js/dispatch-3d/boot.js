/* The workbench's boot: progress reports to the launcher while the page loads,
 * a watchdog for a load that stopped moving, the reveal some time after the
 * first frame, and the error view with its two ways out. The first of the
 * page's own scripts. */
(() => {
  'use strict';
  const kit = window.PageKit;
  const t = (key, vars) => window.I18n.t(key, vars);
  const $ = (id) => document.getElementById(id);
  // The watchdog fires after 12 s of the page's own time without progress.
  // It counts only while the page runs: a busy machine or a scene blocking
  // the page to draw is still loading; a load waiting for what never comes
  // is stuck. A beat counts at least its period and at most BEAT_MAX_MS,
  // however late it comes.
  const QUIET_MS = 12000;
  const BEAT_MS = 500;
  const BEAT_MAX_MS = 1000;

  const startedAt = Date.now();
  let progress = 8;
  let settled = false;
  let failed = false;
  let revealing = false;
  const stages = [];

  const readContext = () => {
    const own = window.__DISPATCH_3D_CTX__;
    if (own && typeof own === 'object') return own;
    try {
      const s = window.sessionStorage.getItem('__DISPATCH_3D_CTX__');
      if (s) return JSON.parse(s);
    } catch (_) { /* not stored */ }
    try {
      const q = new URLSearchParams(window.location.search).get('ctx');
      if (q) return JSON.parse(q);
    } catch (_) { /* not in the address */ }
    return {};
  };
  const ctx = readContext();

  const showProgress = (key, fallback, vars) => {
    const text = $('d3-loading-text');
    if (text) text.textContent = window.I18n.has(key) ? t(key, vars || undefined) : (fallback || '');
    const pct = $('d3-loading-percent');
    if (pct) pct.textContent = `${progress}%`;
    const fill = $('d3-loading-fill');
    if (fill) fill.style.width = `${progress}%`;
  };

  // Lets the loading text paint: two animation frames, 80 ms at most.
  const paint = () => new Promise((resolve) => {
    let done = false;
    const end = () => { if (!done) { done = true; resolve(); } };
    setTimeout(end, 80);
    try { window.requestAnimationFrame(() => window.requestAnimationFrame(end)); } catch (_) { end(); }
  });

  const stage = (percent, key, fallback, vars) => {
    if (settled) return Promise.resolve();
    alive();
    progress = Math.max(progress, Math.min(100, Math.round(percent)));
    stages.push({ percent: progress, key, at: Date.now() - startedAt });
    showProgress(key, fallback, vars);
    kit.invoke('report_dispatch_3d_progress', { percent: progress, stage: key, vars: vars || null }).catch(() => {});
    return paint();
  };

  const reveal = () => kit.invoke('show_dispatch_3d_workbench_loading');

  let watchdog = null;
  let quietMs = 0;
  let lastBeat = 0;
  // Any sign of progress, from a stage or from the scene while it builds.
  const alive = () => { quietMs = 0; lastBeat = Date.now(); };
  const stopWatch = () => { clearInterval(watchdog); watchdog = null; };
  const watch = () => {
    lastBeat = Date.now();
    watchdog = setInterval(() => {
      const now = Date.now();
      quietMs += Math.min(BEAT_MAX_MS, Math.max(BEAT_MS, now - lastBeat));
      lastBeat = now;
      // Once the first frame is in, the reveal settles the page either way.
      if (!revealing && quietMs >= QUIET_MS) fail();
    }, BEAT_MS);
  };

  const fail = (detail) => {
    if (failed) return;
    failed = true;
    settled = true;
    stopWatch();
    $('d3-loading').hidden = true;
    const view = $('d3-error');
    view.hidden = false;
    if (detail) {
      $('d3-error-detail').removeAttribute('data-i18n');
      $('d3-error-detail').textContent = String(detail);
    }
    document.body.removeAttribute('aria-busy');
    reveal().catch((e) => console.warn('[dispatch-3d] reveal after failure failed:', e && e.message ? e.message : e));
  };

  const firstFrame = () => {
    if (settled || revealing) return;
    revealing = true;
    stage(100, 'team.3d.loading.complete');
    const wait = Math.max(180, 420 - (Date.now() - startedAt));
    setTimeout(() => {
      if (failed) return;
      reveal().then(() => {
        settled = true;
        stopWatch();
        document.body.removeAttribute('aria-busy');
        document.body.classList.add('d3-ready');
        $('d3-loading').hidden = true;
      }, (e) => fail(window.PageKit.errorText(e) || String(e)));
    }, wait);
  };

  const openClassic = async () => {
    const note = $('d3-error-detail');
    note.removeAttribute('data-i18n');
    if (!ctx.teamId) {
      note.textContent = t('team.3d.error.no_team');
      return;
    }
    try {
      await kit.invoke('open_dispatch_window', {
        teamId: String(ctx.teamId), teamName: ctx.teamName ? String(ctx.teamName) : t('team.3d.default_team'),
        theme: ctx.theme ? String(ctx.theme) : '',
      });
    } catch (_) {
      note.textContent = t('team.3d.error.fallback_failed');
    }
  };

  const start = () => {
    document.body.setAttribute('aria-busy', 'true');
    showProgress('team.3d.loading.boot');
    watch();
    $('d3-retry').addEventListener('click', () => window.location.reload());
    $('d3-classic').addEventListener('click', openClassic);
  };

  window.Dispatch3dBoot = {
    ctx, stage, alive, firstFrame, fail, openClassic,
    elapsed: () => Date.now() - startedAt,
    get progress() { return progress; },
    get settled() { return settled; },
    get failed() { return failed; },
    stages,
  };
  kit.onReady(start);
})();
