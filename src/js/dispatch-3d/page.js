/* Dispatch3dPage: the workbench's controller. Loads the session and the team,
 * builds the model and the scene, and keeps selection, panels, search, the
 * camera's moves, theme and opacity in step. */
(() => {
  'use strict';
  const kit = window.PageKit;
  const R = window.Dispatch3dRules;
  const P = window.Dispatch3dPanel;
  const boot = window.Dispatch3dBoot;
  const t = (key, vars) => window.I18n.t(key, vars);
  const $ = (id) => document.getElementById(id);
  const SNAPSHOT_KEY = '__dispatch_3d_member_snapshot_v1';
  const OPACITY_KEY = 'desktop_widget_opacity_v1';
  const HOVER_OPEN_MS = 160;
  const HOVER_CLOSE_MS = 120;

  const fresh = () => ({
    ctx: boot.ctx, teamId: String(boot.ctx.teamId || ''), teamName: String(boot.ctx.teamName || ''),
    employees: [], rows: [], selection: [], primary: null, panelOpen: false, panelMode: 'member', tab: 'chat',
    taskPage: 1, teamPage: 1, teamFilter: 'all', search: '', prevMode: null, chats: new Map(), draft: null,
    ownerView: false, opacity: 80, opacitySeq: -Infinity,
  });
  const S = fresh();
  let scene = null;

  class PageError extends Error {}

  // ---- session and data ----------------------------------------------------------

  const api = () => {
    if (!window.API || !S.teamId) throw new PageError(t('team.3d.error.api_unavailable'));
    return window.API;
  };

  // The workbench has storage of its own: the session comes from the program
  // and stays in the module (never written to this context's storage).
  const startSession = async () => {
    const c = await kit.invoke('get_credentials');
    if (!Array.isArray(c)) throw new Error(t('team.3d.error.invalid_credentials'));
    const [token, server] = c;
    const a = api();
    if (typeof server === 'string' && server) a.baseURL = a.normalizeLocalhost(server);
    if (typeof token === 'string') a.token = token || null;
  };

  const items = (r) => (Array.isArray(r) ? r : Array.isArray(r?.items) ? r.items : []);
  const teamPath = () => `/api/teams/${encodeURIComponent(S.teamId)}`;

  const readSnapshot = () => {
    try { return JSON.parse(kit.storage.get(SNAPSHOT_KEY) || 'null'); } catch (_) { return null; }
  };

  const loadTeam = async () => {
    const [members, tasks] = await Promise.all([
      api().request('GET', `${teamPath()}/members`),
      api().request('GET', `${teamPath()}/tasks?since_days=0&offset=0&limit=200`),
    ]);
    let list = items(members);
    if (!list.length) {
      const snap = R.usableSnapshot(readSnapshot(), S.teamId, Date.now());
      if (snap) list = snap.members;
    }
    if (!list.some((m) => m && !R.isOwner(m))) throw new PageError(t('team.3d.error.no_assignable_member'));
    const rows = R.normalizeTasks(items(tasks), new Date(Date.now()));
    S.employees = R.buildEmployees(list, rows);
    S.rows = R.teamRows(rows, S.employees);
  };

  const openTeamCount = () => S.rows.filter((r) => !R.isCompleted(r)).length;

  // ---- panels and selection ---------------------------------------------------

  const handlers = {
    tab: (tab) => { S.tab = tab; render(); },
    taskPage: (p) => { S.taskPage = p; render(); },
    teamPage: (p) => { S.teamPage = p; render(); },
    filter: (f) => { S.teamFilter = f; S.teamPage = 1; render(); },
    clearMulti: () => { S.selection = [S.primary]; syncDraftAssignees(); render(); },
    remove: (index) => {
      S.selection = S.selection.filter((i) => i !== index);
      if (!S.selection.length) { closePanel(); return; }
      if (S.primary === index) S.primary = S.selection[S.selection.length - 1];
      syncDraftAssignees();
      render();
    },
    collapse: () => closePanel(),
    dragHandle: P.dragHandle,
    form: () => window.Dispatch3dFlow?.form(),
    confirmCard: () => window.Dispatch3dFlow?.confirmCard(),
  };

  const syncDraftAssignees = () => window.Dispatch3dFlow?.keepAssignees(S.selection.map((i) => S.employees[i]));

  const render = () => {
    P.render(S, handlers);
    scene?.setSelection(S.selection, S.primary, S.panelOpen && S.panelMode === 'member');
  };

  const closePanel = () => {
    S.panelOpen = false;
    render();
  };

  const pick = (index, multi) => {
    if (!S.employees[index]) return;
    suppressed = S.employees[index].id;
    P.hidePreview();
    if (multi) {
      S.selection = S.selection.includes(index) ? S.selection.filter((i) => i !== index) : [...S.selection, index];
      if (!S.selection.length) S.selection = [index];
    } else {
      S.selection = [index];
    }
    S.primary = S.selection.includes(index) ? index : S.selection[S.selection.length - 1];
    S.panelOpen = true;
    S.panelMode = 'member';
    S.tab = 'chat';
    S.taskPage = 1;
    S.ownerView = false;
    scene?.setAutoRotate(false);
    syncDraftAssignees();
    render();
  };

  const openTeamPanel = () => {
    S.panelOpen = true;
    S.panelMode = 'team';
    S.teamPage = 1;
    render();
  };

  const ownerView = (withToast) => {
    S.ownerView = true;
    scene?.toOwner();
    openTeamPanel();
    if (withToast) P.toast(t('team.3d.toast.owner_view', { name: t('team.3d.office') }));
  };

  const overview = (seconds, withToast) => {
    S.ownerView = false;
    scene?.toOverview(seconds);
    if (withToast) P.toast(t('team.3d.toast.overview'));
  };

  const onSearch = (value) => {
    const had = S.search;
    S.search = String(value || '');
    const q = S.search.trim();
    if (q && !had.trim()) {
      S.prevMode = S.panelOpen ? { mode: S.panelMode, tab: S.tab } : null;
      S.panelOpen = true;
      S.panelMode = 'team';
      S.teamPage = 1;
    } else if (!q && had.trim()) {
      const prev = S.prevMode;
      S.prevMode = null;
      if (prev && prev.mode === 'member' && S.primary !== null) {
        S.panelMode = 'member';
        S.tab = prev.tab;
      }
    }
    render();
  };

  // ---- hover preview ----------------------------------------------------------------

  let hoverIndex = null;
  let openTimer = null;
  let closeTimer = null;
  let suppressed = null;
  let overPopover = false;

  const onHover = (index) => {
    clearTimeout(openTimer);
    const e = index === null ? null : S.employees[index];
    if (!e) {
      suppressed = null;
      hoverIndex = null;
      clearTimeout(closeTimer);
      closeTimer = setTimeout(() => { if (!overPopover) P.hidePreview(); }, HOVER_CLOSE_MS);
      return;
    }
    clearTimeout(closeTimer);
    hoverIndex = index;
    if (suppressed === e.id) return;
    openTimer = setTimeout(() => {
      P.preview(S, e, () => { P.hidePreview(); pick(index, false); S.tab = 'tasks'; render(); });
      P.placePreview(scene?.screenPoint(index));
    }, HOVER_OPEN_MS);
  };

  // ---- theme and opacity ---------------------------------------------------------------

  const applyOpacity = (value, seq) => {
    const s = Number(seq);
    if (Number.isFinite(s)) {
      if (s < S.opacitySeq) return;
      S.opacitySeq = s;
    }
    const v = R.clampOpacity(value);
    S.opacity = v;
    kit.storage.set(OPACITY_KEY, String(v));
    const style = document.documentElement.style;
    for (const [k, val] of Object.entries(R.opacityVars(v))) style.setProperty(k, val);
    scene?.applyTheme(v);
  };

  const listenHost = () => {
    kit.listen('widget-opacity-changed', (e) => {
      const p = kit.payloadOf(e);
      if (p && typeof p === 'object') applyOpacity(p.value, p.seq);
      else applyOpacity(p, undefined);
    });
    kit.listen('theme-changed', () => setTimeout(() => scene?.applyTheme(S.opacity), 0));
    window.addEventListener('storage', (e) => {
      if (e.key === OPACITY_KEY) applyOpacity(e.newValue, undefined);
      if (e.key === 'theme') setTimeout(() => scene?.applyTheme(S.opacity), 0);
    });
  };

  // ---- scene -------------------------------------------------------------------------

  // The scene's module loads beside the page's data; one that never comes is
  // the boot watchdog's to report.
  const sceneModule = () => new Promise((resolve) => {
    if (window.Dispatch3dScene) return resolve(window.Dispatch3dScene);
    window.addEventListener('dispatch3d:scene-ready', () => { boot.alive(); resolve(window.Dispatch3dScene); }, { once: true });
  });

  const buildScene = async (Scene) => {
    const tier = R.tierFor(S.employees.length);
    scene = Scene.create($('d3-stage'), {
      onPick: pick,
      onOwner: () => ownerView(false),
      onEmpty: () => P.hidePreview(),
      onHover,
      overPanels: P.overPanels,
      onFrame: () => { if (hoverIndex !== null && !$('d3-popover').hidden) P.placePreview(scene.screenPoint(hoverIndex)); },
    });
    scene.init(tier);
    boot.alive();
    scene.applyTheme(S.opacity);
    await boot.stage(78, 'team.3d.loading.layout', '', { count: S.employees.length });
    scene.build({ employees: S.employees, teamOpen: openTeamCount() });
    boot.alive();
    // The first member is the selection, without the panel and without a move.
    S.selection = [0];
    S.primary = 0;
    render();
    window.__dispatch3dStats = {
      tier: tier.name,
      get frames() { return scene?.frames || 0; },
      get fps() { return scene ? scene.fpsSamples.slice() : []; },
      firstFrameMs: null,
    };
    await boot.stage(92, 'team.3d.loading.first_frame');
    const drawing = boot.elapsed();
    scene.start(() => {
      window.__dispatch3dStats.firstFrameMs = boot.elapsed();
      // What the first frame itself took: its shaders, textures and draws.
      window.__dispatch3dStats.firstRenderMs = boot.elapsed() - drawing;
      boot.firstFrame();
    });
  };

  const run = async () => {
    $('d3-team').textContent = S.teamName || t('team.3d.default_team');
    applyOpacity(kit.storage.get(OPACITY_KEY) ?? S.ctx.widgetOpacity, undefined);
    listenHost();
    try {
      await boot.stage(18, 'team.3d.loading.credentials');
      await startSession();
      await loadTeam();
      await boot.stage(42, 'team.3d.loading.data');
      window.Dispatch3dFlow?.start(S, { render, scene: () => scene, openTeamCount });
      const Scene = await sceneModule();
      await boot.stage(60, 'team.3d.loading.renderer');
      await buildScene(Scene);
    } catch (err) {
      console.warn('[dispatch-3d] load failed:', err && err.message ? err.message : err);
      boot.fail(err instanceof PageError ? err.message : t('team.3d.error.load_failed'));
    }
  };

  const bindPage = () => {
    $('d3-search').addEventListener('input', (e) => onSearch(e.target.value));
    $('d3-overview').addEventListener('click', () => overview(R.MOVES.overview, true));
    $('d3-owner').addEventListener('click', () => ownerView(true));
    $('d3-popover').addEventListener('pointerenter', () => { overPopover = true; clearTimeout(closeTimer); });
    $('d3-popover').addEventListener('pointerleave', () => {
      overPopover = false;
      closeTimer = setTimeout(() => { if (hoverIndex === null) P.hidePreview(); }, HOVER_CLOSE_MS);
    });
    document.addEventListener('keydown', (e) => {
      if (e.key !== 'Escape') return;
      P.hidePreview();
      S.panelOpen = false;
      render();
      overview(R.MOVES.escape, false);
    });
    window.addEventListener('i18n:changed', () => { render(); scene?.applyTheme(S.opacity); });
    const dispose = () => { scene?.dispose(); scene = null; };
    window.addEventListener('pagehide', dispose);
    window.addEventListener('beforeunload', dispose);
  };

  window.Dispatch3dPage = {
    state: S, run, pick, onSearch, ownerView, overview, applyOpacity, render, openTeamPanel,
    get scene() { return scene; },
  };
  kit.onReady(() => { bindPage(); run(); });
})();
