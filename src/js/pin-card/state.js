/* PinCardState: what the pin card shows, kept apart from the page. The day
 * widget's payload replaces the list; a user who stepped away from the
 * current item keeps the index they chose. */
(() => {
  'use strict';

  const WIDTH = 380;
  const COLLAPSED = 42;
  const EXPANDED = 240;

  const clamp = (i, n) => (n <= 0 ? 0 : Math.min(Math.max(0, i), n - 1));
  const toIndex = (v) => (Number.isInteger(v) ? v : 0);

  const initial = () => ({ list: [], currentIdx: 0, displayIdx: 0, isEmpty: true, expanded: false });

  // The next state after a `pin-card-data` payload.
  const receive = (s, payload) => {
    const p = payload && typeof payload === 'object' ? payload : {};
    const list = Array.isArray(p.list) ? p.list.filter((x) => x && typeof x === 'object') : [];
    if (p.state === 'empty' || !list.length) return Object.assign({}, s, { list: [], currentIdx: 0, displayIdx: 0, isEmpty: true });
    const following = s.displayIdx === s.currentIdx;
    const currentIdx = clamp(toIndex(p.currentIdx), list.length);
    const displayIdx = following ? currentIdx : clamp(s.displayIdx, list.length);
    return Object.assign({}, s, { list, currentIdx, displayIdx, isEmpty: false });
  };

  const step = (s, by) => (s.isEmpty ? s : Object.assign({}, s, { displayIdx: clamp(s.displayIdx + by, s.list.length) }));
  const recenter = (s) => Object.assign({}, s, { displayIdx: s.currentIdx });

  // The strip as keys and values; the page turns keys into texts.
  const view = (s) => {
    if (s.isEmpty || !s.list.length) {
      return { empty: true, overdue: false, labelKey: '', time: '', title: '', titleKey: '', chip: '',
        prevDisabled: true, nextDisabled: true, recenter: false, id: null };
    }
    const i = clamp(s.displayIdx, s.list.length);
    const item = s.list[i];
    const overdue = !!item.overdue;
    let labelKey = 'pin_card.later_label';
    if (overdue) labelKey = 'pin_card.overdue_label';
    else if (i === s.currentIdx) labelKey = 'pin_card.next_label';
    const title = item.title ? String(item.title) : '';
    return {
      empty: false,
      overdue,
      labelKey,
      time: item.time ? String(item.time) : '--:--',
      title,
      titleKey: title ? '' : 'common.empty_title',
      chip: s.list.length > 1 ? `${i + 1}/${s.list.length}` : '',
      prevDisabled: i <= 0,
      nextDisabled: i >= s.list.length - 1,
      recenter: i !== s.currentIdx,
      id: item.id === undefined || item.id === null ? null : item.id,
    };
  };

  // The expanded list: overdue, upcoming and done, each only when it has items.
  const groups = (list) => {
    const out = [
      { kind: 'overdue', labelKey: 'pin_card.group.overdue', items: [] },
      { kind: 'upcoming', labelKey: 'pin_card.group.upcoming', items: [] },
      { kind: 'done', labelKey: 'pin_card.group.done', items: [] },
    ];
    for (const item of list || []) {
      if (item.completed) out[2].items.push(item);
      else if (item.overdue) out[0].items.push(item);
      else out[1].items.push(item);
    }
    return out.filter((g) => g.items.length);
  };

  window.PinCardState = { WIDTH, COLLAPSED, EXPANDED, initial, receive, step, recenter, view, groups };
})();
