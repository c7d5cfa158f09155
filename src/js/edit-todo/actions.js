/* What the edit-to-do popup sends: save, complete and edit from the detail,
 * the assigned-task answers with their zones, and the completion feedback. */
(() => {
  'use strict';

  const M = window.EditTodoModel;
  const { str } = M;
  const { emit, host } = window.PageKit;
  const t = (key, vars) => window.I18n.t(key, vars);

  const FEEDBACK_MS = 780;
  const CONFETTI = 28;
  const PRAISE = ['day.complete_feedback.praise_1', 'day.complete_feedback.praise_2', 'day.complete_feedback.praise_3', 'day.complete_feedback.praise_4'];
  const MSG_CHARS = 80;

  const closeSelf = () => {
    try {
      const w = host() && host().window && host().window.getCurrentWindow();
      if (w && typeof w.close === 'function') {
        Promise.resolve(w.close()).catch(() => window.close());
        return;
      }
    } catch (_) { /* no bridge */ }
    window.close();
  };

  const request = (ctx, method, path, body) => {
    const init = { method, headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${ctx.token}` } };
    if (body !== undefined) init.body = JSON.stringify(body);
    return window.fetch(`${ctx.serverUrl.replace(/\/+$/, '')}${path}`, init);
  };
  const todoPath = (ctx, tail = '') => `/api/todos/${encodeURIComponent(str(ctx.todo.id))}${tail}`;

  const readBody = async (res) => {
    let text = '';
    try { text = await res.text(); } catch (_) { text = ''; }
    let json = null;
    try { json = text ? JSON.parse(text) : null; } catch (_) { json = null; }
    return { text, json };
  };
  const serviceMessage = (json) => (json && typeof json === 'object' ? str(json.detail || json.message) : '');

  // ---- feedback -------------------------------------------------------------------

  const feedback = (anchor) => {
    const r = anchor && anchor.getBoundingClientRect ? anchor.getBoundingClientRect() : { left: 0, top: 0, width: 0, height: 0 };
    const cx = r.left + r.width / 2;
    const cy = r.top + r.height / 2;
    const praise = document.createElement('div');
    praise.className = 'et-praise';
    praise.textContent = t(PRAISE[Math.floor(Math.random() * PRAISE.length)]);
    document.body.append(praise);
    for (let i = 0; i < CONFETTI; i++) {
      const piece = document.createElement('span');
      piece.className = 'et-confetti';
      const angle = (i / CONFETTI) * Math.PI * 2;
      const reach = 40 + (i % 4) * 12;
      piece.style.left = `${cx}px`;
      piece.style.top = `${cy}px`;
      piece.style.setProperty('--dx', `${Math.round(Math.cos(angle) * reach)}px`);
      piece.style.setProperty('--dy', `${Math.round(Math.sin(angle) * reach)}px`);
      piece.style.setProperty('--hue', String((i * 47) % 360));
      piece.addEventListener('animationend', () => piece.remove());
      document.body.append(piece);
    }
    return praise;
  };

  // ---- save -------------------------------------------------------------------------

  const save = async (ctx) => {
    const { els, flags, todo } = ctx;
    if (flags.readOnly || ctx.saving) return;
    const title = els.title.value.trim();
    if (!title) {
      ctx.showError(t('edit_todo.error.title_required'));
      return;
    }
    const desc = M.cut(els.desc.value.trim(), M.LIMITS.description);
    const lead = Number(els.remind.value);
    const body = {
      title,
      description: desc || null,
      start_time: els.time.value || null,
      remind_before: Number.isFinite(lead) && els.remind.value !== '' ? lead : M.DEFAULT_LEAD,
    };
    if (flags.create) body.priority = 0;
    ctx.saving = true;
    els.save.disabled = true;
    ctx.showError('');
    try {
      const res = await (flags.create ? request(ctx, 'POST', '/api/todos', body) : request(ctx, 'PUT', todoPath(ctx), body));
      const { text, json } = await readBody(res);
      if (!res.ok) {
        ctx.showError(t('edit_todo.error.save_failed', { status: res.status, msg: text.slice(0, MSG_CHARS) }));
        return;
      }
      const id = (json && json.id !== undefined && json.id !== null) ? json.id : todo.id;
      emit('todo-edit-saved', { id, title: body.title, description: body.description, start_time: body.start_time, remind_before: body.remind_before });
      ctx.done = true;
      closeSelf();
    } catch (_) {
      ctx.showError(t('edit_todo.error.network'));
    } finally {
      ctx.saving = false;
      if (!ctx.done) els.save.disabled = false;
    }
  };

  // ---- detail actions -----------------------------------------------------------------

  const completeDetail = async (ctx, btn) => {
    btn.disabled = true;
    ctx.showError('');
    try {
      const res = await request(ctx, 'POST', todoPath(ctx, '/mark-complete'));
      if (!res.ok) {
        const { text, json } = await readBody(res);
        ctx.showError(serviceMessage(json) || text || t('edit_todo.error.network'));
        btn.disabled = false;
        return;
      }
    } catch (e) {
      ctx.showError(window.PageKit.errorText(e) || t('edit_todo.error.network'));
      btn.disabled = false;
      return;
    }
    emit('todo-detail-completed', { id: ctx.todo.id });
    feedback(btn);
    setTimeout(closeSelf, FEEDBACK_MS);
  };

  const editDetail = (ctx) => {
    const copy = Object.assign({}, ctx.todo);
    delete copy._open_mode;
    delete copy._detail_actions;
    emit('todo-detail-edit-requested', { todo: copy });
    closeSelf();
  };

  // ---- assigned task ---------------------------------------------------------------------

  const taskAnswer = async (ctx, btn, path, body, after) => {
    const error = ctx.els.taskError;
    btn.disabled = true;
    error.hidden = true;
    try {
      const res = await request(ctx, 'POST', todoPath(ctx, path), body);
      if (!res.ok) {
        const { json } = await readBody(res);
        error.textContent = serviceMessage(json) || t('edit_todo.error.http', { status: res.status });
        error.hidden = false;
        ctx.resize();
        return;
      }
    } catch (e) {
      error.textContent = window.PageKit.errorText(e) || t('edit_todo.error.network_short');
      error.hidden = false;
      ctx.resize();
      return;
    }
    if (after) after();
    else closeSelf();
  };

  const setupTaskActions = (ctx) => {
    const { els, todo } = ctx;
    const state = str(todo.assignment_state);
    els.taskActions.hidden = false;
    const row = els.taskMainRow;
    row.replaceChildren();
    const add = (cls, key, fn) => {
      const b = document.createElement('button');
      b.type = 'button';
      b.className = `et-btn ${cls}`;
      b.textContent = t(key);
      b.setAttribute('data-i18n', key);
      b.addEventListener('click', () => fn(b));
      row.append(b);
    };
    const openZone = (zone) => {
      row.hidden = true;
      els.taskError.hidden = true;
      zone.hidden = false;
      const input = zone.querySelector('textarea');
      if (input) input.focus();
      ctx.resize();
    };
    if (state === 'pending' || state === '') {
      add('et-danger-soft', 'edit_todo.task.reject', () => openZone(els.rejectZone));
      add('et-primary', 'edit_todo.task.accept', (b) => taskAnswer(ctx, b, '/accept'));
    } else if (state === 'accepted') {
      add('et-success', 'edit_todo.task.complete', () => openZone(els.noteZone));
    } else {
      els.taskActions.hidden = row.childElementCount === 0;
    }
    for (const cancel of els.taskActions.querySelectorAll('[data-zone-cancel]')) {
      cancel.addEventListener('click', () => {
        els.rejectZone.hidden = true;
        els.noteZone.hidden = true;
        row.hidden = false;
        els.taskError.hidden = true;
        ctx.resize();
      });
    }
    const limit = (input, max) => input.addEventListener('input', () => {
      const cut = M.cut(input.value, max);
      if (cut !== input.value) input.value = cut;
    });
    limit(els.rejectReason, M.LIMITS.reason);
    limit(els.completeNote, M.LIMITS.note);
    els.rejectSubmit.addEventListener('click', () => {
      const reason = els.rejectReason.value.trim();
      if (!reason) {
        els.taskError.textContent = t('edit_todo.error.reason_required');
        els.taskError.hidden = false;
        ctx.resize();
        return;
      }
      taskAnswer(ctx, els.rejectSubmit, '/reject', { reason });
    });
    els.noteSubmit.addEventListener('click', () => {
      const note = els.completeNote.value.trim();
      taskAnswer(ctx, els.noteSubmit, '/complete-assignment', { result_note: note || null }, () => {
        feedback(els.noteSubmit);
        setTimeout(closeSelf, FEEDBACK_MS);
      });
    });
  };

  window.EditTodoActions = { save, completeDetail, editDetail, setupTaskActions, feedback, closeSelf, FEEDBACK_MS, CONFETTI };
})();
