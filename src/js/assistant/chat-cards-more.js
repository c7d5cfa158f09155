/* The assistant's confirmation cards: topic, delete, past time, clarify,
 * dispatch and anniversary. */
(() => {
  'use strict';
  const C = window.ChatCards;
  const U = window.ChatUtil;
  const t = (key, vars) => window.I18n.t(key, vars);
  const app = () => window.ChatApp;
  const { el, button, shell, setStatus, done } = C;

  // Sends a card answer and shows the service's message (or `okText`); a failure re-opens the card.
  const act = async (card, message, okText, failText) => {
    if (card.dataset.cardStatus !== 'idle') return null;
    setStatus(card, 'submitting');
    try {
      const res = await app().ask(message, [], { quiet: true });
      setStatus(card, 'consumed');
      const routed = window.ChatRouting.route(res);
      if (routed.kind === 'message' || routed.kind === 'past_time') done(card, okText(res));
      else app().showAnswer(res, { fromCard: true });
      return res;
    } catch (e) {
      setStatus(card, 'idle');
      done(card, failText(window.PageKit.errorText(e) || t('chat.error_unknown')));
      return null;
    }
  };
  const cancelLocally = (card, key) => { setStatus(card, 'consumed'); done(card, t(key)); };

  // ---- topic ---------------------------------------------------------------------------------
  const topic = (data) => {
    const d = data || {};
    const card = shell('topic-card');
    const titles = (Array.isArray(d.candidates) ? d.candidates : []).map((c) => String(typeof c === 'string' ? c : (c && c.title) || ''));
    let mode = d.default_mode === 'merged' ? 'merged' : 'multi';
    const ticks = titles.map((title) => {
      const row = el('label', 'topic-row');
      const box = el('input');
      box.type = 'checkbox';
      box.checked = true;
      const name = el('input', 'topic-title');
      name.value = title;
      // One candidate opens directly on its name; several can be unticked too.
      if (titles.length > 1) row.append(box);
      row.append(name);
      card.appendChild(row);
      return { box, name };
    });
    if (titles.length > 1) {
      const modes = el('div', 'topic-modes');
      for (const m of ['multi', 'merged']) {
        const b = button('chip', t('chat.topic.mode.' + m), () => { mode = m; modes.querySelectorAll('.chip').forEach((x) => x.classList.toggle('chosen', x === b)); });
        if (m === mode) b.classList.add('chosen');
        modes.appendChild(b);
      }
      card.appendChild(modes);
    }
    const picks = (start) => {
      const chosen = ticks.filter((x) => x.box.checked).map((x) => x.name.value.trim()).filter(Boolean);
      if (mode === 'merged' || chosen.length === 1) return [{ title: chosen.join('、').slice(0, 64), start_time: start }];
      return chosen.map((title) => ({ title, start_time: start }));
    };
    const create = (start, b) => {
      if (!picks(start).length || !picks(start)[0].title) return;
      if (b) b.classList.add('chosen');
      act(card, 'CLARIFY_REPLY:' + JSON.stringify({ kind: 'topic_create', mode: titles.length > 1 ? mode : 'merged', picks: picks(start) }),
        (res) => res.message || t('chat.topic.created'), (e) => t('chat.topic.create_failed') + ': ' + e);
    };
    const presets = el('div', 'topic-presets');
    for (const p of U.topicPresets(new Date())) {
      const b = button('chip', t(p.key));
      b.dataset.start = p.start;
      b.addEventListener('click', () => create(p.start, b));
      presets.appendChild(b);
    }
    // "Pick it myself": the date wheel, then the time wheel (starting at now).
    const ownBtn = button('chip topic-own', t('chat.topic.preset.own'), () => {
      C.pickWith(ownBtn, window.WheelDatePicker, '', (date) => {
        C.pickWith(ownBtn, window.WheelTimePicker, U.hm(new Date()), (time) => create(`${date}T${time}:00`, ownBtn));
      });
    });
    presets.append(ownBtn);
    card.appendChild(presets);
    card.appendChild(button('card-btn', t('chat.topic.dismiss'), () => act(card, 'CLARIFY_REPLY:' + JSON.stringify({ kind: 'topic_cancel' }),
      (res) => res.message || t('chat.topic.dismissed'), (e) => t('chat.topic.cancel_failed') + ': ' + e)));
    return card;
  };

  // ---- delete ---------------------------------------------------------------------------------
  const deleteCard = (data) => {
    const d = data || {};
    const card = shell('delete-card');
    if (d.delete_mode === 'single' || !Array.isArray(d.items)) {
      const it = (Array.isArray(d.items) && d.items[0]) || d.item || d;
      card.appendChild(el('div', 'card-title', it.title || t('chat.delete.untitled')));
      if (it.start_time || it.time) card.appendChild(el('div', 'card-desc', it.start_time || it.time));
    } else {
      card.appendChild(el('div', 'card-title', t('chat.delete.batch_count', { n: d.items.length })));
      d.items.slice(0, 5).forEach((it) => card.appendChild(el('div', 'list-row', it.title || t('chat.delete.untitled'))));
      const aggregated = Number(d.unique_title_count) > 0 && Number(d.unique_title_count) < d.items.length;
      if (d.items.length > 5 && !aggregated) card.appendChild(el('div', 'card-desc', t('chat.delete.more', { n: d.items.length - 5 })));
    }
    const row = el('div', 'card-actions');
    row.append(
      button('card-btn', t('common.cancel'), () => cancelLocally(card, 'chat.delete.cancelled')),
      button('card-btn danger', t('chat.delete.confirm'), () => act(card, 'DELETE_CONFIRM:' + JSON.stringify(d),
        (res) => '✓ ' + (res.message || t('chat.delete.done')), (e) => '✗ ' + t('chat.delete.failed') + e)));
    card.appendChild(row);
    return card;
  };

  // ---- past time ------------------------------------------------------------------------------
  const pastTime = (data) => {
    const d = data || {};
    const card = shell('past-card');
    card.appendChild(el('div', 'card-title', t('chat.past.title')));
    const items = Array.isArray(d.past_items) && d.past_items.length ? d.past_items : [d];
    for (const it of items) card.appendChild(el('div', 'list-row', `${it.title || ''} ${it.start_time || ''}`));
    const action = d.pending_action || (items.length > 1 ? { intent: d.intent || 'CREATE', items }
      : { intent: d.intent || 'CREATE', title: items[0].title, description: items[0].description, start_time: items[0].start_time,
        end_time: items[0].end_time, priority: items[0].priority || 0, remind_before: items[0].remind_before });
    const row = el('div', 'card-actions');
    row.append(
      button('card-btn', t('common.cancel'), () => cancelLocally(card, 'chat.past.cancelled')),
      button('card-btn primary', t('common.confirm'), () => act(card, 'PAST_TIME_CONFIRM:' + JSON.stringify(action),
        (res) => res.message || t('chat.past.done'), () => t('chat.past.failed'))));
    card.appendChild(row);
    return card;
  };

  // ---- clarify --------------------------------------------------------------------------------
  const clarify = (data) => {
    const d = data || {};
    const card = shell('clarify-card');
    const boxes = (Array.isArray(d.candidates) ? d.candidates : []).map((c) => {
      const row = el('label', 'list-row');
      const box = el('input');
      box.type = 'checkbox';
      box.value = String(c.id);
      row.append(box, el('span', 'row-title', c.title || ''), el('span', 'row-time', c.start_time || c.time || ''));
      card.appendChild(row);
      return box;
    });
    const go = button('card-btn danger', t('chat.clarify.delete'));
    const recount = () => {
      const n = boxes.filter((b) => b.checked).length;
      go.textContent = n ? t('chat.clarify.delete_n', { n }) : t('chat.clarify.delete');
    };
    boxes.forEach((b) => b.addEventListener('change', recount));
    go.addEventListener('click', () => {
      const ids = boxes.filter((b) => b.checked).map((b) => b.value);
      if (!ids.length) return;
      act(card, 'CLARIFY_REPLY:' + JSON.stringify({ picked_ids: ids, pending: d.pending || { intent: 'DELETE' } }),
        (res) => res.message || t('chat.delete.done'), (e) => '✗ ' + e);
    });
    const row = el('div', 'card-actions');
    row.append(button('card-btn', t('common.cancel'), () => cancelLocally(card, 'chat.clarify.cancelled')), go);
    card.appendChild(row);
    return card;
  };

  window.ChatCards = Object.assign(window.ChatCards, { topic, deleteCard, pastTime, clarify, act });
})();
