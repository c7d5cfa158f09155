/* The edit-to-do popup page: picks its face from the window data, fills the
 * form or the detail card, sizes its window, and handles the keys, the date
 * pickers and its own copy menu. */
(() => {
  'use strict';

  const M = window.EditTodoModel;
  const D = window.EditTodoDetail;
  const A = window.EditTodoActions;
  const { str } = M;
  const { invoke, onReady } = window.PageKit;
  const t = (key, vars) => window.I18n.t(key, vars);
  const $ = (id) => document.getElementById(id);

  const data = M.readData();
  const todo = data.todo;
  const flags = M.flagsOf(todo, M.currentUserId());
  const els = {
    shell: $('shell'), header: $('header'), heading: $('heading'), main: $('main'), form: $('form'), detail: $('detail'),
    title: $('titleInput'), desc: $('descInput'), time: $('timeInput'), remind: $('remindInput'), titleCount: $('titleCount'),
    descCount: $('descCount'), footer: $('footer'), left: $('leftBtn'), right: $('rightBtn'), save: $('rightBtn'),
    formError: $('formError'), taskActions: $('taskActions'), taskMainRow: $('taskMainRow'), rejectZone: $('rejectZone'),
    noteZone: $('noteZone'), rejectReason: $('rejectReason'), completeNote: $('completeNote'), rejectSubmit: $('rejectSubmit'),
    noteSubmit: $('noteSubmit'), taskError: $('taskError'), copyMenu: $('copyMenu'),
  };

  const ctx = {
    todo, flags, els, token: data.token, serverUrl: data.serverUrl, saving: false, done: false,
    showError(text) {
      els.formError.textContent = text;
      els.formError.hidden = !text;
      scheduleResize();
    },
    resize: () => scheduleResize(),
  };

  // ---- 1. theme ----------------------------------------------------------------------

  const theme = str(todo._theme);
  const hasTokens = todo._theme_tokens && typeof todo._theme_tokens === 'object';
  if (hasTokens) M.applyThemeTokens(document.body, todo._theme_tokens);
  if (hasTokens || (theme && theme !== 'dark')) {
    document.body.classList.add('schedule-theme-bridge');
    document.documentElement.classList.add('schedule-theme-bridge-root');
  }
  if (M.THEMES.includes(theme)) {
    if (window.Theme) window.Theme.apply(theme);
    for (const c of [...document.body.classList]) if (c.startsWith('theme-')) document.body.classList.remove(c);
    document.body.classList.add(`theme-${theme}`);
  }
  if (todo._open_source === 'dayView') document.body.classList.add('day-view-surface');
  if (todo._open_entry === 'notifyCenterTaskAssigned') document.body.classList.add('notify-center-task-receive');

  // ---- 2. heading, 3. detail actions ---------------------------------------------------

  const headingKey = () => {
    if (flags.create) return 'edit_todo.heading.new';
    if (flags.readOnly) return flags.personalDayViewDetail ? 'edit_todo.heading.detail_personal' : 'edit_todo.heading.detail_task';
    return 'edit_todo.heading.edit';
  };
  els.heading.setAttribute('data-i18n', headingKey());
  els.heading.textContent = t(headingKey());
  document.title = t(headingKey());

  if (flags.detailActions) {
    els.left.setAttribute('data-i18n', 'common.edit');
    els.right.setAttribute('data-i18n', 'edit_todo.complete');
    els.right.classList.remove('et-primary');
    els.right.classList.add('et-success');
    els.left.textContent = t('common.edit');
    els.right.textContent = t('edit_todo.complete');
  }

  // ---- 7. the form ---------------------------------------------------------------------

  const counter = (input, out, max) => {
    const update = () => {
      const cut = M.cut(input.value, max);
      if (cut !== input.value) input.value = cut;
      out.textContent = `${M.codePoints(input.value)}/${max}`;
    };
    input.addEventListener('input', update);
    return update;
  };
  els.title.value = M.cut(str(todo.title), M.LIMITS.title);
  els.desc.value = M.cut(str(todo.description), M.LIMITS.description);
  els.time.value = M.inputTime(todo.start_time);
  els.remind.value = String(M.leadOf(todo));
  const updateTitleCount = counter(els.title, els.titleCount, M.LIMITS.title);
  const updateDescCount = counter(els.desc, els.descCount, M.LIMITS.description);
  updateTitleCount();
  updateDescCount();

  // ---- 4. read-only, 5. assigned task, 6. feedback block ---------------------------------

  if (flags.readOnly) {
    for (const input of [els.title, els.desc, els.time, els.remind]) input.disabled = true;
    els.form.hidden = true;
    els.detail.hidden = false;
    D.render(els.detail, todo, flags, ctx);
    els.footer.hidden = !flags.detailActions;
  }
  if (flags.received && !flags.completed) A.setupTaskActions(ctx);
  if (flags.dispatched && todo.assignment_state === 'rejected' && !flags.completed && str(todo.reject_reason)) {
    $('rejectFeedbackText').textContent = str(todo.reject_reason);
    $('rejectFeedback').hidden = false;
  }

  // ---- buttons and keys --------------------------------------------------------------------

  els.left.addEventListener('click', () => (flags.detailActions ? A.editDetail(ctx) : A.closeSelf()));
  els.right.addEventListener('click', () => (flags.detailActions ? A.completeDetail(ctx, els.right) : A.save(ctx)));
  $('closeBtn').addEventListener('click', () => A.closeSelf());
  els.form.addEventListener('submit', (e) => e.preventDefault());

  const hideCopyMenu = () => { els.copyMenu.hidden = true; };
  document.addEventListener('keydown', (e) => {
    if (e.key === 'Escape') {
      e.preventDefault();
      if (!els.copyMenu.hidden) hideCopyMenu();
      else A.closeSelf();
      return;
    }
    if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) {
      e.preventDefault();
      if (!flags.readOnly) A.save(ctx);
    }
  });

  // Our own copy menu outside editable fields; those keep the standard one.
  const editable = (node) => node && node.closest && node.closest('input:not([disabled]):not([readonly]), textarea:not([disabled]):not([readonly]), [contenteditable="true"]');
  document.addEventListener('contextmenu', (e) => {
    if (editable(e.target)) return;
    e.preventDefault();
    const text = String(window.getSelection ? window.getSelection() : '').trim();
    if (!text) {
      hideCopyMenu();
      return;
    }
    els.copyMenu.hidden = false;
    els.copyMenu.style.left = `${Math.min(e.clientX, Math.max(0, window.innerWidth - 90))}px`;
    els.copyMenu.style.top = `${Math.min(e.clientY, Math.max(0, window.innerHeight - 36))}px`;
    els.copyMenu.dataset.text = text;
  });
  document.addEventListener('mousedown', (e) => { if (!els.copyMenu.contains(e.target)) hideCopyMenu(); });
  $('copyItem').addEventListener('click', () => {
    const text = els.copyMenu.dataset.text || '';
    hideCopyMenu();
    try { navigator.clipboard.writeText(text).catch(() => {}); } catch (_) { /* no clipboard */ }
  });

  // ---- 8. size -------------------------------------------------------------------------------

  const outer = (node) => {
    if (!node || node.hidden) return 0;
    const cs = window.getComputedStyle(node);
    return node.getBoundingClientRect().height + (parseFloat(cs.marginTop) || 0) + (parseFloat(cs.marginBottom) || 0);
  };

  const dayViewWidth = () => {
    if (flags.dispatchTask) return flags.showDescription ? 380 : 320;
    return flags.showDescription ? 340 : 320;
  };

  const measure = () => {
    const args = { todoId: str(todo.id), theme: theme || null, roundWindow: flags.personalDayViewDetail };
    if (!flags.readOnly) {
      const footer = els.footer.hidden ? 0 : els.footer.getBoundingClientRect().height;
      args.height = Math.ceil(els.header.getBoundingClientRect().height + els.main.scrollHeight + footer) + 2;
    } else if (flags.dayViewDetail) {
      const cs = window.getComputedStyle(els.main);
      const inner = (parseFloat(cs.paddingTop) || 0) + (parseFloat(cs.paddingBottom) || 0);
      args.height = Math.ceil(els.header.getBoundingClientRect().height + inner + outer(els.detail) + outer(els.taskActions) +
        outer(els.formError) + outer(els.footer)) + 2;
      args.width = dayViewWidth();
    } else {
      args.height = Math.ceil(els.shell.scrollHeight) + 4;
    }
    return args;
  };

  let pending = null;
  const sendSize = () => invoke('resize_edit_todo_popup', measure()).catch(() => null);
  function scheduleResize() {
    if (pending) return;
    pending = window.requestAnimationFrame(() => {
      pending = null;
      sendSize();
    });
  }

  const start = () => {
    window.requestAnimationFrame(() => {
      if (flags.readOnly) {
        // The new width changes the wrapping: measure again once it is in place.
        sendSize().then(() => window.requestAnimationFrame(sendSize));
        return;
      }
      sendSize();
      if (document.fonts && document.fonts.ready) document.fonts.ready.then(sendSize, () => {});
      if (document.readyState === 'complete') sendSize();
      else window.addEventListener('load', sendSize, { once: true });
    });
    if (!flags.readOnly) {
      els.title.focus();
      els.title.select();
    }
    if (window.QuonSelect && typeof window.QuonSelect.enhanceAll === 'function') window.QuonSelect.enhanceAll(document);
  };

  window.addEventListener('i18n:changed', () => {
    if (flags.readOnly) D.render(els.detail, todo, flags, ctx);
    updateTitleCount();
    updateDescCount();
    scheduleResize();
  });

  window.EditTodoPage = { ctx, flags, measure, save: () => A.save(ctx) };
  onReady(start);
})();
