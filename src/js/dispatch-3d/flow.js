/* Dispatch3dFlow: the dispatch form and its flow. The owner's text goes to the
 * assistant for a preview, a missing time is completed on the card, then the
 * confirmation creates the task, which flies to the assignees' desks. */
(() => {
  'use strict';
  const kit = window.PageKit;
  const R = window.Dispatch3dRules;
  const P = window.Dispatch3dPanel;
  const t = (key, vars) => window.I18n.t(key, vars);
  const el = P.el;

  // The due options keep the service's words as values; their labels are texts.
  const DUE_OPTIONS = [['', 'team.3d.form.due_empty'], ['今天 18:00', 'team.3d.form.due_today'],
    ['明天 10:30', 'team.3d.form.due_tomorrow'], ['本周五 17:00', 'team.3d.form.due_friday']];
  const PRIORITIES = [['medium', '重要', 'team.3d.form.priority_important'], ['low', '普通', 'team.3d.form.priority_normal'],
    ['high', '紧急', 'team.3d.form.priority_urgent']];
  const PRIORITY_LABEL = { high: '紧急', low: '普通' };

  let S = null;
  let hooks = null;
  let formNode = null;
  let sessionId = null;
  let sending = false;
  let submitting = false;
  let store = null;
  let notes = { state: 'loading', items: [] };

  const now = () => new Date(Date.now());
  const apiOr = () => {
    if (!window.API || !S.teamId) throw new Error(t('team.3d.error.api_unavailable'));
    return window.API;
  };
  const employeeById = (id) => S.employees.find((e) => e.id === id);
  const selectedPeople = () => S.selection.map((i) => S.employees[i]).filter(Boolean);

  const say = (e, message) => {
    if (!e) return;
    if (!S.chats.has(e.id)) S.chats.set(e.id, []);
    S.chats.get(e.id).push({ time: t('team.3d.chat.just_now'), ...message });
  };

  // ---- the form -----------------------------------------------------------------

  const buttonState = () => {
    const btn = formNode?.querySelector('#d3-send');
    if (!btn) return;
    const uploading = store?.hasUploading();
    const failed = store?.hasFailed();
    btn.textContent = sending ? t('team.3d.form.sending') : uploading ? t('team.3d.form.uploading') : failed ? t('team.3d.form.upload_failed') : t('team.3d.form.send');
    btn.disabled = !!(sending || uploading || failed);
    const meta = formNode.querySelector('#d3-attach-meta');
    if (meta && store) {
      meta.textContent = t('team.3d.form.attach_meta', { count: store.items.length, size: window.DispatchAttachments.formatSize(store.totalSize()) });
    }
    attachmentList();
  };

  // One chip per file: its name and state, retry when it failed, remove always.
  const attachmentList = () => {
    const list = formNode?.querySelector('#d3-attach-list');
    if (!list || !store) return;
    list.replaceChildren(...store.items.map((it) => el('span', { class: 'd3-chip', 'data-attachment': it.id }, [
      el('span', { text: it.status === 'error' ? `${it.file_name} · ${t('team.3d.form.upload_failed')}` : it.status === 'uploading' ? `${it.file_name} · ${t('team.3d.form.uploading')}` : it.file_name }),
      it.status === 'error' ? el('button', { type: 'button', 'aria-label': t('team.3d.error.retry'), title: t('team.3d.error.retry'), onclick: () => store.retry(it.id), text: '↻' }) : null,
      el('button', { type: 'button', 'aria-label': t('team.3d.panel.remove'), title: t('team.3d.panel.remove'), onclick: () => store.remove(it.id), text: '×' }),
    ])));
    list.hidden = !store.items.length;
  };

  const noteOptions = () => {
    const sel = formNode.querySelector('#d3-note');
    const opts = [el('option', { value: '', text: notes.state === 'failed' ? t('team.3d.form.note_failed') : notes.items.length ? t('team.3d.form.note_choose') : t('team.3d.form.note_none') })];
    for (const n of notes.items) opts.push(el('option', { value: String(n.id), text: n.title ? String(n.title) : t('team.3d.form.note_untitled') }));
    sel.replaceChildren(...opts);
    sel.disabled = notes.state !== 'ready' || !notes.items.length;
  };

  const buildForm = () => {
    formNode = el('form', { class: 'd3-form', id: 'd3-form', onsubmit: (e) => { e.preventDefault(); submit(); } }, [
      el('textarea', { id: 'd3-text', placeholder: t('team.3d.form.text'), maxlength: 2000 }),
      el('div', { class: 'd3-form-row' }, [
        el('select', { id: 'd3-due', 'aria-label': t('team.3d.confirm.due') }, DUE_OPTIONS.map(([v, k]) => el('option', { value: v, text: t(k) }))),
        el('select', { id: 'd3-priority', 'aria-label': t('team.3d.confirm.priority') }, PRIORITIES.map(([v, , k]) => el('option', { value: v, text: t(k) }))),
      ]),
      el('div', { class: 'd3-form-row' }, [
        el('select', { id: 'd3-note', 'aria-label': t('team.3d.form.note'), title: t('team.3d.form.note_hint') }),
      ]),
      el('div', { class: 'd3-form-row' }, [
        el('label', { class: 'd3-btn', for: 'd3-file', text: t('team.3d.form.attach') }),
        el('input', { type: 'file', id: 'd3-file', hidden: true, multiple: true }),
        el('span', { class: 'd3-muted', id: 'd3-attach-meta' }),
        el('button', { type: 'submit', class: 'd3-btn primary', id: 'd3-send', text: t('team.3d.form.send') }),
      ]),
      el('div', { class: 'd3-chips', id: 'd3-attach-list', hidden: true }),
    ]);
    formNode.querySelector('#d3-file').addEventListener('change', (e) => {
      for (const f of Array.from(e.target.files || [])) store?.add(f);
      e.target.value = '';
      buttonState();
    });
    noteOptions();
    buttonState();
  };

  const form = () => {
    if (!formNode) buildForm();
    buttonState();
    return formNode;
  };

  const resetForm = () => {
    if (!formNode) return;
    formNode.querySelector('#d3-text').value = '';
    formNode.querySelector('#d3-due').value = '';
    formNode.querySelector('#d3-note').value = '';
    store?.reset();
  };

  // ---- preview ------------------------------------------------------------------

  const chosenStart = () => {
    const due = formNode.querySelector('#d3-due').value;
    return due ? R.parseDue(due, now()) : null;
  };

  const missingTimeDraft = (base, data, text) => ({
    ...base,
    title: String(data?.title || data?.task_title || text),
    dateHint: String(data?.date_hint || ''),
    timeHint: String(data?.time_hint || data?.time || ''),
    periodHint: String(data?.time_period_hint || ''),
    suggestedTime: String(data?.suggested_time || ''),
    chosen: null, missingTime: true, dueTime: '', due: '',
  });

  // The answer of the preview call, as a draft; throws with the service's text.
  const draftFrom = (answer, base, text, explicitStart) => {
    const data = answer?.data || {};
    if (answer?.action_type === 'DISPATCH_PREVIEW') {
      const p = String(data.priority || '');
      const dueTime = String(data.start_time || explicitStart || '');
      return {
        ...base, title: String(data.title || text), description: data.description ? String(data.description) : '',
        dueTime, due: R.dueText(dueTime, now()), priorityValue: p || base.priorityValue,
        priorityLabel: PRIORITY_LABEL[p] || '重要', status: p === 'high' ? '紧急' : '待确认',
        chatMsgId: data.chat_msg_id || answer.assistant_message_id || null, missingTime: false,
      };
    }
    if (answer?.action_type === 'DISPATCH_ERROR' && data.reason === 'missing_time') return missingTimeDraft(base, data, text);
    if (answer?.action_type === 'DISPATCH_ERROR' && data.reason === 'missing_params') {
      const start = explicitStart || base.chosenStart || data.semantic_frame?.schedule?.start_at || null;
      if (!start) return missingTimeDraft(base, data, text);
      return { ...base, title: String(data.title || data.task_title || text), dueTime: String(start), due: R.dueText(start, now()),
        missingTime: false, chatMsgId: answer.assistant_message_id || null };
    }
    throw new Error(answer?.message ? String(answer.message) : t('team.3d.toast.not_dispatch'));
  };

  const requestPreview = async (draft, explicitStart) => {
    const body = {
      message: draft.text, session_id: sessionId, lang: window.I18n.get?.() || 'zh-CN', interaction_card_version: 2,
      interaction_card_capabilities: { schemas: ['choice_card.v1', 'choice_card.v2'], components: [], submit_protocols: ['interaction_submit.v1'] },
      mentions: draft.assigneeIds.map((id, i) => ({ user_id: id, name: draft.assigneeNames[i], team_id: S.teamId })),
      dispatch_priority: draft.priorityValue,
    };
    const start = explicitStart || draft.chosenStart;
    if (start) body.dispatch_start_time = start;
    const answer = await apiOr().request('POST', '/api/chat/send', body);
    if (answer?.session_id) sessionId = answer.session_id;
    return draftFrom(answer, draft, draft.text, start);
  };

  const submit = async () => {
    const text = formNode.querySelector('#d3-text').value.trim();
    const people = selectedPeople();
    if (!text) return P.toast(t('team.3d.toast.need_text'));
    if (!people.length) return P.toast(t('team.3d.toast.need_member'));
    if (store?.hasUploading()) return P.toast(t('team.3d.toast.attach_uploading'));
    if (store?.hasFailed()) return P.toast(t('team.3d.toast.attach_failed'));
    if (sending) return undefined;
    const priorityValue = formNode.querySelector('#d3-priority').value;
    const noteId = formNode.querySelector('#d3-note').value;
    const base = {
      id: `d${Date.now()}`, text, assigneeIds: people.map((e) => e.id), assigneeNames: people.map((e) => e.name),
      priorityValue, priorityLabel: PRIORITIES.find((p) => p[0] === priorityValue)?.[1] || '重要',
      noteId: noteId || null, noteTitle: noteId ? notes.items.find((n) => String(n.id) === noteId)?.title || t('team.3d.form.note_untitled') : '',
      chosenStart: chosenStart(), attachments: store ? store.payload() : [],
    };
    formNode.querySelector('#d3-text').value = '';
    const primary = S.employees[S.primary];
    say(primary, { from: 'boss', text });
    const pending = { from: 'employee', text: t('team.3d.chat.pending') };
    say(primary, pending);
    sending = true;
    S.tab = 'chat';
    hooks.render();
    try {
      S.draft = await requestPreview(base, null);
    } catch (err) {
      P.toast(window.PageKit.errorText(err) || t('team.3d.toast.rejected'));
    } finally {
      sending = false;
      const log = primary && S.chats.get(primary.id);
      if (log) log.splice(log.indexOf(pending), 1);
      hooks.render();
    }
    return undefined;
  };

  // ---- the confirmation card -------------------------------------------------------

  const canConfirm = () => {
    const d = S.draft;
    if (!d || submitting || store?.hasUploading() || store?.hasFailed()) return false;
    return !d.missingTime || (d.chosen && R.isFuture(d.chosen, now()));
  };

  // The program's wheel pickers at the due button; a cleared wheel changes nothing.
  const pickDate = (anchor, value, done) => window.WheelDatePicker.open({
    anchor, value, title: t('team.3d.picker.date'), softBackdrop: true, onConfirm: (v) => { if (v) done(v); },
  });
  const pickTime = (anchor, value, done) => window.WheelTimePicker.open({
    anchor, value, title: t('team.3d.picker.time'), singleClickCommit: true, softBackdrop: true,
    onConfirm: (v) => { if (v) done(v); },
  });

  // The date, then the time; a missing time with the service's date hint asks
  // only the time (on the hint's day, else the next time that clock comes).
  const openPicker = () => {
    const d = S.draft;
    if (!d) return;
    // The card is redrawn on every render: anchor to the button shown now.
    const anchor = () => document.getElementById('d3-due-pick');
    const time = R.defaultTime(d, d.text, now());
    const apply = (date, hm) => {
      if (S.draft !== d) return;
      const iso = `${date || R.defaultDate(hm, now())}T${hm}:00`;
      if (d.missingTime) d.chosen = iso;
      else { d.dueTime = iso; d.due = R.dueText(iso, now()); }
      hooks.render();
    };
    if (d.missingTime && d.dateHint) {
      const day = /^\d{4}-\d{2}-\d{2}$/.test(d.dateHint) ? d.dateHint : '';
      pickTime(anchor(), time, (hm) => apply(day, hm));
      return;
    }
    pickDate(anchor(), R.defaultDate(time, now()), (date) => pickTime(anchor(), time, (hm) => apply(date, hm)));
  };

  const confirmCard = () => {
    const d = S.draft;
    const names = d.assigneeNames;
    const rows = [['team.3d.confirm.assignees', R.assigneeText(names)], ['team.3d.confirm.task', d.title]];
    if (d.description) rows.push(['team.3d.confirm.description', d.description]);
    if (d.noteId) rows.push(['team.3d.confirm.note', d.noteTitle]);
    if (d.attachments.length) rows.push(['team.3d.confirm.attachments', t('team.3d.confirm.attach_count', { count: d.attachments.length })]);
    const dl = el('dl', {}, rows.flatMap(([k, v]) => [el('dt', { text: t('team.3d.confirm.label', { label: t(k) }) }), el('dd', { text: v })]));
    let dueText;
    if (!d.missingTime) dueText = P.dueLabel(d.due);
    else if (d.chosen) dueText = P.dueLabel(R.dueText(d.chosen, now()));
    else dueText = d.dateHint ? `${d.dateHint} ${t('team.3d.confirm.pick_time')}` : t('team.3d.confirm.pick_datetime');
    const dueBtn = el('button', { type: 'button', class: 'd3-btn', id: 'd3-due-pick', text: dueText });
    dl.append(el('dt', { text: t('team.3d.confirm.label', { label: t('team.3d.confirm.due') }) }), el('dd', {}, [dueBtn]));
    const prio = PRIORITIES.find((p) => p[1] === d.priorityLabel);
    dl.append(el('dt', { text: t('team.3d.confirm.label', { label: t('team.3d.confirm.priority') }) }), el('dd', { text: prio ? t(prio[2]) : d.priorityLabel }));
    const okBtn = el('button', { type: 'button', class: 'd3-btn primary', id: 'd3-confirm-ok', text: t('team.3d.confirm.ok') });
    okBtn.disabled = !canConfirm();
    if (d.missingTime && !(d.chosen && R.isFuture(d.chosen, now()))) okBtn.title = t('team.3d.toast.need_time');
    const card = el('div', { class: 'd3-confirm', id: 'd3-confirm' }, [
      el('h4', { text: t('team.3d.confirm.title') }), dl,
      el('div', { class: 'd3-actions' }, [
        el('button', { type: 'button', class: 'd3-btn', id: 'd3-confirm-cancel', onclick: () => { S.draft = null; hooks.render(); }, text: t('team.3d.confirm.cancel') }),
        okBtn,
      ]),
    ]);
    dueBtn.addEventListener('click', () => openPicker());
    okBtn.addEventListener('click', () => confirm());
    return card;
  };

  const confirm = async () => {
    const d = S.draft;
    if (!d || submitting) return;
    if (store?.hasUploading()) { P.toast(t('team.3d.toast.attach_uploading')); return; }
    if (store?.hasFailed()) { P.toast(t('team.3d.toast.attach_failed')); return; }
    if (d.missingTime && !(d.chosen && R.isFuture(d.chosen, now()))) { P.toast(t('team.3d.toast.need_time')); return; }
    submitting = true;
    hooks.render();
    try {
      let ready = d;
      if (d.missingTime) {
        ready = await requestPreview(d, d.chosen);
        if (ready.missingTime) {
          S.draft = { ...ready, chosen: null };
          throw Object.assign(new Error(t('team.3d.toast.need_time')), { plain: true });
        }
      }
      const description = ready.description || (ready.text !== ready.title ? ready.text : null);
      const answer = await apiOr().request('POST', '/api/chat/dispatch-confirm', {
        title: ready.title, description: description || null,
        dispatch_note_id: ready.noteId || null, dispatch_note_permission: ready.noteId ? 'view' : null,
        start_time: ready.dueTime, remind_before: 10,
        priority: ready.priorityValue === 'high' || ready.priorityLabel === '紧急' ? 2 : 1,
        assignees: ready.assigneeIds.map((id, i) => ({ user_id: id, name: ready.assigneeNames[i], team_id: S.teamId })),
        chat_msg_id: ready.chatMsgId || null, attachments: store ? store.payload() : [],
      });
      succeed(ready, answer);
    } catch (err) {
      const msg = window.PageKit.errorText(err) || String(err);
      P.toast(err && err.plain ? msg : t('team.3d.toast.dispatch_failed', { msg }));
    } finally {
      submitting = false;
      hooks.render();
    }
  };

  const succeed = (d, answer) => {
    const id = String(answer?.id ?? answer?.todo_id ?? `t${Date.now()}`);
    const scene = hooks.scene();
    for (const [i, uid] of d.assigneeIds.entries()) {
      const e = employeeById(uid);
      const row = { id, title: d.title, due: d.due, status: d.status || '待确认', priority: d.priorityLabel, assigneeId: uid,
        assigneeName: d.assigneeNames[i], attachments: d.attachments, raw: { status: 'pending' } };
      S.rows.unshift(row);
      if (!e) continue;
      e.openTasks.unshift(row);
      e.load = R.workload(e.openTasks);
      say(e, { from: 'system', kind: 'dispatch-success', text: t('team.3d.chat.success'),
        meta: t('team.3d.chat.success_meta', { assignees: R.assigneeText(d.assigneeNames), due: P.dueLabel(d.due) }) });
      scene?.refreshSeat(e.index);
      scene?.flyCard(true, e.index, d.title);
    }
    scene?.setOwnerOpen(hooks.openTeamCount());
    S.draft = null;
    resetForm();
    const payload = { teamId: S.teamId, title: d.title };
    kit.emit('task-dispatched', payload);
    try { if (window.opener) window.opener.postMessage({ type: 'task-dispatched', ...payload }, window.location.origin); } catch (_) { /* no opener */ }
    P.toast(t('team.3d.toast.dispatched', { title: d.title }));
  };

  // Members taken out of the selection leave an open draft too.
  const keepAssignees = (people) => {
    const d = S?.draft;
    if (!d) return;
    const ids = people.map((e) => e.id);
    const keep = d.assigneeIds.map((id, i) => [id, d.assigneeNames[i]]).filter(([id]) => ids.includes(id));
    d.assigneeIds = keep.map((k) => k[0]);
    d.assigneeNames = keep.map((k) => k[1]);
    if (!d.assigneeIds.length) S.draft = null;
  };

  const loadNotes = async () => {
    try {
      const r = await apiOr().request('GET', '/api/notes?limit=100&offset=0');
      notes = { state: 'ready', items: (Array.isArray(r?.items) ? r.items : []).filter((n) => n && n.id !== undefined) };
    } catch (_) {
      notes = { state: 'failed', items: [] };
    }
    if (formNode) noteOptions();
  };

  const start = (state, h) => {
    S = state;
    hooks = h;
    if (window.DispatchAttachments && window.API) {
      store = window.DispatchAttachments.createStore({
        getBaseURL: () => window.API.baseURL, getToken: () => window.API.token,
        onError: (key, values) => P.toast(t(key, values)), onChange: () => buttonState(),
      });
    }
    loadNotes();
  };

  window.Dispatch3dFlow = { start, form, confirmCard, keepAssignees, submit, confirm, get draft() { return S?.draft; } };
})();
