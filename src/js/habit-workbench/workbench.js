/* HabitWorkbench: the page of the habit workbench window. In normal mode a
 * timeline of today's habits with their check-in state; in check-in mode
 * only one habit's check-in card, the window fitted to it. */
(() => {
  'use strict';

  const FOCUS_RELEASE_MS = 150;
  const state = {
    habits: [],
    miniLogsCache: {},
    logs: [],
    selectedHabitId: null,
    directCheckin: false,
    readOnlyCheckin: false,
    occurrenceDate: null,
    loadError: null,
  };

  const el = (id) => document.getElementById(id);
  const esc = (v) => PageKit.escHtml(v == null ? '' : String(v));
  const t = (key, vars) => (window.I18n ? window.I18n.t(key, vars) : key);
  const send = (cmd, args = {}) => { Promise.resolve(PageKit.invoke(cmd, args)).catch(() => {}); };
  const toast = (message) => { if (window.ZToast) window.ZToast.show(String(message)); };
  const checkinMode = () => state.directCheckin || state.readOnlyCheckin;
  const T = () => window.HabitToday;

  // ---- session and loading --------------------------------------------------

  const startSession = () => window.API.adoptHostSession();

  const load = async () => {
    const now = new Date();
    const from = T().ymd(new Date(now.getFullYear(), now.getMonth(), now.getDate() - 6));
    const to = T().ymd(now);
    try {
      const r = await window.API.request('GET', '/api/habits');
      state.habits = Array.isArray(r) ? r : Array.isArray(r && r.items) ? r.items : [];
      state.loadError = null;
    } catch (e) {
      state.loadError = window.PageKit.errorText(e) || String(e);
      if (checkinMode()) toast(state.loadError);
    }
    try {
      const r = await window.API.request('GET', `/api/habits/logs?from=${from}&to=${to}`);
      state.logs = Array.isArray(r) ? r : Array.isArray(r && r.items) ? r.items : [];
    } catch (_) {
      state.logs = [];
    }
    state.miniLogsCache = T().levels(state.habits, state.logs);
    if (!checkinMode()) render();
  };

  // ---- normal mode: header and timeline -------------------------------------

  const renderHero = () => {
    const now = new Date();
    const head = T().header(state.habits, now);
    const week = T().weekMeter(state.habits, state.logs, now);
    const line = head.state === 'rest' ? t('habit.sec_rest')
      : head.state === 'pending' ? t('habit.hero_pending', { n: head.pending }) : t('habit.today_all_done');
    let monthDay = '', weekday = '';
    try {
      const lang = window.I18n ? window.I18n.get() : 'zh-CN';
      monthDay = now.toLocaleDateString(lang, { month: 'short', day: 'numeric' });
      weekday = now.toLocaleDateString(lang, { weekday: 'short' });
    } catch (_) { /* plain numbers */ }
    el('hw-hero').innerHTML = `<div class="hw-day"><span class="hw-today">${esc(t('habit.today'))}</span>`
      + `<span class="hw-daynum">${now.getDate()}</span><span class="hw-date">${esc(monthDay)} ${esc(weekday)}</span></div>`
      + `<div class="hw-count">${head.shown[0]}/${head.shown[1]} <span>${esc(t('habit.hero_progress', { pct: head.pct }))}</span></div>`
      + `<div class="hw-state">${esc(line)}</div>`
      + `<div class="hw-week"><div class="hw-bar"><i style="width:${week.pct}%"></i></div>`
      + `<span>${esc(t('habit.hero_week', { pct: week.pct, done: week.done, required: week.required }))}</span></div>`;
  };

  const statusOf = (c) => (c.done ? 'habit.status_done' : c.rest ? 'habit.status_rest' : c.blocked ? 'habit.status_wait' : 'habit.status_pending');

  const itemHtml = (h, now) => {
    const c = T().classify(h, now);
    const time = T().primaryTime(h);
    const id = esc(h.id);
    const disabled = c.done || c.rest;
    const label = c.done ? t('habit.status_done') : c.rest ? t('habit.status_rest') : t('habit.checkin');
    const progress = T().progressText(h, t, now);
    const hint = c.blocked ? `<div class="hw-item-hint">${esc(h.checkin_window_hint || t('habit.window_closed'))}</div>` : '';
    const chips = h.checkin_mode === 'accumulate' && !c.done && !c.rest
      ? `<div class="hw-chips">${T().chips(h).map((ch) => `<button type="button" class="hw-qchip${ch.primary ? ' primary' : ''}" `
        + `data-chip="${id}" data-amount="${ch.amount}">${esc(ch.finish ? `+${ch.amount} ${t('habit.chip_finish')}` : `+${ch.amount} ${h.target_unit || ''}`)}</button>`).join('')}</div>`
      : '';
    return `<div class="hw-item${c.done ? ' done' : ''}${c.rest ? ' rest' : ''}" data-id="${id}">`
      + `<div class="hw-time">${esc(time ? time.text : t('habit.all_day'))}</div>`
      + `<div class="hw-item-main"><div class="hw-item-top"><span class="hw-icon">${esc(h.icon || '✨')}</span>`
      + `<span class="hw-item-title" data-detail="1">${esc(h.title)}</span>`
      + `<span class="hw-pill">${esc(t(statusOf(c)))}</span></div>`
      + `<div class="hw-item-sched" data-detail="1">${esc(window.HabitScheduleFormat.label(h, t))}</div>`
      + (progress ? `<div class="hw-item-progress">${esc(progress)}</div>` : '')
      + hint + chips + `</div>`
      + `<button type="button" class="hw-checkin" data-checkin="${id}"${disabled ? ' disabled' : ''}>${esc(label)}</button></div>`;
  };

  const render = () => {
    renderHero();
    const list = el('hw-list');
    if (state.loadError) {
      list.innerHTML = `<div class="hw-error">${esc(state.loadError)}</div>`;
      return;
    }
    if (!state.habits.length) {
      list.innerHTML = `<div class="hw-guide"><div class="hw-guide-title">${esc(t('habit.guide_title'))}</div>`
        + `<div class="hw-guide-step">${esc(t('habit.guide_1'))}</div></div>`;
      return;
    }
    const now = new Date();
    list.innerHTML = T().ordered(state.habits, now).map((h) => itemHtml(h, now)).join('')
      + `<div class="hw-footer">${esc(t('habit.footer_hint'))}</div>`;
  };

  // ---- check-ins --------------------------------------------------------------

  const habitById = (id) => state.habits.find((h) => String(h.id) === String(id)) || null;

  // A done habit is ignored, a resting one or one outside its window says why.
  const guard = (h) => {
    const c = T().classify(h);
    if (c.done) return false;
    if (c.rest) {
      toast(t('habit.sec_rest'));
      return false;
    }
    if (c.blocked) {
      toast(h.checkin_window_hint || t('habit.window_closed'));
      return false;
    }
    return true;
  };

  const afterCheckin = (habitId) => {
    Promise.resolve(PageKit.emit('habit-state-changed', { habitId: String(habitId), source: 'habit-workbench' })).catch(() => {});
  };

  const postCheckin = (habitId, body) => window.API.request('POST', `/api/habits/${encodeURIComponent(habitId)}/checkin`, body);

  const chip = async (habitId, amount) => {
    const h = habitById(habitId);
    if (!h || !guard(h)) return;
    try {
      await postCheckin(habitId, { count_value: amount });
      toast(`+${amount} ${h.target_unit || ''}`.trim());
      afterCheckin(habitId);
      await load();
    } catch (e) {
      toast(window.PageKit.errorText(e) || String(e));
    }
  };

  const closeCard = () => {
    window.HabitCheckinCard.close();
    send(checkinMode() ? 'close_habit_workbench' : 'deactivate_habit_workbench');
  };

  const saveCard = async (habitId, body) => {
    try {
      await postCheckin(habitId, body);
    } catch (e) {
      toast(window.PageKit.errorText(e) || String(e));
      return;
    }
    toast(t('habit.checked_in'));
    afterCheckin(habitId);
    closeCard();
    if (!checkinMode()) await load();
  };

  // After two frames the card is laid out: fit the window to it.
  const fitWindow = () => {
    window.requestAnimationFrame(() => window.requestAnimationFrame(() => {
      const head = el('hw-card-head'), body = el('hw-card-body'), foot = el('hw-card-foot');
      if (!head || !body || !foot) return;
      const height = head.offsetHeight + Math.max(body.scrollHeight, body.getBoundingClientRect().height) + foot.offsetHeight + 2;
      send('resize_habit_workbench_for_checkin', { height });
    }));
  };

  const openCheckinModal = async (habitId) => {
    const h = habitById(habitId);
    if (!h) return;
    state.selectedHabitId = String(habitId);
    let log = null;
    if (state.readOnlyCheckin && state.occurrenceDate) {
      const d = encodeURIComponent(state.occurrenceDate);
      try {
        const r = await window.API.request('GET', `/api/habits/${encodeURIComponent(habitId)}/logs?from=${d}&to=${d}`);
        log = Array.isArray(r && r.items) && r.items.length ? r.items[0] : null;
      } catch (e) {
        toast(window.PageKit.errorText(e) || String(e));
      }
    } else if (!guard(h)) {
      return;
    }
    window.HabitCheckinCard.open({
      habit: h, readOnly: state.readOnlyCheckin, date: state.occurrenceDate, log,
      onSave: saveCard, onClose: closeCard, toast,
    });
    if (checkinMode()) fitWindow();
  };

  // ---- navigation -------------------------------------------------------------

  const pick = (p, snake, camel) => (p[snake] !== undefined ? p[snake] : p[camel]);
  const navigate = async (payload) => {
    const p = payload && typeof payload === 'object' ? payload : {};
    const habitId = pick(p, 'habit_id', 'habitId');
    state.directCheckin = !!pick(p, 'direct_checkin', 'directCheckin');
    state.readOnlyCheckin = !!pick(p, 'read_only_checkin', 'readOnlyCheckin');
    state.occurrenceDate = pick(p, 'occurrence_date', 'occurrenceDate') || null;
    document.documentElement.toggleAttribute('data-direct-checkin', checkinMode());
    if (habitId === null || habitId === undefined || habitId === '') window.HabitCheckinCard.close();
    await load();
    if (habitId !== null && habitId !== undefined && habitId !== '') await openCheckinModal(String(habitId));
  };

  // ---- focus: the window takes keys only while a field has them ---------------

  let releaseTimer = 0;
  const isField = (node) => !!node && (node.tagName === 'INPUT' || node.tagName === 'TEXTAREA' || node.isContentEditable);
  const bindFocus = () => {
    document.addEventListener('focusin', (e) => {
      if (!isField(e.target)) return;
      clearTimeout(releaseTimer);
      send('activate_habit_workbench_for_input');
    });
    document.addEventListener('focusout', (e) => {
      if (!isField(e.target)) return;
      clearTimeout(releaseTimer);
      releaseTimer = setTimeout(() => {
        if (!isField(document.activeElement)) send('deactivate_habit_workbench');
      }, FOCUS_RELEASE_MS);
    });
  };

  const onListClick = (e) => {
    const target = e.target;
    const checkin = target.closest('[data-checkin]');
    if (checkin) return openCheckinModal(checkin.dataset.checkin);
    const c = target.closest('[data-chip]');
    if (c) return chip(c.dataset.chip, Number(c.dataset.amount));
    if (target.closest('[data-detail]')) toast(t('habit.detail_on_phone'));
    return undefined;
  };

  const start = async () => {
    let q;
    try { q = new URLSearchParams(window.location.search); } catch (_) { q = new URLSearchParams(''); }
    const mode = q.get('mode');
    state.directCheckin = mode === 'checkin';
    state.readOnlyCheckin = mode === 'checkin-readonly';
    state.occurrenceDate = q.get('date') || null;
    bindFocus();
    window.HabitCheckinCard.bind();
    el('hw-close').addEventListener('click', () => send('close_habit_workbench'));
    el('hw-list').addEventListener('click', onListClick);
    window.addEventListener('i18n:changed', () => { if (!checkinMode()) render(); });
    PageKit.listen('habit-workbench-navigate', (e) => navigate(PageKit.payloadOf(e)));
    await startSession();
    await load();
    const habit = q.get('habit');
    if (habit) await openCheckinModal(habit);
  };

  PageKit.onReady(() => { start(); });

  window.HabitWorkbench = { state, load, render, navigate, openCheckinModal, guard, chip, saveCard };
})();
