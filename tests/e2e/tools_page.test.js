'use strict';
// The tools page in a real window with the real native commands: keep-awake,
// the screenshot card starting the overlay, a LAN share from a picked folder, an import
// of a CSV through the native probe and the fake service, and the page-side
// probe's worker in the real web view.
const assert = require('node:assert/strict');
const { execFile } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { test, before, after } = require('node:test');
const { useProgram, openPage, until } = require('./fixture.js');
const { checkViews } = require('./layout.js');
const { startFakeService } = require('../../dev/local-service/server.js');

const ctx = useProgram();
const W = 'tools';
let service;
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'norlet-tools-e2e-'));

before(async () => {
  service = await startFakeService();
  await until(() => ctx.channel, { timeoutMs: 30000, what: 'program started' });
  await openPage(ctx.channel, W, 'tools-standalone.html');
  await until(() => ctx.channel.eval(W, 'return !!(window.ToolsApp && ToolsApp.shareController && ToolsApp.importController)'),
    { what: 'tools page started' });
  // A session the service knows: the page's heartbeat on a focus change
  // would otherwise be refused and sign the page out mid-test.
  service.state.tokens.set('tok-e2e', service.state.users[0]);
  await ctx.channel.eval(W, `API.baseURL = ${JSON.stringify(service.url)}; API.token = 'tok-e2e'; return true;`);
});
after(async () => {
  if (service) await service.close();
  fs.rmSync(work, { recursive: true, force: true });
});

const run = (js) => ctx.channel.eval(W, js);
const lastToast = () => run("const m = document.querySelectorAll('.ztoast-msg'); return m.length ? m[m.length - 1].textContent : '';");
const untilToast = (key, vars) => until(async () => (await lastToast()) === (await run(`return I18n.t(${JSON.stringify(key)}, ${JSON.stringify(vars || null)});`)),
  { what: `toast ${key}` });
const confirmDialog = () => until(() => run("const b = document.querySelector('[data-ok]'); if (!b) return false; b.click(); return true;"),
  { what: 'confirmation dialog' });

test('the keep-awake switch follows the real keep_awake_set answer', async () => {
  await run("ToolsApp.navigate('keepawake'); return true;");
  await until(() => run("return document.getElementById('keepawake-status-text').getAttribute('data-i18n') !== null"), { what: 'status drawn' });
  await run("const t = document.getElementById('keepawake-toggle'); t.checked = true; t.dispatchEvent(new Event('change')); return true;");
  const status = await until(async () => {
    const s = await run("return await __HOST__.core.invoke('keep_awake_status');");
    const drawn = await run("return { on: document.getElementById('keepawake-toggle').checked, busy: ToolsApp.keepAwakeBusy, text: document.getElementById('keepawake-status-text').getAttribute('data-i18n') };");
    return !drawn.busy && drawn.on === s.enabled ? { s, drawn } : false;
  }, { what: 'switch drawn from the answer' });
  assert.equal(status.drawn.text, status.s.enabled ? 'tools.keepawake.status_on' : 'tools.keepawake.status_off');
  await run("const t = document.getElementById('keepawake-toggle'); t.checked = false; t.dispatchEvent(new Event('change')); return true;");
  await until(async () => (await run("return await __HOST__.core.invoke('keep_awake_status');")).enabled === false, { what: 'switched off' });
});

test('the screenshot card starts the overlay, which Esc closes', async () => {
  await run("ToolsApp.navigate('home'); document.querySelector('[data-action=\"screenshot\"]').click(); return true;");
  const overlay = () => ctx.channel.value({ op: 'screenshot_overlay' });
  await until(async () => (await overlay()).visible, { what: 'overlay shown' });
  // The overlay counts as shown before the display maps it and it takes the
  // keyboard: a key sent before that reaches the page, so Esc goes again.
  await until(async () => {
    if (!(await overlay()).visible) return true;
    await new Promise((resolve, reject) => {
      execFile('xdotool', ['key', 'Escape'], { timeout: 10000 }, (err) => (err ? reject(err) : resolve()));
    });
    return false;
  }, { what: 'overlay closed', everyMs: 500 });
});

