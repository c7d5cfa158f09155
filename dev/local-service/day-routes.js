'use strict';
// The answer function of a table of day-side routes ([method, path regexp,
// handler]): a `state.dayFail` entry answers first, then the token is checked.
function answerDayRoutes(state, routes) {
  return (req, body, url, authorised) => {
    for (const [method, re, fn] of routes) {
      if (req.method !== method) continue;
      const m = re.exec(url.pathname);
      if (!m) continue;
      const fail = state.dayFail[`${method} ${url.pathname}`];
      if (fail) return [fail, { detail: `failed on request (${fail})` }];
      if (!authorised) return [401, { detail: 'expired' }];
      return fn(m, body || {}, url);
    }
    return null;
  };
}

module.exports = { answerDayRoutes };
