'use strict';
// Both day-page benchmarks sign the running program in the way the login page
// does and wait until the day page's push socket is open.
const path = require('node:path');
const { until } = require(path.join(__dirname, '..', '..', 'tests', 'e2e', 'program.js'));

// Today's date as the service writes it in its items.
function todayText(d = new Date()) {
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
}

// Answers the service's login (its token).
async function signInDayPage(channel, service, user, { timeoutMs = 20000 } = {}) {
  const day = (js) => channel.eval('desktop-day', js);
  const login = await (await fetch(`${service.url}/api/auth/login`, { method: 'POST', headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ username: user.username, password: user.password }) })).json();
  await until(async () => (await channel.windows()).some((w) => w.label === 'desktop-day'), { timeoutMs, what: 'day widget' });
  await until(async () => { try { return await day("return typeof __HOST__ === 'object' && typeof DesktopDay === 'object'"); } catch (_) { return false; } },
    { timeoutMs, what: 'day page bridge' });
  await day(`await __HOST__.core.invoke('save_credentials', ${JSON.stringify({ token: login.token, serverUrl: service.url })});
      await __HOST__.core.invoke('save_user_info', { userInfo: ${JSON.stringify(JSON.stringify({ user_id: user.user_id }))} });
      location.reload(); return true`);
  await until(async () => { try { return await day("return !!(window.DesktopDay && DesktopDay.ws && DesktopDay.ws.readyState === 1)"); } catch (_) { return false; } },
    { timeoutMs, what: 'day page socket' });
  return login;
}

module.exports = { signInDayPage, todayText };
