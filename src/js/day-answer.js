/* What the day pages keep of a day's answer beyond what they draw. A huge day
 * is held once for drawing; copies sent to other windows (pin card) or kept
 * for the next start (cache) are bounded by what those show, because every
 * window shares one web process. A refused answer is told apart from a
 * failed one so the widget can say why it is empty. A day bigger than a view
 * can show keeps, per hour and per quadrant, only the first items a view could
 * draw, with the counts of all of them. */
(() => {
  'use strict';
  // The service's answer was over the page's size bound (set by API.request).
  const REFUSED = 'answer_too_large';
  // Items the cache keeps for a head start; a bigger day is fetched afresh.
  const CACHE_MAX = 500;
  // Entries the pin card gets around its current one; it shows a handful.
  const PIN_MAX = 100;

  const isRefused = (err) => !!err && err.code === REFUSED;

  const cacheable = (items) => Array.isArray(items) && items.length <= CACHE_MAX;

  // At most `max` entries of `list` around `idx`; answers { list, idx } with idx re-based.
  const around = (list, idx, max = PIN_MAX) => {
    if (list.length <= max) return { list, idx };
    const from = Math.max(0, Math.min(idx - Math.floor(max / 4), list.length - max));
    return { list: list.slice(from, from + max), idx: idx - from };
  };

  // A day of up to this many items is kept whole.
  const KEEP_ALL = 1000;
  // Kept of each source in each hour: the timeline draws a few an hour and its
  // overflow list a screenful.
  const PER_HOUR = 60;
  // Kept of each source in each quadrant (and of undated items, which only
  // the quadrants show).
  const PER_QUADRANT = 200;
  const SOURCES = ['mine', 'in'];

  // `rules`: sourceOf(t) -> 'mine'|'in', hoursOf(t) -> hours the timeline puts
  // it in ([] for none), quadrantOf(t) -> 1..4. Answers { items, summary }:
  // summary is null for a day kept whole, else the counts of every item by
  // scope ('d' dated, 'p' all, 'h<hour>', 'q<quadrant>') and source.
  const keepShown = (items, rules, keepAll = KEEP_ALL) => {
    if (!Array.isArray(items) || items.length <= keepAll) return { items: items || [], summary: null };
    const counts = Object.create(null);
    const seen = Object.create(null);
    const bump = (map, key) => (map[key] = (map[key] || 0) + 1);
    const kept = [];
    for (const t of items) {
      const src = rules.sourceOf(t);
      const hours = t.start_time ? rules.hoursOf(t) : [];
      const q = rules.quadrantOf(t);
      bump(counts, `p:${src}`);
      if (t.start_time) bump(counts, `d:${src}`);
      bump(counts, `q${q}:${src}`);
      let keep = bump(seen, `q${q}:${src}`) <= PER_QUADRANT;
      for (const h of hours) {
        bump(counts, `h${h}:${src}`);
        if (bump(seen, `h${h}:${src}`) <= PER_HOUR) keep = true;
      }
      // Dated items the timeline does not place (all-day habits) are listed apart.
      if (t.start_time && !hours.length && bump(seen, `a:${src}`) <= PER_HOUR) keep = true;
      if (keep) kept.push(t);
    }
    return { items: kept, summary: { total: items.length, counts } };
  };

  // How many items of `scope` pass `filter` ('all', 'mine' or 'in').
  const count = (summary, scope, filter) => {
    const of = (src) => summary.counts[`${scope}:${src}`] || 0;
    return !filter || filter === 'all' ? SOURCES.reduce((n, src) => n + of(src), 0) : of(filter);
  };

  // The source chips' counts of `scope`, as DayLayout.sourceCounts gives them.
  const sourceCounts = (summary, scope) => ({ all: count(summary, scope, 'all'), mine: count(summary, scope, 'mine'), in: count(summary, scope, 'in') });

  window.DayAnswer = Object.freeze({ REFUSED, CACHE_MAX, PIN_MAX, KEEP_ALL, PER_HOUR, PER_QUADRANT, isRefused, cacheable, around, keepShown, count, sourceCounts });
})();