test('a picked folder shows the selection card; start shows what this machine gives; stop shows its toast', async () => {
  const folder = path.join(work, 'shared');
  fs.mkdirSync(folder);
  fs.writeFileSync(path.join(folder, 'a.txt'), 'hello');
  await ctx.channel.pick([folder]);
  await run("ToolsApp.navigate('share'); document.getElementById('share-source-zone').click(); return true;");
  await until(() => run("return !document.getElementById('share-selected').hidden"), { what: 'selection card' });
  assert.equal(await run("return document.getElementById('share-selected-name').textContent"), 'shared');
  await run("document.getElementById('share-start').click(); return true;");
  const outcome = await until(async () => {
    if (!(await run("return document.getElementById('share-session').hidden"))) return 'live';
    const noLan = await run("return I18n.t('tools.share.no_lan')");
    return (await lastToast()) === noLan ? 'no-lan' : false;
  }, { timeoutMs: 15000, what: 'share started or refused' });
  if (outcome === 'live') {
    const shown = await run("return { url: document.getElementById('share-url').value, qr: !!document.querySelector('#share-qr canvas, #share-qr img') }");
    assert.match(shown.url, /^http:\/\/[0-9.]+:\d+\/s\/[0-9a-f]{48}$/);
    assert.equal(shown.qr, true);
    await run("document.getElementById('share-stop').click(); return true;");
    await confirmDialog();
    await untilToast('tools.share.stopped');
    assert.equal(await run("return ToolsApp.shareController.session.status"), 'stopped');
  }
});

test('a CSV through the real probe and the fake service, up to the report and the undo', async () => {
  const csv = path.join(work, 'tasks.csv');
  fs.writeFileSync(csv, 'title,due\nBuy milk,2026-03-01\nCall Ann,2026-03-02\n');
  await ctx.channel.pick([csv]);
  await run("ToolsApp.navigate('import'); document.querySelector('#import-panel .import-btn-primary').click(); return true;");
  await until(() => run("return document.querySelectorAll('#import-panel .import-row').length === 2"), { timeoutMs: 15000, what: 'preview rows' });
  const titles = await run("return [...document.querySelectorAll('.import-row-title')].map((e) => e.textContent)");
  assert.deepEqual(titles, ['Buy milk', 'Call Ann']);
  await run("document.querySelector('#import-panel .import-btn-primary:last-child').click(); return true;");
  await confirmDialog();
  await until(() => run("return !!document.querySelector('.import-report')"), { what: 'report' });
  await run("document.querySelector('.import-report .import-btn-danger').click(); return true;");
  await confirmDialog();
  await untilToast('tools.rollback.success');
  const keyed = service.state.idempotencyKeys.map((k) => k.path.split('/').pop());
  assert.deepEqual(keyed.map((p) => (p.startsWith('job-') ? 'jobs' : p)), ['jobs', 'execute', 'rollback']);
  assert.ok(service.state.requests.some((r) => r.path.endsWith('/mapping') && r.auth === 'tok-e2e'));
});

test('the page-side probe worker runs in the real web view', async () => {
  const answer = await run(`
    const bytes = new TextEncoder().encode('title,notes\\nOne,first\\nTwo,second\\n');
    const w = new Worker('js/tools/import-worker.js');
    const got = await new Promise((resolve) => {
      const timer = setTimeout(() => resolve({ timeout: true }), 10000);
      w.onmessage = (e) => { clearTimeout(timer); resolve(e.data); };
      w.onerror = (e) => { clearTimeout(timer); resolve({ error: String(e.message || e) }); };
      w.postMessage({ name: 'small.csv', size: bytes.length, buffer: bytes.buffer }, [bytes.buffer]);
    });
    w.terminate();
    return got.ok ? { ok: true, total: got.value.total_records, kind: got.value.structure_kind, fp: got.value.source_fingerprint.length } : got;`);
  assert.deepEqual(answer, { ok: true, total: 2, kind: 'task', fp: 64 });
});

test('every view of the tools page fits its window in both languages and themes', async () => {
  const views = ['home', 'share', 'import', 'keepawake'].map((name) => ({ name, show: `ToolsApp.navigate(${JSON.stringify(name)})` }));
  const problems = await checkViews(ctx.channel, W, views, { palettes: 'all', reset: "document.querySelectorAll('.ztoast-msg').forEach((t) => t.remove())" });
  assert.deepEqual(problems, []);
});
