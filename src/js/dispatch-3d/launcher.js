/* The 3D workbench's launcher: a card with an indeterminate bar that follows
 * the hidden workbench's loading stages once the native side relays them. */
(() => {
  'use strict';
  const kit = window.PageKit;
  const t = (key, vars) => window.I18n.t(key, vars);
  const $ = (id) => document.getElementById(id);

  let detailKey = 'team.3d.launch.detail';
  let detailVars = null;
  let failed = false;
  let shown = -1;

  const showDetail = () => {
    $('d3l-detail').removeAttribute('data-i18n');
    $('d3l-detail').textContent = t(detailKey, detailVars || undefined);
  };

  const onProgress = (payload) => {
    if (failed || !payload || typeof payload !== 'object') return;
    let value = parseInt(payload.percent, 10);
    if (Number.isNaN(value)) value = 0;
    value = Math.min(100, Math.max(0, value));
    // Reports are relayed from worker threads and can arrive out of order: a
    // late lower one is stale, and the bar never moves back.
    if (value < shown) return;
    shown = value;
    const bar = $('d3l-bar');
    bar.classList.remove('indeterminate');
    bar.setAttribute('aria-valuenow', String(value));
    $('d3l-fill').style.width = `${value}%`;
    const pct = $('d3l-percent');
    pct.removeAttribute('data-i18n');
    pct.textContent = `${value}%`;
    const stage = typeof payload.stage === 'string' ? payload.stage : '';
    // A stage is a text key; one without a text keeps the current detail.
    if (stage && window.I18n.has(stage)) {
      detailKey = stage;
      detailVars = payload.vars && typeof payload.vars === 'object' ? payload.vars : null;
      showDetail();
    }
  };

  const fail = (err) => {
    failed = true;
    const bar = $('d3l-bar');
    bar.classList.remove('indeterminate');
    bar.classList.add('stopped');
    $('d3l-spinner').classList.add('stopped');
    const pct = $('d3l-percent');
    pct.removeAttribute('data-i18n');
    pct.textContent = '';
    const msg = err && typeof err === 'object' && err.message ? err.message : String(err);
    detailKey = 'team.3d.launch.failed';
    detailVars = { msg };
    showDetail();
  };

  const frame = () => new Promise((resolve) => window.requestAnimationFrame(() => resolve()));

  const start = async () => {
    try {
      if (kit.hasBridge()) await kit.listen('dispatch-3d-progress', (e) => onProgress(kit.payloadOf(e)));
    } catch (_) { /* no event API: go on */ }
    await frame();
    await frame();
    try {
      if (!kit.hasBridge()) throw new Error(t('team.3d.error.no_bridge'));
      const q = new URLSearchParams(window.location.search);
      const context = JSON.parse(q.get('ctx') || '{}');
      await kit.invoke('prepare_dispatch_3d_workbench', { context });
    } catch (err) {
      fail(err);
    }
  };

  window.addEventListener('i18n:changed', () => { if (detailKey !== 'team.3d.launch.detail' || failed) showDetail(); });
  window.Dispatch3dLauncher = { start, onProgress };
  kit.onReady(() => { start(); });
})();
