/* DayStart: the day page's session check, loaded in the head so that a
 * signed-out start hands over to the login window before the heavy scripts
 * of the page have loaded. DesktopDay.init waits for its answer. */
(() => {
  'use strict';
  const RETRY_MS = 300;

  const read = () => window.PageKit.invoke('get_credentials').then(
    (v) => (Array.isArray(v) ? v : []),
    (e) => { console.warn('[DesktopDay] get_credentials failed:', String((e && e.message) || e).slice(0, 200)); return []; });
  const hasToken = (c) => typeof c[0] === 'string' && c[0] !== '';

  // The credentials [token, server], read again once 300 ms later when the first read has no token.
  const session = (async () => {
    const first = await read();
    if (hasToken(first)) return first;
    await new Promise((r) => setTimeout(r, RETRY_MS));
    return read();
  })();

  window.DayStart = { session, read, hasToken };
})();
