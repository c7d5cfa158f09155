'use strict';
// The day widget's assistant button, screenshot actions, update prompt, user shortcuts and window-wide looks.
const test = require('node:test');
const assert = require('node:assert/strict');
const { startedPage, advance, flush } = require('./day-fixture');

const plain = (v) => JSON.parse(JSON.stringify(v));

test('screenshot text: a draft to-do opens unsaved, a replayed id does nothing until 64 newer ones pushed it out', async () => {
  const page = await startedPage();
  const { D, bus } = page;
  const long = '会议纪要'.repeat(30);
  bus.deliver('screenshot-text-workflow', { id: 'w1', action: 'create-todo', text: long });
  await flush(10);
  const first = page.calls(['show_edit_todo_popup']);
  assert.equal(first.length, 1);
  const draft = JSON.parse(first[0].args.todoJson);
  assert.match(first[0].args.todoId, /^screenshot-draft-\d+$/);
  assert.equal(draft.id, first[0].args.todoId);
  assert.equal(first[0].args.replaceExisting, false);
  assert.equal(draft.title, '会议纪要'.repeat(5), '40 title units');
  assert.equal(draft.description.length, 120);
  // The next five-minute mark, or 23:59 when that mark is tomorrow (the rule's own test covers which).
  assert.match(draft.start_time, /^\d{4}-\d\d-\d\dT(\d\d:\d[05]|23:59):00$/);
  assert.deepEqual([draft.remind_before, draft.priority, draft.status, draft._create_mode, draft._open_source], [5, 0, 'pending', true, 'screenshot']);
  assert.deepEqual(page.svc.paths('POST').filter((p) => p.startsWith('/api/todos')), [], 'nothing saved');

  for (const bad of [{ id: 'x', action: 'create-todo', text: '' }, { id: 'y', text: 'a' }, null]) bus.deliver('screenshot-text-workflow', bad);
  bus.deliver('screenshot-text-workflow', { id: 'w1', action: 'create-todo', text: 'again' });
  await flush(10);
  assert.equal(page.calls(['show_edit_todo_popup']).length, 1);
  for (let i = 0; i < 64; i++) await D.openScreenshotTextWorkflow({ id: `n${i}`, action: 'create-todo', text: 't', title: ' Title ' });
  assert.equal(JSON.parse(page.calls(['show_edit_todo_popup']).at(-1).args.todoJson).title, 'Title');
  bus.deliver('screenshot-text-workflow', { id: 'w1', action: 'create-todo', text: 'again' });
  await flush(10);
  assert.equal(page.calls(['show_edit_todo_popup']).length, 66);
});

test('screenshot text: a failed popup toasts; add-note goes to the notes frame once it has loaded', async () => {
  const page = await startedPage({ results: { show_edit_todo_popup: () => Promise.reject(new Error('no window')) } });
  const { D, doc } = page;
  await D.openScreenshotTextWorkflow({ id: 'a', action: 'create-todo', text: 'x' });
  assert.deepEqual(page.toasts, [['error', '操作失败，请稍后重试']]);

  await D.openScreenshotTextWorkflow({ id: 'b', action: 'add-note', text: 'note text', imageDataUrl: 'data:image/png;base64,AA' });
  assert.equal(D._activeTab, 'notes');
  const frame = doc.getElementById('notes-frame');
  const posted = [];
  frame.contentWindow.postMessage = (m) => posted.push(m);
  assert.deepEqual(posted, []);
  frame.dispatchEvent(new page.win.Event('load'));
  assert.deepEqual(plain(posted.filter((m) => m.type === 'screenshot-create-note')),
    [{ type: 'screenshot-create-note', text: 'note text', imageDataUrl: 'data:image/png;base64,AA' }]);
});

const updatePage = (answer, results = {}) => startedPage({ results: Object.assign({ check_for_update: answer }, results) });

