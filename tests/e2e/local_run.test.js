'use strict';
// What a newcomer gets from `make run`: scripts/run starts the local service
// with its seeded account and the program pointed at it; signing in with the
// account the README gives fills the day widget, brings a reminder popup,
// marks the month widget and fills every tab; stopping the program stops the
// service.
const assert = require('node:assert/strict');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const { test, after } = require('node:test');
const { startProgram, until, ROOT } = require('./program.js');

const HOST = '127.0.0.2';
let program;
after(async () => { if (program) await program.stop(); });

const freePort = () => new Promise((resolve, reject) => {
  const s = net.createServer();
  s.on('error', reject);
  s.listen(0, HOST, () => { const { port } = s.address(); s.close(() => resolve(port)); });
});
const answers = (url) => fetch(`${url}/health`).then((r) => r.ok, () => false);

test('make run: the local service, sign-in with the README account, the seeded day, and both stop together', async () => {
  const port = await freePort();
  const url = `http://${HOST}:${port}`;
  program = await startProgram({ command: path.join(ROOT, 'scripts', 'run'), env: { NORLET_LOCAL_SERVICE: `${HOST}:${port}` } });
  const { channel } = program;
  assert.equal(await answers(url), true, 'the local service is up');
  assert.match(program.stderr(), /sign in as alice, password: correct horse 9/);
  const labels = async () => (await channel.windows()).map((w) => w.label);
  const inPage = (label, js, what) => until(async () => {
    try { return await channel.eval(label, js); } catch (_) { return false; }
  }, { what, timeoutMs: 20000 });

  await until(async () => (await labels()).includes('login'), { what: 'login window', timeoutMs: 20000 });
  await inPage('login', "return document.readyState === 'complete' && typeof LoginPage === 'object' && typeof API === 'object'", 'login page');
  assert.equal(await channel.eval('login', 'return API.baseURL'), url, 'the login page calls the local service');
  await channel.eval('login', `
    document.querySelector('[data-tab="pwd"]').click();
    const agree = document.getElementById('agree');
    if (!agree.checked) agree.click();
    document.getElementById('account').value = 'alice';
    document.getElementById('password').value = 'correct horse 9';
    document.getElementById('pwdSubmit').click();
    return null;`);
  await until(async () => !(await labels()).includes('login'), { what: 'signed in', timeoutMs: 20000 });

  const want = ['晨会 standup', '评审设计稿', '给妈妈打电话', '写周报'];
  await inPage('desktop-day', `
    const shown = [...document.querySelectorAll('.todo-item')].map((e) => e.textContent).join('\\n');
    return ${JSON.stringify(want)}.every((t) => shown.includes(t));`, 'the seeded to-dos on the day widget');
  await until(async () => (await labels()).includes('reminder-queue-popup'), { what: 'the seeded reminder popup', timeoutMs: 20000 });

  // The month widget shows the seeded day marks.
  await channel.eval('desktop-day', "document.getElementById('monthToggle').click(); return true");
  await inPage('desktop-month', `const marks = [...document.querySelectorAll('.mc-mark-label')].map((e) => e.textContent);
    return marks.includes('发布周') && !!document.querySelector('.mark-purple.today');`, 'the seeded day marks on the month widget');
  await channel.eval('desktop-month', "return await __HOST__.core.invoke('close_desktop_month_view', { userInitiated: true })");

  // Every tab's page is filled with the seeded account, not empty and not an error.
  const frame = (tab) => `document.querySelector('iframe[data-tab="${tab}"]').contentWindow.document`;
  const FILLED = {
    team: `${frame('team')}.querySelectorAll('#tp-list .tp-row').length === 4`,
    ai: `!!${frame('ai')}.querySelector('#welcome h2') && ${frame('ai')}.getElementById('welcomeTips').children.length > 0`,
    notes: `['本周计划', '读书笔记'].every((t) => [...${frame('notes')}.querySelectorAll('.nd-card-title')].some((e) => e.textContent === t))`,
    tools: `${frame('tools')}.querySelectorAll('.tool-card').length >= 4`,
    me: "document.getElementById('meScroll').innerText.includes('Alice')",
  };
  const notFilled = [];
  for (const [tab, filled] of Object.entries(FILLED)) {
    await channel.eval('desktop-day', `DesktopDay.switchTab(${JSON.stringify(tab)}); return true`);
    try {
      await inPage('desktop-day', `try { return ${filled}; } catch (_) { return false; }`, `the ${tab} tab filled`);
    } catch (e) {
      notFilled.push(tab);
    }
  }
  assert.deepEqual(notFilled, [], 'tabs not filled');
  await channel.eval('desktop-day', "DesktopDay.switchTab('day'); return true");

  await program.stop();
  program = null;
  await until(async () => !(await answers(url)), { what: 'the local service stopped with the program', timeoutMs: 5000 });
});

test('make run keeps what the user made in its data file for the next run, and RESET=1 starts afresh', async () => {
  const port = await freePort();
  const url = `http://${HOST}:${port}`;
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'norlet-run-data-'));
  const env = { NORLET_LOCAL_SERVICE: `${HOST}:${port}`, NORLET_LOCAL_SERVICE_DATA: path.join(dir, 'data.json') };
  const login = async () => (await (await fetch(`${url}/api/auth/login`, { method: 'POST', headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ username: 'alice', password: 'correct horse 9' }) })).json()).token;
  const titles = async () => {
    const res = await fetch(`${url}/api/todos`, { headers: { Authorization: `Bearer ${await login()}` } });
    return (await res.json()).items.map((t) => t.title);
  };
  const run = async (extra = {}) => {
    program = await startProgram({ command: path.join(ROOT, 'scripts', 'run'), env: Object.assign({}, env, extra) });
    await until(() => answers(url), { what: 'the local service', timeoutMs: 20000 });
  };
  const stop = async () => {
    await program.stop();
    program = null;
    await until(async () => !(await answers(url)), { what: 'the local service stopped', timeoutMs: 5000 });
  };
  try {
    await run();
    assert.match(program.stderr(), /\[local-service\] data in .*data\.json/);
    const token = await login();
    const made = await fetch(`${url}/api/todos`, { method: 'POST', headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` },
      body: JSON.stringify({ title: '第一次运行留下的待办' }) });
    assert.equal(made.status, 200);
    await stop();

    await run();
    assert.ok((await titles()).includes('第一次运行留下的待办'), 'kept for the next run');
    const me = await fetch(`${url}/api/auth/me`, { headers: { Authorization: `Bearer ${token}` } });
    assert.equal(me.status, 200, 'the session of the last run is still known');
    await stop();

    await run({ RESET: '1' });
    assert.match(program.stderr(), /RESET: the local service starts afresh/);
    const list = await titles();
    assert.ok(!list.includes('第一次运行留下的待办') && list.includes('晨会 standup'), 'afresh from the seed');
    await stop();
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
