'use strict';
// The about page's update check on the real program against an update host
// that takes the connection and then says nothing: the check gives up on its
// own and the page says it failed, in both languages, instead of checking on
// and on. The host is reached through a loopback proxy, as the check goes to
// the product's own address.
const assert = require('node:assert/strict');
const net = require('node:net');
const { test, before, after } = require('node:test');
const { useProgram, openPage, until } = require('./fixture.js');
const { pageReady } = require('./layout.js');

// Opens every tunnel it is asked for and sends nothing through it.
const held = [];
const proxy = net.createServer((socket) => {
  held.push(socket);
  socket.on('error', () => {});
  socket.once('data', () => socket.write('HTTP/1.1 200 Connection established\r\n\r\n'));
});
let proxyUrl;
const ready = new Promise((resolve) => proxy.listen(0, '127.0.0.1', () => {
  proxyUrl = `http://127.0.0.1:${proxy.address().port}`;
  resolve();
}));
const env = {};
before(async () => {
  await ready;
  Object.assign(env, { https_proxy: proxyUrl, HTTPS_PROXY: proxyUrl, no_proxy: '127.0.0.0/8,localhost', NO_PROXY: '127.0.0.0/8,localhost' });
});
after(() => {
  for (const s of held) s.destroy();
  proxy.close();
});
const ctx = useProgram({ get env() { return env; } });

const about = (js) => ctx.channel.eval('about', js);
const status = () => about("return document.getElementById('updateStatus').textContent");
// The connect limit of the check (15 s) and a margin for a busy machine.
const GIVE_UP_MS = 40000;

test('a stalled update host ends in a clear failure on the about page, in both languages', async () => {
  await openPage(ctx.channel, 'caller');
  await ctx.channel.eval('caller', "await __HOST__.core.invoke('open_about_window', { theme: 'light' }); return null;");
  await pageReady(ctx.channel, 'about', 'AboutPage');
  // The automatic check is running: a click joins it and waits.
  await until(() => about("return document.getElementById('updateRow').classList.contains('busy')"), { what: 'the automatic check' });
  await about("I18n.sync('zh-CN'); document.getElementById('updateRow').click(); return null;");
  assert.equal(await status(), '检查中…');
  await until(() => held.length >= 1, { what: 'the check reached the stalling host' });
  await until(async () => (await status()) !== '检查中…', { what: 'the stalled check ended', timeoutMs: GIVE_UP_MS });
  assert.equal(await status(), '检查失败,请稍后重试');
  assert.equal(await about("return document.getElementById('updateRow').classList.contains('busy')"), false);

  const before = held.length;
  await about("I18n.sync('en-US'); document.getElementById('updateRow').click(); return null;");
  assert.equal(await status(), 'Checking…');
  await until(async () => (await status()) !== 'Checking…', { what: 'the second stalled check ended', timeoutMs: GIVE_UP_MS });
  assert.equal(await status(), 'Check failed, please try again later');
  assert.ok(held.length > before, 'the second check went to the host again');
});
