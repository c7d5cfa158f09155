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

  // Stored the moment they are read: a later write could bring back a token a logout meanwhile removed.
  const keep = (c) => {
    try {
      if (hasToken(c)) window.localStorage.setItem('token', c[0]);
      if (typeof c[1] === 'string' && c[1] !== '') window.localStorage.setItem('server_url', c[1]);
    } catch (_) { /* storage unavailable */ }
    return c;
  };

  // The credentials [token, server], read again once 300 ms later when the first read has no token.
  const session = (async () => {
    const first = keep(await read());
    if (hasToken(first)) return first;
    await new Promise((r) => setTimeout(r, RETRY_MS));
    return keep(await read());
  })();

  window.DayStart = { session, read, hasToken };
})();