test('the update check: no version clears the state; a snoozed version stays quiet for 12 hours; another asks at once', async () => {
  const page = await updatePage(null);
  const { D, doc, win } = page;
  win.QuonUpdateState.set({ version: '9.0.0' });
  await D.checkUpdateSilent();
  assert.equal(win.QuonUpdateState.read(), null);
  assert.equal(doc.querySelector('.upd-mask'), null);

  let answer = { version: '1.3.0', current_version: '1.2.0', body: '' };
  page.host.core.invoke = ((orig) => (cmd, args) => (cmd === 'check_for_update' ? (page.host.calls.push({ cmd, args }), Promise.resolve(answer)) : orig(cmd, args)))(page.host.core.invoke);
  await D.checkUpdateSilent();
  const mask = doc.querySelector('.upd-mask');
  assert.equal(doc.querySelector('.upd-title').textContent, '发现新版本 v1.3.0');
  assert.equal(doc.querySelector('.upd-current').textContent, '当前版本 v1.2.0');
  assert.equal(doc.querySelector('.upd-notes').textContent, '建议尽快更新以获得最新功能与修复');
  assert.equal(win.QuonUpdateState.read().version, '1.3.0');
  mask.click();
  assert.ok(doc.querySelector('.upd-mask'), 'a click beside the card does nothing');
  const before = Date.now();
  doc.querySelector('.upd-btn.ghost').click();
  assert.equal(doc.querySelector('.upd-mask'), null);
  const snooze = JSON.parse(win.localStorage.getItem('updater_snooze'));
  assert.equal(snooze.version, '1.3.0');
  assert.ok(Math.abs(snooze.until - (before + 12 * 3600e3)) < 1000);

  await D.checkUpdateSilent();
  assert.equal(doc.querySelector('.upd-mask'), null, 'snoozed');
  answer = { version: '1.3.1', body: 'Fixes <b>' };
  await D.checkUpdateSilent();
  assert.equal(doc.querySelector('.upd-notes').textContent, 'Fixes <b>', 'release notes as plain text');
  assert.equal(doc.querySelector('.upd-current'), null);
  doc.querySelector('.upd-close').click();
  assert.equal(JSON.parse(win.localStorage.getItem('updater_snooze')).version, '1.3.1');
});

test('installing: progress with and without a total, and the failure state that only its button closes', async () => {
  let finish;
  const page = await updatePage({ version: '2.0.0' }, { download_and_install_update: () => new Promise((res, rej) => { finish = rej; }) });
  const { D, doc, bus } = page;
  await D.checkUpdateSilent();
  doc.querySelector('.upd-btn.primary').click();
  await flush(10);
  assert.equal(doc.querySelector('.upd-title').textContent, '正在下载更新');
  assert.equal(doc.querySelector('.upd-line').textContent, '准备下载…');
  assert.equal(doc.querySelector('.upd-hint').textContent, '完成后将自动安装并重启');
  const MB = 1024 * 1024;
  bus.deliver('update-download-progress', { chunk: 2 * MB, total: 8 * MB });
  assert.deepEqual([doc.querySelector('.upd-percent').textContent, doc.querySelector('.upd-line').textContent], ['25%', '2.0 MB / 8.0 MB']);
  bus.deliver('update-download-progress', { chunk: 1 * MB, total: null });
  assert.deepEqual([doc.querySelector('.upd-percent').textContent, doc.querySelector('.upd-line').textContent], ['', '已下载 3.0 MB']);
  finish(new Error('x'.repeat(300)));
  await flush(10);
  const mask = doc.querySelector('.upd-mask');
  assert.ok(mask.classList.contains('failed'));
  assert.equal(doc.querySelector('.upd-title').textContent, '失败');
  assert.equal(doc.querySelector('.upd-line').textContent.length, 160);
  assert.equal(doc.querySelector('.upd-hint').textContent, '可在托盘菜单“检查更新”重试');
  mask.click();
  assert.ok(doc.querySelector('.upd-mask'));
  [...doc.querySelectorAll('.upd-btn')].at(-1).click();
  assert.equal(doc.querySelector('.upd-mask'), null);
});

