'use strict';
// A day whose answer is over the page's size bound, through the real program
// and the fake service: the day widget still draws its hours and says why it
// shows nothing, in both languages.
const assert = require('node:assert/strict');
const path = require('node:path');
const { test, before, after } = require('node:test');
const { useProgram, signInFirstUser, until } = require('./fixture.js');
const { startFakeService } = require('../../dev/local-service/server.js');

const ctx = useProgram();
let service;
before(async () => { service = await startFakeService({ host: '127.0.0.9' }); });
after(async () => { if (service) await service.close(); });

const pad = (n) => String(n).padStart(2, '0');
const today = () => { const d = new Date(); return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`; };
const day = (js) => ctx.channel.eval('desktop-day', js);
// A poll that outlasts an eval while the page reads a big answer counts as "not yet".
const poll = (js) => day(js).catch(() => false);

test('a day over the answer bound shows its hours and the refusal message', async () => {
  const user = await signInFirstUser(ctx, service);
  // 40,000 items of ~450 bytes: about 18 MiB, over the 16 MiB bound.
  const title = '长'.repeat(120);
  for (let i = 0; i < 40000; i++) {
    service.state.todos.push({ id: 500000 + i, title: `${title} ${i}`, start_time: `${today()}T${pad(i % 24)}:${pad(i % 60)}:00`,
      status: 'pending', created_by_id: user.user_id });
  }
  // Not awaited in the eval: reading up to the bound can outlast one eval's answer time on a loaded machine.
  await day('I18n.sync("zh-CN"); DesktopDay.setViewMode("day"); setTimeout(() => DesktopDay.refresh(), 0); return true');
  await until(() => poll("return !!document.querySelector('#timeline .timeline-refused')"), { what: 'refusal message', timeoutMs: 90000 });
  assert.equal(await day("return document.querySelector('#timeline .timeline-refused').textContent"), '这一天的事项太多,无法显示');
  assert.equal(await day("return document.querySelectorAll('#timeline .hour-row').length"), 24);
  assert.equal(await day("return document.querySelectorAll('#timeline .todo-item').length"), 0);
  await day("I18n.sync('en-US'); return true");
  await until(async () => (await poll("return document.querySelector('#timeline .timeline-refused')?.textContent")) === 'This day has too many items to show',
    { what: 'message in English' });
  if (process.env.NORLET_E2E_SHOTS) {
    await ctx.channel.screenshot('desktop-day', path.join(process.env.NORLET_E2E_SHOTS, 'day-refused-en.png'));
  }


  // A day that fits again replaces the message with its items.
  service.state.todos.splice(service.state.todos.findIndex((t) => t.id === 500000), 40000);
  service.state.todos.push({ id: 900001, title: 'fits', start_time: `${today()}T09:00:00`, status: 'pending', created_by_id: user.user_id });
  await day('setTimeout(() => DesktopDay.refresh(), 0); return true');
  await until(() => poll("return !document.querySelector('#timeline .timeline-refused') && document.querySelectorAll('#timeline .todo-item').length === 1"),
    { what: 'the day shown again', timeoutMs: 60000 });
});
