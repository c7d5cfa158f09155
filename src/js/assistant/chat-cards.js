/* ChatCards: the cards of the assistant's answers. The shared card shell with
 * its status, safe option labels, the quota card, reply chips, the list card
 * and the choice cards; further cards in chat-cards-more.js. Every service
 * text is set as text. */
(() => {
  'use strict';
  const U = window.ChatUtil;
  const t = (key, vars) => window.I18n.t(key, vars);
  const app = () => window.ChatApp;
  const HINT_GAP_MS = 1200;
  const CLOSED = { expired: 'chat.card.expired', superseded: 'chat.card.superseded', consumed: 'chat.card.consumed' };

  const el = (tag, cls, text) => {
    const e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined && text !== null) e.textContent = String(text);
    return e;
  };
  const button = (cls, text, onClick) => {
    const b = el('button', cls, text);
    b.type = 'button';
    if (onClick) b.addEventListener('click', onClick);
    return b;
  };

  // A label the service may show: not empty, no protocol word with ":", no text key.
  const safeLabel = (label) => {
    const s = typeof label === 'string' ? label.trim() : '';
    if (!s) return null;
    if (/^[A-Z][A-Z0-9_]*:/.test(s)) return null;
    if (/^[a-z][a-z0-9_]*(\.[a-z0-9_]+)+$/.test(s)) return null;
    return s;
  };

  // A card whose status guards it: closed cards answer clicks with one hint per 1.2 s.
  const shell = (cls) => {
    const card = el('div', 'chat-card ' + (cls || ''));
    card.dataset.cardStatus = 'idle';
    let lastHint = -Infinity;
    card.addEventListener('click', (e) => {
      const key = CLOSED[card.dataset.cardStatus];
      if (!key) return;
      e.stopPropagation();
      e.preventDefault();
      const now = Date.now();
      if (now - lastHint < HINT_GAP_MS) return;
      lastHint = now;
      app().botBubble(t(key), false);
    }, true);
    return card;
  };
  const setStatus = (card, s) => {
    card.dataset.cardStatus = s;
    for (const c of card.querySelectorAll('button, input, select')) c.disabled = s === 'submitting';
  };

  // A wheel picker below its field; a short space below pads the message list for the picker.
  const PICKER_ROOM = 278 + 14;
  const pickWith = (anchor, picker, current, onPick, onCancel) => {
    if (!picker) return;
    const list = document.getElementById('messages');
    const short = !!list && window.innerHeight - anchor.getBoundingClientRect().bottom < PICKER_ROOM;
    if (short) list.style.paddingBottom = PICKER_ROOM + 'px';
    const over = () => { if (short) list.style.paddingBottom = ''; };
    picker.open({ anchor, value: current || undefined,
      onConfirm: (v) => { over(); if (v) onPick(v); else if (onCancel) onCancel(); },
      onCancel: () => { over(); if (onCancel) onCancel(); } });
  };
  // A chip that shows its picked value, or what to pick while empty.
  const pickChip = (cls, emptyKey, picker, value, onPick) => {
    const chip = button('chip ' + cls);
    const state = { value: value || '' };
    const draw = () => {
      chip.textContent = state.value || t(emptyKey);
      chip.classList.toggle('empty', !state.value);
    };
    chip.addEventListener('click', () => pickWith(chip, picker(), state.value, (v) => {
      state.value = v;
      chip.classList.remove('flash');
      draw();
      if (onPick) onPick(v);
    }));
    draw();
    return Object.assign(state, { chip });
  };
  const wheelDate = () => window.WheelDatePicker;
  const wheelTime = () => window.WheelTimePicker;
  // Flashes the chips still empty; true when none is.
  const allPicked = (fields) => {
    const empty = fields.filter((f) => f.value === '' || f.value === undefined || f.value === null);
    for (const f of empty) f.chip.classList.add('flash');
    return !empty.length;
  };

  const done = (card, text) => {
    const line = el('div', 'card-result', text);
    card.appendChild(line);
  };

  // Sends a card's answer; the card goes consumed, superseded or back to idle.
  const submit = async (card, message, control) => {
    if (card.dataset.cardStatus !== 'idle' || app().state.isProcessing) return null;
    if (control) control.classList.add('chosen');
    setStatus(card, 'submitting');
    let res;
    try {
      res = await app().ask(message, [], { quiet: true });
    } catch (e) {
      setStatus(card, 'idle');
      app().botBubble('⚠️ ' + (window.PageKit.errorText(e) || t('chat.error_unknown')), false);
      return null;
    }
    const routed = window.ChatRouting.route(res);
    if (routed.answer.action_type === 'REJECTED' && routed.kind !== 'quota') {
      setStatus(card, 'idle');
      app().botBubble(routed.answer.message || t('chat.no_result'), false);
      return null;
    }
    app().showAnswer(res, { fromCard: true });
    setStatus(card, routed.kind === 'choice' ? 'superseded' : 'consumed');
    return res;
  };

  // ---- quota ----------------------------------------------------------------------
  const quota = (kind, detail) => {
    const card = el('div', 'chat-card quota-card');
    card.dataset.kind = kind;
    card.appendChild(el('div', 'card-title', '⏳ ' + t('chat.quota.card.' + kind)));
    card.appendChild(el('div', 'card-desc', detail || t('chat.quota.card.' + kind + '_desc')));
    if (kind !== 'feature_limit') {
      card.appendChild(button('card-btn primary', t('chat.quota.invite_button'), () => window.ChatInvite && window.ChatInvite.open()));
    }
    return card;
  };

  // ---- reply chips ------------------------------------------------------------------
  const replyChips = (options) => {
    const card = shell('reply-chips');
    for (const opt of Array.isArray(options) ? options : []) {
      if (!opt || typeof opt !== 'object') continue;
      const label = safeLabel(opt.label || opt.text);
      const chip = button('chip', label || t('chat.choice.option_unavailable'));
      chip.disabled = !label;
      chip.addEventListener('click', () => {
        if (!opt.message) {
          const c = app().composer;
          if (opt.client_action === 'clear_selection') c.clear();
          if (!opt.client_action || opt.client_action === 'focus_input' || opt.client_action === 'clear_selection') c.focus();
          setStatus(card, 'consumed');
          return;
        }
        submit(card, String(opt.message), chip);
      });
      card.appendChild(chip);
    }
    return card;
  };

  // ---- list card ---------------------------------------------------------------------
  const LIST_KINDS = ['todos', 'reminders', 'anniversaries', 'received_tasks', 'sent_tasks'];
  const taskList = (data) => {
    const d = data || {};
    const kind = LIST_KINDS.includes(d.kind) ? d.kind : 'todos';
    const items = Array.isArray(d.items) ? d.items : [];
    const total = Number.isInteger(d.total) ? d.total : items.length;
    const card = el('div', 'chat-card list-card');
    const head = el('div', 'card-title', t('chat.task_list.title.' + kind));
    head.appendChild(el('span', 'card-count', t('chat.task_list.count', { n: total })));
    card.appendChild(head);
    if (!items.length) card.appendChild(el('div', 'card-empty', t('chat.task_list.empty.' + kind)));
    for (const it of items) {
      const row = el('div', 'list-row');
      row.appendChild(el('span', 'row-title', it.title || ''));
      const st = it.status === 'completed' || it.is_completed ? 'completed' : it.is_overdue ? 'overdue' : 'pending';
      row.appendChild(el('span', 'row-state ' + st, t('chat.task_list.state.' + st)));
      if (it.team_name) {
        const who = kind === 'sent_tasks'
          ? t('chat.task_list.to', { name: (it.assignee_names || []).join(', ') })
          : t('chat.task_list.from', { name: it.creator_name || '' });
        row.appendChild(el('span', 'row-team', it.team_name + ' · ' + who));
      }
      const start = it.start_time ? new Date(it.start_time) : null;
      row.appendChild(el('span', 'row-time', start && !isNaN(start)
        ? `${start.getMonth() + 1}/${start.getDate()} ${U.hm(start)}` : t('chat.task_list.no_due')));
      if (it.team_id && it.task_id) {
        row.classList.add('clickable');
        row.addEventListener('click', () => {
          window.PageKit.invoke('open_team_task_detail', { teamId: String(it.team_id), taskId: String(it.task_id),
            theme: (window.Theme && window.Theme.get()) || 'dark' }).catch(() => app().toast(t('chat.task_list.open_failed')));
        });
      }
      card.appendChild(row);
    }
    if (d.has_more) {
      const cursor = Number((d.query_spec && d.query_spec.cursor) || 0);
      const left = Math.max(0, total - cursor - items.length);
      card.appendChild(button('card-btn', t('chat.task_list.more', { n: left }), () => {
        const msg = t('chat.task_list.continue_message');
        app().userBubble(msg, []);
        app().ask(msg, []).then((res) => res && app().showAnswer(res));
      }));
    }
    return card;
  };

  // ---- choice cards -------------------------------------------------------------------
  const optionButton = (card, opt) => {
    const label = safeLabel(opt.label);
    const b = button('chip', label || t('chat.choice.option_unavailable'));
    b.disabled = !label;
    if (opt.danger) b.classList.add('danger');
    if (opt.id === 'confirm' || opt.value === 'confirm') b.classList.add('success');
    b.addEventListener('click', () => {
      if (opt.client_action === 'view_capabilities') { if (window.ChatCatalog) window.ChatCatalog.open(); return; }
      if (opt.client_action === 'fill_input') { app().composer.fill(String((opt.payload && opt.payload.text) || opt.message || '')); return; }
      if (!opt.message) { setStatus(card, 'consumed'); done(card, t('chat.choice.cancelled')); return; }
      submit(card, String(opt.message), b);
    });
    return b;
  };

  const timeCard = (c, card) => {
    for (const opt of c.options || []) card.appendChild(optionButton(card, opt));
    const ci = c.custom_input || {};
    if (!ci.enabled) return;
    const row = el('div', 'card-custom');
    const field = pickChip('time-field', 'chat.candidate.pick_time', wheelTime, '');
    const go = button('card-btn primary', t('chat.choice.submit'), () => {
      if (!allPicked([field])) return;
      submit(card, (ci.message_prefix || 'TIME_SELECT:') + JSON.stringify({ time: field.value }), go);
    });
    field.chip.addEventListener('keydown', (e) => { if (e.key === 'Enter' && field.value) { e.preventDefault(); go.click(); } });
    row.append(field.chip, go);
    card.appendChild(row);
  };

  const candidatesCard = (c, card) => {
    const opts = c.options || [];
    opts.forEach((opt, i) => {
      if (opt.client_action === 'view_capabilities' || opt.kind === 'cancel') return;
      const p = opt.payload || {};
      const row = optionButton(card, Object.assign({}, opt, { label: opt.label || p.title }));
      row.classList.add('candidate-row');
      row.dataset.index = String(p.index || i + 1);
      if (p.subtitle) row.appendChild(el('span', 'row-sub', p.subtitle));
      card.appendChild(row);
    });
    for (const opt of opts) {
      if (opt.client_action === 'view_capabilities' || opt.kind === 'cancel') card.appendChild(optionButton(card, opt));
    }
  };

  const confirmCard = (c, card) => {
    if (c.kind === 'todo_delete_confirm' && Array.isArray(c.items)) {
      c.items.forEach((it, i) => card.appendChild(el('div', 'list-row', `${i + 1}. ${it.title || ''} ${it.time || ''} ${it.state || ''}`)));
    }
    for (const opt of c.options || []) card.appendChild(optionButton(card, opt));
  };

  const dateRangeCard = (c, card) => {
    for (const opt of c.options || []) card.appendChild(optionButton(card, opt));
    const ci = c.custom_input || {};
    if (!ci.enabled) return;
    const from = pickChip('date-field', 'chat.choice.query_range.from', wheelDate, '');
    const to = pickChip('date-field', 'chat.choice.query_range.to', wheelDate, '');
    const go = button('card-btn primary', t('chat.choice.submit'), () => {
      if (!allPicked([from, to])) return;
      if (from.value > to.value) { app().toast(t('chat.choice.query_range.invalid')); return; }
      submit(card, (ci.message_prefix || 'QUERY_RANGE_SELECT:') + JSON.stringify({ date_from: from.value, date_to: to.value }), go);
    });
    const row = el('div', 'card-custom');
    row.append(from.chip, el('span', 'range-dash', '–'), to.chip, go);
    card.appendChild(row);
  };

  // One row per item: a time from the wheel picker, or one of the item's own options (its value sent as given).
  const batchRow = (it, isTime) => {
    const row = el('div', 'batch-row');
    row.appendChild(el('span', 'row-title', it.title || it.label || ''));
    const start = it.default !== undefined && it.default !== null ? String(it.default) : '';
    if (isTime) {
      const m = /^(\d{1,2}):(\d{2})$/.exec(start);
      const field = pickChip('batch-field', 'chat.candidate.pick_time', wheelTime, m ? m[1].padStart(2, '0') + ':' + m[2] : '');
      row.appendChild(field.chip);
      return { row, field };
    }
    const choices = el('div', 'batch-choices');
    const field = { value: '', chip: choices };
    for (const o of Array.isArray(it.options) ? it.options : []) {
      if (!o || typeof o !== 'object') continue;
      const label = safeLabel(o.label);
      const b = button('chip batch-choice', label || t('chat.choice.option_unavailable'), () => {
        field.value = o.value;
        choices.classList.remove('flash');
        for (const x of choices.children) x.classList.toggle('chosen', x === b);
      });
      b.disabled = !label;
      if (label && start !== '' && String(o.value) === start) { field.value = o.value; b.classList.add('chosen'); }
      choices.appendChild(b);
    }
    row.appendChild(choices);
    return { row, field };
  };

  const batchCard = (c, card) => {
    const items = Array.isArray(c.items) ? c.items : [];
    const isTime = c.type === 'multi_time_select';
    const rows = items.map((it) => {
      const r = batchRow(it, isTime);
      card.appendChild(r.row);
      return { it, field: r.field };
    });
    const s = c.submit || {};
    const go = button('card-btn primary', safeLabel(s.label) || t('chat.choice.submit'), () => {
      if (!allPicked(rows.map((r) => r.field))) return;
      const selections = rows.map(({ it, field }) => (isTime ? { item_id: it.item_id || it.id, time: field.value }
        : { item_id: it.item_id || it.id, value: field.value }));
      const body = { schema: c.schema, interaction_id: c.interaction_id, frame_revision: c.frame_revision, action_id: s.action_id, selections };
      submit(card, (s.message_prefix || (isTime ? 'BATCH_TIME_SELECT:' : 'INTERACTION_SUBMIT:')) + JSON.stringify(body), go);
    });
    card.appendChild(go);
    for (const opt of c.options || []) if (opt.kind === 'cancel' || opt.id === 'cancel') card.appendChild(optionButton(card, opt));
  };

  const RENDER = { time: timeCard, batch: batchCard, candidates: candidatesCard, confirm: confirmCard, date_range: dateRangeCard };
  const V1_TYPES = { time_select: 'time', multi_time_select: 'batch', multi_field_select: 'batch', candidate_list: 'candidates',
    confirm: 'confirm', date_range_select: 'date_range' };

  const choice = (c) => {
    const card = shell('choice-card');
    if (c.title) card.appendChild(el('div', 'card-title', c.title));
    if (c.schema === 'choice_card.v2') {
      const p = window.ZInteractionCardV2.plan(c);
      if (!p.drawn) card.appendChild(el('div', 'card-desc', p.recovery || t('chat.choice.component_unavailable')));
      for (const part of p.parts) RENDER[part.renderer](Object.assign({ options: [] }, part.card, { schema: c.schema }), card);
      return card;
    }
    (RENDER[V1_TYPES[c.type]] || confirmCard)(c, card);
    return card;
  };

  window.ChatCards = Object.assign(window.ChatCards || {}, { el, button, safeLabel, shell, setStatus, submit, done, quota, pickWith, pickChip,
    replyChips, taskList, choice });
})();
