'use strict';
// One program per test file, shared by its tests; windows are opened on a
// licence text from the asset table, the plainest page the table holds.
const { after, before } = require('node:test');
const { startProgram, until } = require('./program.js');

const PAGE = 'lib/licenses/DOMPurify-LICENSE.txt';

// `options` go to startProgram (e.g. { env: { NORLET_TEST_CLOCK: 'virtual' } }).
function useProgram(options = {}) {
  const ctx = {};
  before(async () => { ctx.program = await startProgram(options); ctx.channel = ctx.program.channel; });
  after(async () => { if (ctx.program) await ctx.program.stop(); });
  return ctx;
}

// Opens a window on PAGE and waits until its bridge is in place; `extra` may
// place it (x, y, width, height).
async function openPage(channel, label, url = PAGE, extra = {}) {
  await channel.open(label, url, extra);
  await until(async () => {
    try {
      return await channel.eval(label, "return document.readyState === 'complete' && typeof window.__HOST__ === 'object'");
    } catch (_) {
      return false;
    }
  }, { what: `page in ${label}` });
}

// What every file asks of the program it shares: a page command called from
// the page in window `label`, and the labels of the windows open now.
function channelCalls(ctx) {
  const invoke = (label, cmd, args = {}) =>
    ctx.channel.eval(label, `return await __HOST__.core.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args)});`);
  const labels = async () => (await ctx.channel.windows()).map((w) => w.label);
  return { invoke, labels };
}

// Signs the running program in as the service's first user the way the
// login page does: the credentials saved through the real commands, the day
// page reloaded until its push socket is up, the login window closed.
// `beforeReload(ctx)` runs once the credentials are saved.
async function signInFirstUser(ctx, service, { beforeReload } = {}) {
  const { labels, invoke } = channelCalls(ctx);
  await until(async () => (await labels()).includes('login'), { what: 'login window', timeoutMs: 15000 });
  const user = service.state.users[0];
  const login = await (await fetch(`${service.url}/api/auth/login`, { method: 'POST', headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ username: user.username, password: user.password }) })).json();
  await openPage(ctx.channel, 'helper');
  await invoke('helper', 'save_credentials', { token: login.token, serverUrl: service.url });
  await invoke('helper', 'save_user_info', { userInfo: JSON.stringify({ user_id: user.user_id, username: user.username, nickname: user.nickname }) });
  if (beforeReload) await beforeReload(ctx);
  await ctx.channel.eval('desktop-day', 'location.reload(); return true');
  await until(async () => {
    try {
      return await ctx.channel.eval('desktop-day', "return document.readyState === 'complete' && typeof DesktopDay === 'object' && !!DesktopDay.ws");
    } catch (_) { return false; }
  }, { what: 'signed-in day page', timeoutMs: 15000 });
  await ctx.channel.eval('login', 'window.__HOST__.window.getCurrentWindow().close(); return true').catch(() => null);
  return user;
}

module.exports = { useProgram, openPage, signInFirstUser, channelCalls, PAGE, until };
