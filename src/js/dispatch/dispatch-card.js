/* DispatchCard: the confirmation card of a smart dispatch (a preview, or the
 * form that asks for a missing time) and its date and time wheels. */
(() => {
  'use strict';

  const M = window.DispatchModel;
  const t = (k, v) => window.I18n.t(k, v);
  const str = (v) => (v === undefined || v === null ? '' : String(v));

  const el = (tag, cls, text) => {
    const e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  };

  const pickDate = (anchor, value, done) => window.WheelDatePicker.open({
    anchor, value: value || M.dateText(new Date()), title: t('dispatch.pick_date'), softBackdrop: true,
    onConfirm: (v) => { if (v) done(v); },
  });
  const pickTime = (anchor, value, done) => window.WheelTimePicker.open({
    anchor, value: value || M.timeText(new Date()), title: t('dispatch.pick_time'), singleClickCommit: true, softBackdrop: true,
    onConfirm: (v) => { if (v) done(v); },
  });

  const draftDate = (draft) => (/^(\d{4}-\d{2}-\d{2})/.exec(str(draft.start_time)) || [])[1] || '';
  const draftTime = (draft) => (/T(\d{2}:\d{2})/.exec(str(draft.start_time)) || [])[1] || '';

  // The due of a missing-time draft once a time is picked: the hint's date
  // (or the picked date), "T", the picked HH:mm, ":00"; else null.
  const missingStart = (draft) => {
    if (!draft.pickedTime) return null;
    const date = draft.date_hint || draft.pickedDate;
    return date ? `${date}T${draft.pickedTime}:00` : null;
  };

  // Opens the wheels that the draft's due row asks for; `done` re-renders.
  const pickDue = (anchor, draft, done) => {
    if (draft.missingTime) {
      if (draft.date_hint) {
        pickTime(anchor, draft.pickedTime || draft.suggested_time, (v) => { draft.pickedTime = v; done(); });
        return;
      }
      pickDate(anchor, draft.pickedDate, (d) => {
        pickTime(anchor, draft.pickedTime || draft.suggested_time, (v) => { draft.pickedDate = d; draft.pickedTime = v; done(); });
      });
      return;
    }
    pickDate(anchor, draftDate(draft), (d) => {
      pickTime(anchor, draftTime(draft), (v) => { draft.start_time = `${d}T${v}:00`; done(); });
    });
  };

  const dueLabel = (draft) => {
    if (!draft.missingTime) return draft.start_time ? M.dueText(draft.start_time) : t('dispatch.card.no_due');
    if (draft.date_hint) return draft.pickedTime || t('dispatch.card.pick_time_btn');
    return draft.pickedDate && draft.pickedTime ? `${draft.pickedDate} ${draft.pickedTime}` : t('dispatch.card.pick_due_btn');
  };

  // handlers: { onConfirm, onCancel, onRepick }
  const render = (card, draft, names, handlers) => {
    card.textContent = '';
    const head = el('div', 'dp-cc-head');
    head.appendChild(el('span', 'dp-cc-bolt', '⚡'));
    const ht = el('div', 'dp-cc-head-text');
    ht.appendChild(el('div', 'dp-cc-title', t('dispatch.card.title')));
    ht.appendChild(el('div', 'dp-cc-sub', t('dispatch.card.sub')));
    head.appendChild(ht);
    card.appendChild(head);
    const row = (icon, label, value) => {
      const r = el('div', 'dp-cc-row');
      r.appendChild(el('span', 'dp-cc-label', `${icon} ${t(label)}`));
      if (value) r.appendChild(value);
      card.appendChild(r);
      return r;
    };
    row('📋', 'dispatch.card.task', el('b', 'dp-cc-value', str(draft.title)));
    const due = el('div', 'dp-cc-value');
    if (draft.missingTime && draft.date_hint) due.appendChild(el('span', 'dp-cc-date', draft.date_hint));
    const dueBtn = el('button', 'dp-cc-due', dueLabel(draft));
    dueBtn.type = 'button';
    dueBtn.id = 'dp-cc-due';
    dueBtn.addEventListener('click', () => handlers.onRepick(dueBtn));
    due.appendChild(dueBtn);
    row('⏰', 'dispatch.card.due', due);
    row('👥', 'dispatch.card.to', el('span', 'dp-cc-value', names.join('、')));
    if (str(draft.description).trim()) row('📝', 'dispatch.card.desc', el('span', 'dp-cc-value dp-cc-desc', str(draft.description)));
    const foot = el('div', 'dp-cc-foot');
    const cancel = el('button', 'dp-btn', t('dispatch.cancel'));
    cancel.type = 'button';
    cancel.id = 'dp-cc-cancel';
    const ok = el('button', 'dp-btn dp-primary', t('dispatch.card.confirm'));
    ok.type = 'button';
    ok.id = 'dp-cc-confirm';
    cancel.addEventListener('click', handlers.onCancel);
    ok.addEventListener('click', handlers.onConfirm);
    foot.appendChild(cancel);
    foot.appendChild(ok);
    card.appendChild(foot);
    return { dueBtn, buttons: [cancel, ok] };
  };

  window.DispatchCard = Object.freeze({ render, pickDue, missingStart, pickDate, pickTime });
})();
