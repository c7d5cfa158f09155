/* AnniversaryPage: the page of the anniversary window: one floating form
 * with three faces (add, edit, a read-only detail) under a live card
 * preview. It reads the session, follows the service's WebSocket, saves
 * through the service and closes its window when the form closes. */
(() => {
  'use strict';

  const M = () => window.AnnivFormModel;
  const T = () => window.AnnivTemplates;
  const RELOAD_MS = 250, LOOKUP_RETRY_MS = 500, PREVIEW_FIRST_MS = 80, FOCUS_MS = 50;
  const COLORS = ['', 'red', 'orange', 'yellow', 'green', 'cyan', 'blue', 'purple', 'pink'];
  const ADVANCE = [[0, 'anniv.advance.same_day'], [1, 'anniv.advance.1d'], [3, 'anniv.advance.3d'],
    [7, 'anniv.advance.7d'], [14, 'anniv.advance.14d'], [30, 'anniv.advance.30d']];

  const state = {
    records: [], editedId: null, previewId: null, saving: false, formOnly: false,
    limit: null, // {tier, max} once read
    key: null, template: 'pass', color: '', lunar: false, recurrence: 'none', face: null,
    reloadTimer: 0, ws: null,
  };

  const el = (id) => document.getElementById(id);
  const t = (key, vars) => (window.I18n ? window.I18n.t(key, vars) : key);
  const quiet = (p) => { Promise.resolve(p).catch(() => {}); };

  // ---- service ------------------------------------------------------------

  const startSession = () => window.API.adoptHostSession();

  const loadRecords = async () => {
    try {
      const r = await window.API.request('GET', '/api/anniversaries');
      state.records = Array.isArray(r && r.items) ? r.items : [];
    } catch (_) {
      if (window.ZToast) window.ZToast.error(t('anniv.toast.load_failed'));
    }
  };
  const readMembership = async () => {
    try {
      const m = await window.API.request('GET', '/api/me/membership');
      const max = m && m.limits ? m.limits.anniversary_max : undefined;
      state.limit = typeof max === 'number' ? { tier: m.plan_tier, max } : null;
      return m;
    } catch (_) {
      state.limit = null;
      return null;
    }
  };
  const showQuota = (membership) => {
    const q = el('anv-quota');
    const line = membership ? M().quotaLine(membership, state.records.length, t) : null;
    q.hidden = !line || state.face === 'detail';
    q.textContent = line ? line.text : '';
    q.classList.toggle('warn', !!(line && line.warn));
  };

  // Every anniversary event reloads records and quota 250 ms after the last one.
  // Quiet, and not opened again once closed; the address keeps this page's own form.
  const openSocket = () => {
    window.PageSocket.client({
      label: 'anniversary',
      ready: () => !!window.API.token && typeof window.WebSocket === 'function',
      url: () => `${String(window.API.baseURL).replace(/^http/, 'ws')}/ws?token=${encodeURIComponent(window.API.token)}`,
      onSocket: (ws) => { state.ws = ws; },
      onFrame: (m) => {
        if (!m.event.startsWith('anniversary_')) return;
        clearTimeout(state.reloadTimer);
        state.reloadTimer = setTimeout(() => { loadRecords(); readMembership(); }, RELOAD_MS);
      },
    }).connect();
  };

  // ---- the form -------------------------------------------------------------

  const fields = () => ({
    title: el('anv-title').value, date: el('anv-date').value, recurrence: state.recurrence, lunar: state.lunar,
    color: state.color, template: state.template, note: el('anv-note').value,
    remind: el('anv-remind').checked, remindTime: el('anv-time').value, advance: el('anv-advance').value,
  });
  const editedRecord = () => (state.editedId === null ? null : state.records.find((r) => String(r.id) === state.editedId) || null);

  const drawPreview = () => {
    const stage = el('anv-stage');
    if (state.face === 'detail') {
      const rec = state.records.find((r) => String(r.id) === state.previewId);
      stage.innerHTML = rec ? T().render(rec.template || 'pass', T().viewFromCard(rec)) : '';
    } else {
      const f = fields();
      stage.innerHTML = T().render(state.template, T().viewFromForm({ ...f, icon: editedRecord() ? editedRecord().icon : '' }));
    }
    el('anv-dots').querySelectorAll('button').forEach((b) => b.classList.toggle('on', b.dataset.tpl === state.template));
    el('anv-colors').querySelectorAll('button').forEach((b) => b.classList.toggle('on', b.dataset.color === state.color));
  };

  const setSwitches = () => {
    el('anv-calendar').querySelectorAll('button').forEach((b) => b.classList.toggle('on', (b.dataset.lunar === '1') === state.lunar));
    el('anv-recurrence').querySelectorAll('button').forEach((b) => b.classList.toggle('on', b.dataset.rec === state.recurrence));
  };

  const advanceLabel = (days) => {
    const row = ADVANCE.find(([d]) => d === Number(days)) || ADVANCE[0];
    return t(row[1]);
  };
  const drawAdvance = () => {
    const sel = el('anv-advance');
    const current = sel.value || '0';
    sel.innerHTML = ADVANCE.map(([d, key]) => `<option value="${d}">${PageKit.escHtml(t(key))}</option>`).join('');
    sel.value = current;
    el('anv-advance-btn').textContent = advanceLabel(sel.value);
    el('anv-advance-list').innerHTML = ADVANCE.map(([d, key]) =>
      `<button type="button" data-days="${d}">${PageKit.escHtml(t(key))}</button>`).join('');
    drawReminderSummary();
  };
  const drawReminderSummary = () => {
    el('anv-remind-summary').textContent = `${advanceLabel(el('anv-advance').value)} · ${el('anv-time').value || '09:30'}`;
  };
  const setReminder = (on) => {
    el('anv-remind').checked = on;
    el('anv-remind-fields').classList.toggle('off', !on);
    // Faded while the reminder is off: inactive controls, and marked so.
    el('anv-remind-fields').setAttribute('aria-disabled', String(!on));
    if (!on) el('anv-remind-section').open = false;
  };
  const drawCounter = () => {
    el('anv-counter').textContent = `${Array.from(el('anv-note').value).length}/${M().NOTE_MAX}`;
  };

  const fill = (rec) => {
    el('anv-title').value = rec ? String(rec.title || '') : '';
    el('anv-date').value = rec ? String(rec.target_date || '') : '';
    state.lunar = rec ? Number(rec.is_lunar) === 1 : false;
    state.recurrence = rec && rec.recurrence === 'yearly' ? 'yearly' : 'none';
    state.template = rec && T().TEMPLATES.includes(rec.template) ? rec.template : 'pass';
    state.color = rec && COLORS.includes(rec.color) ? rec.color : '';
    el('anv-note').value = rec ? M().cutNote(rec.note || '') : '';
    el('anv-time').value = (rec && rec.remind_time) || '09:30';
    const days = rec ? parseInt(rec.remind_advance_days, 10) : 0;
    drawAdvance();
    el('anv-advance').value = String(ADVANCE.some(([d]) => d === days) ? days : 0);
    el('anv-pinned').value = rec && Number(rec.pinned) === 1 ? '1' : '0';
    setReminder(rec ? Number(rec.remind_on_day) === 1 : true);
    el('anv-note-section').open = !!(rec && rec.note);
    el('anv-remind-section').open = false;
    setSwitches();
    drawAdvance();
    drawCounter();
  };

  const showFace = (face, heading) => {
    state.face = face;
    el('anv-panel').hidden = false;
    // The key goes on the element too: a language change redraws it from there.
    el('anv-heading').setAttribute('data-i18n', heading);
    el('anv-heading').textContent = t(heading);
    const detail = face === 'detail';
    for (const id of ['anv-colors', 'anv-prev', 'anv-next', 'anv-dots', 'anv-form', 'anv-cancel', 'anv-save']) el(id).hidden = detail;
    for (const id of ['anv-detail', 'anv-close', 'anv-edit']) el(id).hidden = !detail;
    if (detail) el('anv-quota').hidden = true;
    drawPreview();
  };

  const openAdd = () => {
    state.editedId = null;
    state.previewId = null;
    state.key = M().makeKey();
    fill(null);
    showFace('add', 'anniv.modal.add');
    setTimeout(() => { try { el('anv-title').focus(); } catch (_) { /* no focus */ } }, FOCUS_MS);
  };
  const openEdit = (rec) => {
    state.editedId = String(rec.id);
    state.previewId = null;
    state.key = null;
    fill(rec);
    showFace('edit', 'anniv.modal.edit');
  };
  const detailGrid = (rec) => {
    const calendar = t(Number(rec.is_lunar) === 1 ? 'anniv.field.lunar' : 'anniv.field.solar');
    const date = (Number(rec.is_lunar) === 1 && rec.lunar_date) || rec.target_date || '—';
    const remind = Number(rec.remind_on_day) === 1
      ? `${advanceLabel(rec.remind_advance_days)} · ${rec.remind_time || '09:30'}` : t('anniv.detail.reminder_off');
    const rows = [
      ['anniv.detail.date', `${calendar} · ${date}`],
      ['anniv.detail.next', rec.next_occurrence || rec.target_date || '—'],
      ['anniv.detail.repeat', t(rec.recurrence === 'yearly' ? 'anniv.recurrence.yearly' : 'anniv.recurrence.none')],
      ['anniv.detail.remind', remind],
      ['anniv.detail.note', rec.note || t('anniv.detail.no_note')],
    ];
    return rows.map(([k, v]) => `<div class="anv-row"><span>${PageKit.escHtml(t(k))}</span><span>${PageKit.escHtml(v)}</span></div>`).join('');
  };
  const openDetail = (rec) => {
    state.previewId = String(rec.id);
    state.editedId = null;
    fill(rec);
    el('anv-detail').innerHTML = detailGrid(rec);
    showFace('detail', 'anniv.detail.title');
  };

  const closeWindow = () => {
    el('anv-panel').hidden = true;
    try { quiet(PageKit.host()?.window?.getCurrentWindow?.()?.close?.()); } catch (_) { /* no window */ }
  };

  // ---- requests (the opener protocol) ------------------------------------------

  const findRecord = async (id) => {
    const look = () => state.records.find((r) => String(r.id) === String(id)) || null;
    if (look()) return look();
    await new Promise((r) => setTimeout(r, LOOKUP_RETRY_MS));
    return look();
  };
  const handleRequest = async (req) => {
    if (!state.formOnly) {
      state.formOnly = true;
      document.body.classList.add('form-only');
      quiet(readMembership().then(showQuota));
    }
    if (req.action === 'add') return openAdd();
    if ((req.action !== 'preview' && req.action !== 'edit') || req.id === null || req.id === undefined) return undefined;
    const rec = await findRecord(req.id);
    // A dropped request leaves a new window on the add form, with its key.
    if (!rec) return state.face ? undefined : openAdd();
    return req.action === 'edit' ? openEdit(rec) : openDetail(rec);
  };

  // ---- save -------------------------------------------------------------------

  const setLock = (on) => {
    state.saving = on;
    const save = el('anv-save');
    save.disabled = on;
    el('anv-cancel').disabled = on;
    save.classList.toggle('saving', on);
    save.textContent = t(on ? 'anniv.toast.saving' : 'anniv.action.save');
  };
  const warnAtSave = (message) => {
    if (window.ZToast) window.ZToast.warn(message, { anchor: el('anv-save') });
  };
  const save = async () => {
    if (state.saving) return;
    const rec = editedRecord();
    const isEdit = state.face === 'edit' && !!rec;
    const body = M().saveBody(fields(), isEdit ? rec : null, state.key);
    // What is missing is said, and its field takes the keys.
    const missing = !body.title ? ['anv-title', 'anniv.toast.title_empty'] : !body.target_date ? ['anv-date', 'anniv.toast.date_empty'] : null;
    if (missing) {
      try { el(missing[0]).focus(); } catch (_) { /* no focus */ }
      return warnAtSave(t(missing[1]));
    }
    setLock(true);
    try {
      if (isEdit) await window.API.request('PUT', `/api/anniversaries/${encodeURIComponent(rec.id)}`, body);
      else await window.API.request('POST', '/api/anniversaries', body);
      quiet(PageKit.emit('anniversary-saved', { isEdit }));
      closeWindow();
    } catch (e) {
      warnAtSave(M().saveError(e && e.message, state.limit, t));
    } finally {
      setLock(false);
    }
  };

  // ---- binding ----------------------------------------------------------------

  const stepTemplate = (delta) => {
    const list = T().TEMPLATES;
    state.template = list[(list.indexOf(state.template) + delta + list.length) % list.length];
    drawPreview();
  };
  const bind = () => {
    const dots = el('anv-dots');
    dots.innerHTML = T().TEMPLATES.map((k) => `<button type="button" data-tpl="${k}"></button>`).join('');
    dots.querySelectorAll('button').forEach((b) => { b.title = t(T().LABEL_KEYS[b.dataset.tpl]); });
    dots.addEventListener('click', (e) => {
      const b = e.target.closest('[data-tpl]');
      if (b) { state.template = b.dataset.tpl; drawPreview(); }
    });
    const colors = el('anv-colors');
    colors.innerHTML = COLORS.map((c) => `<button type="button" data-color="${c}" style="--chip:${T().colors(c)[0]}"></button>`).join('');
    colors.querySelectorAll('button').forEach((b) => { b.title = t(`anniv.color.${b.dataset.color || 'default'}`); });
    colors.addEventListener('click', (e) => {
      const b = e.target.closest('[data-color]');
      if (b) { state.color = b.dataset.color; drawPreview(); }
    });
    el('anv-prev').addEventListener('click', () => stepTemplate(-1));
    el('anv-next').addEventListener('click', () => stepTemplate(1));
    el('anv-calendar').addEventListener('click', (e) => {
      const b = e.target.closest('[data-lunar]');
      if (b) { state.lunar = b.dataset.lunar === '1'; setSwitches(); drawPreview(); }
    });
    el('anv-recurrence').addEventListener('click', (e) => {
      const b = e.target.closest('[data-rec]');
      if (b) { state.recurrence = b.dataset.rec; setSwitches(); drawPreview(); }
    });
    for (const id of ['anv-title', 'anv-date', 'anv-note']) {
      el(id).addEventListener('input', () => { if (id === 'anv-note') { el(id).value = M().cutNote(el(id).value); drawCounter(); } drawPreview(); });
      el(id).addEventListener('change', drawPreview);
    }
    el('anv-remind').addEventListener('change', () => setReminder(el('anv-remind').checked));
    el('anv-remind-section').addEventListener('toggle', () => {
      if (el('anv-remind-section').open && !el('anv-remind').checked) el('anv-remind-section').open = false;
    });
    const openPicker = () => {
      if (!window.WheelTimePicker) return;
      window.WheelTimePicker.open({
        title: t('anniv.field.remind_time'), value: el('anv-time').value,
        onConfirm: (v) => { if (v) el('anv-time').value = v; drawReminderSummary(); drawPreview(); },
      });
    };
    el('anv-time').addEventListener('click', openPicker);
    el('anv-time').addEventListener('focus', openPicker);
    el('anv-time').addEventListener('keydown', (e) => { if (e.key === 'Enter' || e.key === ' ') { e.preventDefault(); openPicker(); } });
    el('anv-advance-btn').addEventListener('click', () => { el('anv-advance-list').hidden = !el('anv-advance-list').hidden; });
    el('anv-advance-list').addEventListener('click', (e) => {
      const b = e.target.closest('[data-days]');
      if (!b) return;
      el('anv-advance').value = b.dataset.days;
      el('anv-advance-list').hidden = true;
      el('anv-advance-btn').textContent = advanceLabel(b.dataset.days);
      drawReminderSummary();
    });
    document.addEventListener('click', (e) => {
      if (!e.target.closest('#anv-advance-btn, #anv-advance-list')) el('anv-advance-list').hidden = true;
    });
    document.addEventListener('keydown', (e) => {
      if (e.key !== 'Escape') return;
      if (!el('anv-advance-list').hidden) { el('anv-advance-list').hidden = true; return; }
      if (state.face) closeWindow();
    });
    el('anv-save').addEventListener('click', save);
    el('anv-cancel').addEventListener('click', closeWindow);
    el('anv-close').addEventListener('click', closeWindow);
    el('anv-edit').addEventListener('click', () => {
      const rec = state.records.find((r) => String(r.id) === state.previewId);
      if (rec) openEdit(rec);
    });
    el('anv-form').addEventListener('submit', (e) => e.preventDefault());
    window.addEventListener('i18n:changed', () => {
      drawAdvance();
      if (state.face === 'detail') {
        const rec = state.records.find((r) => String(r.id) === state.previewId);
        if (rec) el('anv-detail').innerHTML = detailGrid(rec);
      }
      drawPreview();
      quiet(readMembership());
    });
  };

  const start = async () => {
    document.body.classList.add(`theme-${PageKit.storage.get('theme') || 'dark'}`);
    bind();
    T().injectStyle();
    await startSession();
    await Promise.all([loadRecords(), readMembership()]);
    openSocket();
    const raw = PageKit.storage.get('anniv_pending_action');
    PageKit.storage.remove('anniv_pending_action');
    PageKit.listen('anniv-pending-action', (e) => {
      const p = PageKit.payloadOf(e) || {};
      handleRequest({ action: String(p.action || ''), id: p.id === undefined || p.id === null ? null : String(p.id) });
    });
    await handleRequest(M().pendingRequest(raw, Date.now()));
    setTimeout(drawPreview, PREVIEW_FIRST_MS);
  };

  PageKit.onReady(() => { start(); });

  window.AnniversaryPage = { state, save, handleRequest, fields, openAdd };
})();
