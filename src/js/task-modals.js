/* TaskModals: the assignee's reject and complete forms that the day widget
 * opens on a team task. The widget is made input-active while a form is
 * open, so that its field takes the keyboard, and handed back on close. */
(() => {
  'use strict';

  const kit = window.PageKit;
  const t = (k, v) => window.I18n.t(k, v);
  const FOCUS_DELAY_MS = 80;
  const NOTE_MAX = 300;

  let dialog = null;  // built on first use, reused after
  let submitFn = null;
  let busy = false;
  let onDone = null;  // the opener's follow-up after a successful submit

  const toast = (msg, kind) => { try { window.PanelShared.toast(msg, kind); } catch (_) { /* no toast module */ } };

  const build = () => {
    if (dialog) return dialog;
    if (window.PanelShared && window.PanelShared.ensureStyles) window.PanelShared.ensureStyles();
    const wrap = document.createElement('div');
    wrap.className = 'ps-modal task-modal hidden';
    wrap.innerHTML = '<div class="ps-modal-card" role="dialog"><div class="ps-modal-header task-modal-title"></div>' +
      '<div class="ps-modal-body"><textarea class="task-modal-field" rows="4" style="width:100%;box-sizing:border-box;resize:vertical"></textarea>' +
      '<div class="task-modal-counter" style="text-align:right;font-size:12px"></div></div>' +
      '<div class="ps-modal-footer"><button type="button" class="ps-btn task-modal-cancel"></button>' +
      '<button type="button" class="ps-btn ps-btn-primary task-modal-ok"></button></div></div>';
    document.body.appendChild(wrap);
    const field = wrap.querySelector('.task-modal-field');
    const counter = wrap.querySelector('.task-modal-counter');
    // Longer pastes are cut to the limit; the counter follows.
    field.addEventListener('input', () => {
      if (field.maxLength > 0 && field.value.length > field.maxLength) field.value = field.value.slice(0, field.maxLength);
      if (!counter.hidden) counter.textContent = t('team.complete.counter', { n: field.value.length });
    });
    wrap.querySelector('.task-modal-cancel').addEventListener('click', () => close());
    wrap.querySelector('.task-modal-ok').addEventListener('click', () => { if (submitFn) submitFn(); });
    wrap.addEventListener('keydown', (e) => { if (e.key === 'Escape') { e.preventDefault(); close(); } });
    dialog = { wrap, field, counter, title: wrap.querySelector('.task-modal-title'), ok: wrap.querySelector('.task-modal-ok'),
      cancel: wrap.querySelector('.task-modal-cancel') };
    return dialog;
  };

  const close = () => {
    if (!dialog || dialog.wrap.classList.contains('hidden')) return;
    dialog.wrap.classList.add('hidden');
    submitFn = null;
    busy = false;
    onDone = null;
    kit.invoke('deactivate_desktop_day', {}).catch(() => {});
  };

  const open = (kind, todoId, opts) => {
    const d = build();
    const reject = kind === 'reject';
    d.title.textContent = t(reject ? 'team.reject.title' : 'team.complete.title');
    d.field.value = '';
    d.field.placeholder = t(reject ? 'team.reject.placeholder' : 'team.complete.placeholder');
    if (reject) d.field.removeAttribute('maxlength');
    else d.field.maxLength = NOTE_MAX;
    d.counter.hidden = reject;
    d.counter.textContent = reject ? '' : t('team.complete.counter', { n: 0 });
    d.ok.textContent = t(reject ? 'team.reject.submit' : 'team.complete.submit');
    d.cancel.textContent = t(reject ? 'team.reject.cancel' : 'team.complete.cancel');
    d.wrap.classList.remove('hidden');
    submitFn = () => submit(kind, todoId);
    onDone = opts && typeof opts.onDone === 'function' ? opts.onDone : null;
    kit.invoke('activate_desktop_day_for_input', {}).catch(() => {});
    setTimeout(() => { try { d.field.focus(); } catch (_) { /* gone */ } }, FOCUS_DELAY_MS);
  };

  const submit = async (kind, todoId) => {
    if (busy) return;
    const text = dialog.field.value.trim();
    if (kind === 'reject' && !text) { toast(t('team.reject.required'), 'warn'); return; }
    busy = true;
    try {
      if (kind === 'reject') await window.API.rejectTask(todoId, text);
      else await window.API.completeAssignment(todoId, text || null, null, null);
    } catch (err) {
      busy = false;
      // A rejection without a text of its own says the action failed, never "[object Object]".
      toast(kit.errorText(err, t('team.modal.failed')), 'error');
      return;
    }
    const then = onDone;
    close();
    if (then) { try { then(); } catch (_) { /* the opener's own failure */ } }
    toast(t(kind === 'reject' ? 'team.reject.done' : 'team.complete.done'), 'success');
  };

  window.TaskModals = {
    openReject: (todoId, opts) => open('reject', todoId, opts),
    openComplete: (todoId, opts) => open('complete', todoId, opts),
    close,
    isOpen: () => !!dialog && !dialog.wrap.classList.contains('hidden'),
  };
})();
