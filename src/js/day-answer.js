/* What the day pages keep of a day's answer beyond what they draw. A huge day
 * is held once for drawing; copies sent to other windows (pin card) or kept
 * for the next start (cache) are bounded by what those show, because every
 * window shares one web process. A refused answer is told apart from a
 * failed one so the widget can say why it is empty. */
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

  window.DayAnswer = Object.freeze({ REFUSED, CACHE_MAX, PIN_MAX, isRefused, cacheable, around });
})();