test('the user\'s shortcuts are sent one by one after start, a failure does not stop the rest', async () => {
  const page = await startedPage({
    routes: { 'GET /api/me/shortcuts': () => [200, { bindings: { toggle_day: 'Ctrl+Alt+D', screenshot: 'Ctrl+Alt+A', privacy: '' } }] },
    results: { update_shortcut: (a) => (a.action === 'toggle_day' ? Promise.reject(new Error('taken')) : null) },
  });
  await flush(20);
  assert.deepEqual(plain(page.calls(['update_shortcut']).map((c) => c.args)),
    [{ action: 'toggle_day', key: 'Ctrl+Alt+D' }, { action: 'screenshot', key: 'Ctrl+Alt+A' }, { action: 'privacy', key: '' }]);
  const req = page.svc.requests.find((r) => r.path === '/api/me/shortcuts');
  assert.ok(req);

  const failing = await startedPage({ routes: { 'GET /api/me/shortcuts': () => [500, {}] } });
  await flush(20);
  assert.deepEqual(failing.cmds(['update_shortcut']), []);
});

test('the assistant button opens the chat once, falls back to home.html, and a drag stores its clamped place', async () => {
  const opened = [];
  const page = await startedPage({ results: { open_chat: () => Promise.reject(new Error('Command open_chat not found')) },
    storage: { ai_fab_pos_v2: JSON.stringify({ left: -50, top: 10 }) } });
  const { doc, win } = page;
  win.open = (u) => opened.push(u);
  assert.deepEqual(JSON.parse(win.localStorage.getItem('ai_fab_pos_v2')), { left: 4, top: 4 }, 'clamped into the panel and stored');
  const fab = doc.getElementById('aiFab');
  fab.click();
  fab.click();
  await flush(10);
  assert.deepEqual(page.cmds(['open_chat']), ['open_chat']);
  assert.deepEqual(opened, ['home.html']);

  const down = new win.MouseEvent('pointerdown', { bubbles: true, button: 0, clientX: 0, clientY: 0 });
  fab.dispatchEvent(down);
  win.dispatchEvent(new win.MouseEvent('pointermove', { clientX: 3, clientY: 3 }));
  win.dispatchEvent(new win.MouseEvent('pointermove', { clientX: 10, clientY: 0 }));
  win.dispatchEvent(new win.MouseEvent('pointerup', {}));
  fab.click();
  await flush(10);
  assert.deepEqual(page.cmds(['open_chat']), ['open_chat'], 'the click after a drag is ignored');
  assert.ok(win.localStorage.getItem('ai_fab_pos_v2'));
});

test('window-wide looks: the privacy mask toggles and is not kept; promote classes follow; note and habit changes reach their frames', async () => {
  const page = await startedPage();
  const { D, doc, bus } = page;
  bus.deliver('toggle-privacy-mask', null);
  assert.ok(doc.body.classList.contains('privacy-masked'));
  bus.deliver('toggle-privacy-mask', null);
  assert.equal(doc.body.classList.contains('privacy-masked'), false);
  bus.deliver('desktop-widget-promoted', null);
  assert.deepEqual(['promoted', 'promoted-solid'].map((c) => doc.body.classList.contains(c)), [true, true]);
  bus.deliver('desktop-widget-demoted', null);
  assert.deepEqual(['promoted', 'promoted-solid'].map((c) => doc.body.classList.contains(c)), [false, false]);

  D.switchTab('notes');
  D.switchTab('day');
  const posted = [];
  doc.getElementById('notes-frame').contentWindow.postMessage = (m) => posted.push(m);
  bus.deliver('note-list-changed', null);
  assert.deepEqual(plain(posted), [{ type: 'parent-refresh', tab: 'notes' }]);

  const loads = () => page.svc.paths('GET').filter((p) => p.startsWith('/api/todos/date/')).length;
  const before = loads();
  bus.deliver('habit-state-changed', null);
  await advance(page, 300, 50);
  assert.equal(loads(), before + 1);

  bus.deliver('lang-changed', 'en-US');
  await flush(5);
  assert.equal(doc.querySelector('#tabRail [data-tab="notes"]').title, 'Notes');
});
