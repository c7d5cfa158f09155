/* PinCardFeed: the day page's side of the pin card. It sends the card the
 * day's open to-dos, answers the card's request for them and toggles it. */
(() => {
  'use strict';
  const { emit, listen, invoke, send } = window.PageKit;
  const { pad2 } = window.CalendarUtil;

  let cardOpen = false;
  let lastTodos = [];
  let opener = null;

  const startMs = (t) => {
    const d = t && t.start_time ? new Date(t.start_time) : null;
    return d && !Number.isNaN(d.getTime()) ? d.getTime() : null;
  };

  // The payload of `pin-card-data` for `todos` at `now` (ms).
  const payload = (todos, now) => {
    // Each start is parsed once: a sort that parsed in its comparisons froze a big day.
    const list = (todos || [])
      .filter((t) => t && t.status !== 'completed')
      .map((t) => ({ t, ms: startMs(t) }))
      .filter((x) => x.ms !== null)
      .sort((a, b) => a.ms - b.ms)
      .map(({ t, ms }) => {
        const d = new Date(ms);
        return { id: t.id, time: `${pad2(d.getHours())}:${pad2(d.getMinutes())}`, title: t.title || '', ms, overdue: ms < now, completed: false };
      });
    if (!list.length) return { state: 'empty' };
    let idx = list.findIndex((x) => x.overdue);
    if (idx < 0) idx = list.findIndex((x) => !x.overdue);
    const part = window.DayAnswer.around(list, Math.max(0, idx));
    return { state: 'normal', list: part.list, currentIdx: part.idx };
  };

  const counts = (todos) => {
    const c = {};
    for (const t of todos || []) { const s = String(t.status || 'none'); c[s] = (c[s] || 0) + 1; }
    return Object.keys(c).map((k) => `${k}=${c[k]}`).join(',');
  };

  // Counts only: titles never reach the log.
  const sendNow = () => {
    const p = payload(lastTodos, Date.now());
    send('pin_log', { msg: `feed open=${cardOpen} todos=${lastTodos.length} ${counts(lastTodos)}` });
    send('pin_log', { msg: `feed sent=${p.list ? p.list.length : 0}` });
    emit('pin-card-data', p);
  };

  const publish = (todos) => {
    lastTodos = Array.isArray(todos) ? todos.slice() : [];
    sendNow();
  };

  const toggleCard = async () => {
    if (cardOpen) {
      cardOpen = false;
      try { await invoke('close_pin_card'); } catch (e) { console.warn('[pin-card-feed] close_pin_card failed:', e); }
      return false;
    }
    try {
      await invoke('open_pin_card');
    } catch (e) {
      console.warn('[pin-card-feed] open_pin_card failed:', e);
      return false;
    }
    cardOpen = true;
    sendNow();
    return true;
  };

  const attach = (openDetail) => {
    opener = openDetail;
    listen('pin-card-request-data', () => { cardOpen = true; sendNow(); });
    listen('pin_card_open_detail', (e) => {
      const id = window.PageKit.payloadOf(e)?.id;
      const hit = lastTodos.find((t) => String(t.id) === String(id));
      if (hit && typeof opener === 'function') opener(hit);
    });
  };

  window.PinCardFeed = { publish, toggleCard, attach, payload, isOpen: () => cardOpen };
})();
