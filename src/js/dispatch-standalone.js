/* The dispatch page: one task handed to one or more members, described in a
 * sentence (smart, the service previews it) or typed in (manual). */
(() => {
  'use strict';

  const kit = window.PageKit;
  const M = window.DispatchModel;
  const t = (k, v) => window.I18n.t(k, v);
  const $ = (id) => document.getElementById(id);
  const str = (v) => (v === undefined || v === null ? '' : String(v));
  const TOAST_MS = 2200;
  const FLASH_MS = 1500;

  const S = {
    token: '', base: '', teamId: '', teamName: '', userId: '', sessionId: M.sessionId(), members: [], draft: null,
    mode: 'ai', sending: false, confirming: false, completing: false, cancelling: false, submitting: false,
    manualOpened: false, due: { date: '', time: '' },
  };
  let store = null;
  let notes = null;
  let toastTimer = null;

  // ---- small pieces ---------------------------------------------------------

  const toast = (key, vars, kind) => {
    const box = $('dp-toast');
    box.textContent = t(key, vars);
    box.className = `dp-toast${kind ? ` ${kind}` : ''}`;
    box.hidden = false;
    clearTimeout(toastTimer);
    toastTimer = setTimeout(() => { box.hidden = true; }, TOAST_MS);
  };
  const toastText = (text, kind) => toast('dispatch.text', { text }, kind);

  const request = async (method, path, body) => {
    const headers = { 'Content-Type': 'application/json' };
    if (S.token) headers.Authorization = `Bearer ${S.token}`;
    const res = await fetch(S.base.replace(/\/+$/, '') + path, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
    let answer = null;
    try { answer = await res.json(); } catch (_) { answer = null; }
    if (!res.ok) throw new Error(M.errorText(answer, res.status));
    return answer;
  };
  const errMsg = (e) => window.PageKit.errorText(e);

  const loading = (on, key) => {
    $('dp-loading').hidden = !on;
    if (on) $('dp-loading-text').textContent = t(key || 'dispatch.loading');
  };

  const checked = () => [...document.querySelectorAll('#dp-rcp-list input[type=checkbox]:checked')]
    .map((c) => S.members.find((m) => str(m.user_id) === c.value)).filter(Boolean);
  const recipients = () => checked().map((m) => ({ user_id: m.user_id, name: M.memberName(m), team_id: S.teamId }));

  const flashRecipients = () => {
    const list = $('dp-rcp-card');
    list.classList.add('flash');
    setTimeout(() => list.classList.remove('flash'), FLASH_MS);
    try { list.scrollIntoView({ block: 'center', behavior: 'smooth' }); } catch (_) { /* no layout */ }
  };
  const needRecipients = () => {
    if (recipients().length) return false;
    toast('dispatch.need_recipient', {}, 'error');
    flashRecipients();
    return true;
  };

  // ---- primary button and summary ------------------------------------------

  const uploadedCount = () => store.items.filter((it) => it.status === 'done' && it.oss_key).length;
  const update = () => {
    const n = recipients().length;
    const [enabled, key, vars] = M.primaryButton({
      mode: S.mode, uploading: store.hasUploading(), submitting: S.sending || S.confirming || S.completing || S.submitting,
      description: $('dp-desc').value, title: $('dp-title-input').value, recipients: n, attachments: uploadedCount(),
    });
    const btn = $('dp-submit');
    btn.textContent = t(key, vars);
    btn.classList.toggle('disabled', !enabled);
    btn.setAttribute('aria-disabled', enabled ? 'false' : 'true');
    btn.dataset.enabled = enabled ? '1' : '0';
    const summary = $('dp-summary');
    if (n) summary.innerHTML = window.I18n.tHtml('dispatch.summary_n', { n }); else summary.textContent = t('dispatch.summary_none');
    $('dp-rcp-count').textContent = n ? t('dispatch.selected_n', { n }) : '';
  };

  // ---- recipients -----------------------------------------------------------

  const avatar = (m) => {
    const img = document.createElement('img');
    img.className = 'dp-avatar';
    img.alt = '';
    img.src = str(m.avatar_url) || 'assets/default-avatar.svg';
    img.addEventListener('error', () => { if (!img.src.endsWith('assets/default-avatar.svg')) img.src = 'assets/default-avatar.svg'; });
    return img;
  };
  const renderMembers = () => {
    const list = $('dp-rcp-list');
    list.textContent = '';
    const others = S.members.filter((m) => !S.userId || str(m.user_id) !== S.userId);
    if (!others.length) {
      list.appendChild(Object.assign(document.createElement('div'), { className: 'dp-empty', textContent: t('dispatch.no_members') }));
      return;
    }
    for (const m of others) {
      const row = document.createElement('label');
      row.className = 'dp-rcp';
      row.appendChild(avatar(m));
      const main = document.createElement('div');
      main.className = 'dp-rcp-main';
      main.appendChild(Object.assign(document.createElement('div'), { className: 'dp-rcp-name', textContent: M.memberName(m) }));
      main.appendChild(Object.assign(document.createElement('div'), { className: 'dp-rcp-line', textContent: M.memberLine(m) }));
      row.appendChild(main);
      const box = document.createElement('input');
      box.type = 'checkbox';
      box.value = str(m.user_id);
      box.addEventListener('change', update);
      row.appendChild(box);
      list.appendChild(row);
    }
  };
  const loadMembers = async () => {
    try {
      const answer = await request('GET', `/api/teams/${encodeURIComponent(S.teamId)}/members`);
      S.members = Array.isArray(answer) ? answer : (answer && Array.isArray(answer.items) ? answer.items : []);
      renderMembers();
    } catch (e) {
      $('dp-rcp-list').textContent = t('dispatch.members_failed', { msg: errMsg(e) });
    }
    update();
  };

  // ---- after a dispatch -----------------------------------------------------

  const clearShared = () => {
    document.querySelectorAll('#dp-rcp-list input[type=checkbox]').forEach((c) => { c.checked = false; });
    store.reset();
    if (notes) notes.reset();
    S.draft = null;
  };
  const announce = (title) => {
    toast('dispatch.sent', { title }, 'success');
    kit.emit('task-dispatched', { teamId: S.teamId, title });
  };
  const noteFields = () => {
    const v = notes ? notes.value() : { noteId: '', permission: null };
    return { dispatch_note_id: v.noteId || null, dispatch_note_permission: v.noteId ? v.permission : null };
  };

  // ---- smart mode -----------------------------------------------------------

  const closeCard = () => { $('dp-confirm').hidden = true; };
  const renderCard = () => {
    const names = (S.draft.assignees || []).map((a) => str(a.name));
    const view = window.DispatchCard.render($('dp-confirm-card'), S.draft, names, {
      onConfirm: confirmDraft, onCancel: cancelDraft,
      onRepick: (anchor) => window.DispatchCard.pickDue(anchor, S.draft, renderCard),
    });
    $('dp-confirm').hidden = false;
    return view;
  };
  const setCardButtons = (on) => {
    document.querySelectorAll('#dp-confirm-card .dp-cc-foot button').forEach((b) => { b.disabled = !on; });
  };

  const sendSmart = async () => {
    if (S.sending) return;
    const text = $('dp-desc').value.trim();
    if (!text) {
      toast('dispatch.need_desc_toast', {}, 'error');
      $('dp-desc').focus();
      return;
    }
    if (needRecipients()) return;
    const mentions = recipients();
    S.sending = true;
    update();
    loading(true, 'dispatch.ai_parsing');
    try {
      const answer = (await request('POST', '/api/chat/send', { message: text, session_id: S.sessionId, mentions })) || {};
      const data = answer.data || {};
      if (answer.action_type === 'DISPATCH_ERROR' && data.reason === 'missing_time') {
        S.draft = Object.assign({}, data, { missingTime: true, sourceText: text,
          assignees: Array.isArray(data.assignees) && data.assignees.length ? data.assignees : mentions });
        renderCard();
      } else if (answer.action_type === 'DISPATCH_ERROR' && data.reason === 'ai_unavailable') {
        if (answer.message) toastText(answer.message, 'error'); else toast('dispatch.ai_unavailable', {}, 'error');
      } else if (answer.action_type === 'DISPATCH_ERROR') {
        if (answer.message) toastText(answer.message, 'error'); else toast('dispatch.rejected', {}, 'error');
      } else if (answer.action_type === 'DISPATCH_PREVIEW') {
        S.draft = Object.assign({}, data);
        renderCard();
      } else if (answer.message) toastText(answer.message, 'error');
      else toast('dispatch.not_dispatch', {}, 'error');
    } catch (e) {
      toast('dispatch.send_failed', { msg: errMsg(e) }, 'error');
    } finally {
      S.sending = false;
      loading(false);
      update();
    }
  };

  const confirmDraft = async () => {
    if (S.confirming || S.cancelling || S.completing || !S.draft) return;
    let draft = S.draft;
    let start = null;
    if (draft.missingTime) {
      start = window.DispatchCard.missingStart(draft);
      if (!start) {
        toast('dispatch.need_due', {}, 'error');
        window.DispatchCard.pickDue($('dp-cc-due'), draft, renderCard);
        return;
      }
    }
    S.confirming = true;
    setCardButtons(false);
    loading(true);
    update();
    try {
      if (draft.missingTime) {
        S.completing = true;
        const answer = (await request('POST', '/api/chat/send', { message: draft.sourceText || str(draft.title),
          session_id: S.sessionId, mentions: draft.assignees || [], dispatch_start_time: start })) || {};
        S.completing = false;
        if (answer.action_type !== 'DISPATCH_PREVIEW') throw new Error(str(answer.message) || t('dispatch.not_dispatch'));
        draft = Object.assign({}, answer.data || {});
        S.draft = draft;
      }
      await request('POST', '/api/chat/dispatch-confirm', Object.assign({
        title: draft.title, description: str(draft.description) || null, start_time: draft.start_time || null,
        remind_before: draft.remind_before, priority: draft.priority, assignees: draft.assignees,
        chat_msg_id: draft.chat_msg_id || null, attachments: store.payload(),
      }, noteFields()));
      closeCard();
      announce(str(draft.title));
      $('dp-desc').value = '';
      clearShared();
      $('dp-desc').focus();
    } catch (e) {
      toast('dispatch.send_out_failed', { msg: errMsg(e) }, 'error');
      renderCard();
    } finally {
      S.confirming = false;
      S.completing = false;
      loading(false);
      update();
    }
  };

  const cancelDraft = async () => {
    if (S.cancelling || S.confirming) return;
    const draft = S.draft;
    closeCard();
    loading(false);
    S.draft = null;
    if (!draft || draft.missingTime || !Array.isArray(draft.assignees) || !draft.assignees.length) return;
    S.cancelling = true;
    try {
      await request('POST', '/api/chat/dispatch-cancel', { assignees: draft.assignees, title: str(draft.title),
        chat_msg_id: draft.chat_msg_id || null });
    } catch (_) { /* the service forgets the draft anyway */ }
    S.cancelling = false;
  };

  // An insertion that would take the description past its limit is refused;
  // deletions, undo, redo and formatting pass.
  const limitDescription = (e) => {
    const type = str(e.inputType);
    if (!type.startsWith('insert')) return;
    const box = e.target;
    const inserted = e.data !== null && e.data !== undefined ? e.data
      : (e.dataTransfer && e.dataTransfer.getData('text/plain')) || (type === 'insertLineBreak' || type === 'insertParagraph' ? '\n' : '');
    const selected = box.value.slice(box.selectionStart || 0, box.selectionEnd || 0);
    if (M.insertionFits(box.value, selected, inserted, M.LIMITS.description)) return;
    e.preventDefault();
    toast('dispatch.desc_limit', {}, 'error');
  };

  // ---- manual mode ----------------------------------------------------------

  const showDue = () => {
    $('dp-due-date').value = S.due.date ? S.due.date.replace(/-/g, '/') : '';
    $('dp-due-time').value = S.due.time;
  };
  const setMode = (mode) => {
    S.mode = mode;
    document.querySelectorAll('#dp-seg .dp-seg-btn').forEach((b) => b.classList.toggle('active', b.dataset.mode === mode));
    $('dp-pane-ai').hidden = mode !== 'ai';
    $('dp-pane-manual').hidden = mode !== 'manual';
    if (mode === 'manual' && !S.manualOpened) {
      S.manualOpened = true;
      if (!S.due.date && !S.due.time) S.due = M.defaultDue(new Date());
      showDue();
    }
    update();
  };
  const openDuePicker = (which) => {
    const field = $(which === 'date' ? 'dp-due-date' : 'dp-due-time');
    const done = (v) => { S.due[which] = v; showDue(); update(); };
    if (which === 'date') window.DispatchCard.pickDate(field, S.due.date, done);
    else window.DispatchCard.pickTime(field, S.due.time, done);
  };

  const submitManual = async () => {
    if (S.submitting) return;
    const title = $('dp-title-input').value.trim();
    if (!title) {
      toast('dispatch.need_title_toast', {}, 'error');
      $('dp-title-input').focus();
      return;
    }
    if (needRecipients()) return;
    if (!S.due.date || !S.due.time) {
      toast('dispatch.need_due', {}, 'error');
      $(S.due.date ? 'dp-due-time' : 'dp-due-date').focus();
      return;
    }
    S.submitting = true;
    update();
    loading(true);
    try {
      await request('POST', '/api/chat/dispatch-confirm', Object.assign({
        title, description: $('dp-notes').value.trim() || null, start_time: `${S.due.date}T${S.due.time}:00`, remind_before: 10,
        priority: 1, assignees: recipients(), chat_msg_id: null, attachments: store.payload(),
      }, noteFields()));
      announce(title);
      $('dp-title-input').value = '';
      $('dp-notes').value = '';
      S.due = M.defaultDue(new Date());
      showDue();
      clearShared();
      $('dp-title-input').focus();
    } catch (e) {
      toast('dispatch.send_out_failed', { msg: errMsg(e) }, 'error');
    } finally {
      S.submitting = false;
      loading(false);
      update();
    }
  };

  const submit = () => {
    if (store.hasUploading()) { toast('dispatch.wait_upload', {}, 'error'); return; }
    if ($('dp-submit').dataset.enabled !== '1') {
      if (S.mode === 'ai' && !$('dp-desc').value.trim()) toast('dispatch.need_desc_toast', {}, 'error');
      else if (S.mode === 'manual' && !$('dp-title-input').value.trim()) toast('dispatch.need_title_toast', {}, 'error');
      else needRecipients();
      return;
    }
    if (S.mode === 'manual') submitManual(); else sendSmart();
  };

  // ---- start ----------------------------------------------------------------

  const close = async () => {
    try {
      if (!kit.hasBridge()) throw new Error('no bridge');
      await kit.invoke('close_dispatch_window', {});
    } catch (_) { window.close(); }
  };

  const credentials = async () => {
    let token = '';
    let server = '';
    try {
      const creds = await kit.invoke('get_credentials', {});
      if (Array.isArray(creds)) [token, server] = creds.map(str);
    } catch (e) { console.warn('[dispatch] get_credentials failed', e && e.message); }
    S.token = token || str(kit.storage.get('token'));
    server = server || str(kit.storage.get('server_url')) || (window.getDefaultServerUrl ? window.getDefaultServerUrl() : '');
    S.base = window.normalizeLocalhost ? window.normalizeLocalhost(server) : server;
    try { S.userId = str((JSON.parse(kit.storage.get('user_info') || '{}') || {}).user_id); } catch (_) { S.userId = ''; }
  };

  const bind = () => {
    const desc = $('dp-desc');
    desc.addEventListener('beforeinput', limitDescription);
    desc.addEventListener('input', update);
    desc.addEventListener('keydown', (e) => {
      if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) {
        e.preventDefault();
        if ($('dp-submit').dataset.enabled === '1') submit();
      }
    });
    $('dp-title-input').addEventListener('input', update);
    $('dp-submit').addEventListener('click', submit);
    $('dp-seg').addEventListener('click', (e) => {
      const b = e.target.closest('.dp-seg-btn');
      if (b) setMode(b.dataset.mode);
    });
    for (const which of ['date', 'time']) {
      const field = $(which === 'date' ? 'dp-due-date' : 'dp-due-time');
      field.addEventListener('click', () => openDuePicker(which));
      field.addEventListener('keydown', (e) => {
        if (e.key === 'Enter' || e.key === ' ') { e.preventDefault(); openDuePicker(which); }
      });
    }
    $('dp-confirm').addEventListener('click', (e) => { if (e.target === $('dp-confirm')) cancelDraft(); });
    $('dp-att-add').addEventListener('click', () => { $('dp-att-file').value = ''; $('dp-att-file').click(); });
    $('dp-att-file').addEventListener('change', () => {
      for (const f of [...($('dp-att-file').files || [])]) store.add(f);
      $('dp-att-file').value = '';
    });
  };

  const init = async () => {
    const start = window.__DISPATCH_START__ || {};
    const ctx = start.ctx || M.readContext(window);
    // The context's theme wins over the one the theme module found.
    if (start.theme) {
      if (window.Theme) window.Theme.apply(start.theme);
      document.documentElement.classList.add(`theme-${start.theme}`);
      document.body.classList.add(`theme-${start.theme}`);
    }
    S.teamId = str(ctx.teamId);
    S.teamName = str(ctx.teamName);
    const header = () => { $('dp-title').textContent = t('dispatch.title', { team: S.teamName || t('dispatch.team_fallback') }); };
    header();
    window.addEventListener('i18n:changed', header);
    $('dp-close').addEventListener('click', close);
    $('dp-cancel').addEventListener('click', close);
    const parts = { meta: $('dp-att-meta'), bar: $('dp-quota-bar'), list: $('dp-att-list'), add: $('dp-att-add') };
    store = window.DispatchAttachments.createStore({
      getBaseURL: () => S.base, getToken: () => S.token,
      onChange: (s) => { window.DispatchAttachView.render(parts, s); update(); },
      onError: (key, values) => toast(key, values, 'error'),
    });
    window.DispatchAttachView.render(parts, store);
    // The summary, the button and the attachment lines follow a language change too.
    window.addEventListener('i18n:changed', () => { window.DispatchAttachView.render(parts, store); update(); });
    await credentials();
    update();
    if (!S.teamId) {
      $('dp-rcp-list').textContent = t('dispatch.no_team');
      return;
    }
    bind();
    notes = window.NotePicker.mount($('dp-note'), {
      load: () => request('GET', '/api/notes?limit=100&offset=0'), emptyKey: 'team.note.dispatch_empty',
      onChange: (v) => { $('dp-note-optional').hidden = !!v.noteId; $('dp-note-clear').hidden = !v.noteId; },
    });
    $('dp-note-clear').addEventListener('click', () => notes.reset());
    await loadMembers();
    notes.load();
    const voice = window.DispatchVoice.create({
      button: $('dp-mic'), card: $('dp-voice'), countdown: $('dp-voice-count'), transcript: $('dp-voice-text'),
      canStart: () => (S.sending || S.mode !== 'ai' ? false : (recipients().length ? true : 'voice.need_recipient')),
      onRefused: (key) => { toast(key, {}, 'error'); flashRecipients(); },
      toast, fieldLabel: () => t('dispatch.desc_label'),
      onText: (text) => { $('dp-desc').value = Array.from(text).slice(0, M.LIMITS.description).join(''); $('dp-desc').focus(); update(); },
    });
    kit.listen('lang-changed', () => voice.setLang());
  };

  window.DispatchPage = { init, state: () => S, store: () => store };
  kit.onReady(() => { init(); });
})();
