'use strict';
// The notes list page in jsdom: formats, the merged list and its cache, search,
// the storage bar, reminders, Escape, frame messages and the import.
const test = require('node:test');
const assert = require('node:assert/strict');
const { openPage, createBus, createHost, flush } = require('./helpers');

const plain = (v) => JSON.parse(JSON.stringify(v));
const DAY = 86400000;

// A fake service: routes of "METHOD /path" to a value or a function; every call is kept.
function fakeFetch(routes, seen) {
  return async (url, init = {}) => {
    const u = new URL(url);
    const k = `${init.method || 'GET'} ${u.pathname}`;
    seen.push({ k, url, init });
    let r = routes[k];
    if (typeof r === 'function') r = await r(init, u);
    if (r === undefined) r = { status: 404, body: { detail: 'Not Found' } };
    if (!(r && r.status)) r = { status: 200, body: r };
    return { ok: r.status < 300, status: r.status, json: async () => r.body, headers: { get: () => null } };
  };
}

async function open({ routes = {}, storage = {}, results = {}, url } = {}) {
  const seen = [];
  const bus = createBus();
  const host = createHost(bus, { results });
  const page = openPage('notes-standalone.html', {
    host,
    url: url || 'http://localhost/notes-standalone.html',
    storage: Object.assign({ lang: 'zh-CN', token: 'tok', server_url: 'http://127.0.0.1:1' }, storage),
    before: (w) => { w.fetch = fakeFetch(routes, seen); },
  });
  await flush(20);
  return { ...page, bus, host, seen, calls: (cmd) => plain(host.calls.filter((c) => c.cmd === cmd).map((c) => c.args)) };
}

const titles = (p) => [...p.doc.querySelectorAll('.nd-card-title')].map((e) => e.textContent);

test('formats: times, sizes, previews and tags', async () => {
  const p = await open();
  const F = p.win.NotesFormat;
  const now = new Date(2026, 4, 20, 15, 0);
  for (const [at, want] of [
    [new Date(2026, 4, 20, 9, 5), '今天 09:05'], [new Date(2026, 4, 19, 23, 0), '昨天'], [new Date(2026, 4, 14, 1, 0), '6 天前'],
    [new Date(2026, 4, 13, 1, 0), '5/13'], ['garbage', ''],
  ]) assert.equal(F.timeLabel(at instanceof Date ? at.toISOString() : at, now), want, String(at));
  for (const [b, want] of [[0, '0 KB'], [-5, '0 KB'], [512, '0.5 KB'], [10239, '10.0 KB'], [10240, '10 KB'], [1048575, '1024 KB'], [1048576, '1.00 MB']]) {
    assert.equal(F.sizeLabel(b), want, String(b));
  }
  assert.equal(F.previewText('a&amp;b&nbsp;&lt;c&gt;\u00a0\n\n  d&#39;e&#x4e2d;'), "a&b <c> d'e中");
  assert.equal(F.previewText('x'.repeat(200)).length, 120);
  const tags = (n) => plain(F.tagsOf(n));
  assert.deepEqual(tags({ comment_count: 2, is_copy: true }), [{ text: '💬 2' }, { text: '副本' }]);
  assert.deepEqual(tags({ shared_to_me: true, team_name: '研发', shared_by_name: '王' }), [{ text: '研发·王分享' }]);
  assert.deepEqual(tags({ readonly: true }), [{ text: '团队分享' }]);
  assert.deepEqual(tags({ share_with_count: 3, share_with_names: ['A·甲', 'B·乙', 'C·丙'] }), [{ text: '分享给 A·甲+2', title: 'A·甲、B·乙、C·丙' }]);
  assert.deepEqual(tags({ share_with_count: 4 }), [{ text: '已分享 4 人' }]);
});

test('the cached list paints first; a note both owned and shared is listed once; a failed load keeps the list', async () => {
  const cache = [{ id: 'c1', title: '缓存', updated_at: new Date().toISOString() }];
  let fail = true;
  let release;
  const gate = new Promise((r) => { release = r; });
  const routes = {
    'GET /api/notes': async () => { await gate; return fail ? { status: 500, body: { detail: '坏了' } } : { items: [
      { id: 'a', title: 'Old', updated_at: '2026-01-01T00:00:00Z' }, { id: 'b', title: 'Pinned', is_pinned: 1, updated_at: '2025-01-01T00:00:00Z' },
      { id: 'n', title: 'New', updated_at: '2026-03-01T00:00:00Z', plain_preview: 'p'.repeat(300) }] }; },
    'GET /api/me/notes-shared-to-me': { items: [{ id: 'a', title: 'Old (shared)' }, { id: 's', title: 'Shared', updated_at: '2024-01-01T00:00:00Z' }] },
  };
  const p = await open({ routes, storage: { 'wym-notes-list-cache-v1': JSON.stringify(cache) } });
  assert.deepEqual(titles(p), ['缓存']);
  release();
  await flush(20);
  assert.deepEqual(titles(p), ['缓存'], 'a failed load keeps the cached notes');
  fail = false;
  await p.win.NotesListPage.app.load();
  assert.deepEqual(titles(p), ['Pinned', 'New', 'Old', 'Shared']);
  assert.equal(p.doc.getElementById('nd-count').textContent, '4');
  const stored = JSON.parse(p.win.localStorage.getItem('wym-notes-list-cache-v1'));
  assert.deepEqual(stored.map((n) => [n.id, n.shared_to_me]), [['a', false], ['b', false], ['n', false], ['s', true]]);
  assert.equal(stored[2].plain_preview.length, 240);
  assert.deepEqual(Object.keys(stored[0]).sort(), ['comment_count', 'has_reminder', 'id', 'is_copy', 'is_pinned', 'owner_id', 'owner_name',
    'plain_preview', 'readonly', 'shared_to_me', 'size_bytes', 'team_id', 'team_name', 'title', 'updated_at']);

  // Search: titles only, any case, 150 ms after the last key.
  const search = p.doc.getElementById('nd-search');
  search.value = 'OLD';
  search.dispatchEvent(new p.win.Event('input'));
  p.clock.tick(149);
  assert.equal(titles(p).length, 4);
  p.clock.tick(1);
  assert.deepEqual(titles(p), ['Old']);
  search.value = 'ppp';
  search.dispatchEvent(new p.win.Event('input'));
  p.clock.tick(150);
  assert.equal(p.doc.querySelector('.nd-empty-title').textContent, '没找到匹配的笔记');
});

test('the storage bar shows from 80 %, turns red from 95 %, and hides on a failure', async () => {
  const p = await open();
  const F = p.win.NotesFormat;
  for (const [q, want] of [
    [{ used_mb: 399, pool_mb: 500 }, null],
    [{ used_mb: 400, pool_mb: 500, plan: 'Free' }, { red: false, used: '400.0 MB', total: '500 MB', cleanable: true }],
    [{ used_mb: 475, pool_mb: 500, plan: 'pro' }, { red: true, used: '475.0 MB', total: '500 MB', cleanable: false }],
    [{ used_mb: 2000, pool_mb: 2048, plan: 'ai' }, { red: true, used: '1.95 GB', total: '2 GB', cleanable: true }],
    [{ used_mb: 450 }, { red: false, used: '450.0 MB', total: '500 MB', cleanable: false }],
    [null, null],
  ]) {
    const level = F.quotaLevel(q);
    if (!want) { assert.equal(level, null, JSON.stringify(q)); continue; }
    const { percent, ...rest } = plain(level);
    assert.deepEqual(rest, want, JSON.stringify(q));
  }
  const routes = { 'GET /api/notes': { items: [] }, 'GET /api/me/notes-quota': { used_mb: 480, pool_mb: 500, plan: 'basic' } };
  const q = await open({ routes });
  const bar = q.doc.getElementById('nd-quota');
  assert.ok(!bar.hidden && bar.classList.contains('red'));
  assert.equal(q.doc.getElementById('nd-quota-fill').style.width, '96%');
});

test('reminder delays: presets, custom times and their errors', async () => {
  const p = await open();
  const F = p.win.NotesFormat;
  const now = Date.parse('2026-05-20T10:00:00Z');
  for (const [value, want] of [
    ['2026-05-20T10:01:00Z', { minutes: 1 }], ['2026-05-20T10:00:20Z', { minutes: 1 }], ['2026-05-20T12:00:00Z', { minutes: 120 }],
    ['2026-05-20T09:59:00Z', { error: 'notes.reminder.past_time' }], ['nonsense', { error: 'notes.reminder.bad_time' }], ['', { error: 'notes.reminder.bad_time' }],
  ]) assert.deepEqual(plain(F.customDelay(value, now)), want, value);
  for (const [due, want] of [
    [now - 5 * 60000, '已到期 5分钟前'], [now - 3 * 3600000, '已到期 3小时前'], [now - 2 * DAY, '已到期 2天前'],
    [now + 10 * 60000, '10 分钟后'], [now + 5 * 3600000, '5 小时后'], [now + 3 * DAY, '3 天后'],
  ]) assert.equal(F.reminderRelative(new Date(due).toISOString(), now), want);

  let posted = null;
  const q = await open({ routes: { 'GET /api/notes': { items: [{ id: 'x', title: 'T' }] }, 'POST /api/notes/x/reminders': (init) => { posted = JSON.parse(init.body); return { ok: true }; } } });
  q.win.NotesListPage.app.sheets.reminderDialog({ id: 'x', title: 'T' });
  q.doc.querySelector('.nd-preset[data-minutes="1440"]').click();
  q.doc.getElementById('nd-reminder-ok').click();
  await flush(20);
  assert.deepEqual(posted, { delay_minutes: 1440, preset: 'tomorrow' });
  assert.equal(q.doc.getElementById('nd-sheet').hidden, true);
});

test('Escape clears the selection, then leaves multi-select; outside it answers false', async () => {
  const p = await open({ routes: { 'GET /api/notes': { items: [{ id: 'a', title: 'A' }, { id: 'b', title: 'B' }] } } });
  const esc = () => p.win.__notesHandleEscape();
  assert.equal(esc(), false);
  p.doc.querySelector('.nd-card[data-id="a"] .nd-check').click();
  assert.equal(p.doc.getElementById('nd-select-count').textContent, '1');
  assert.deepEqual(p.calls('activate_desktop_day_for_input'), [], 'only the embedded frame asks for keys');
  assert.equal(esc(), true);
  assert.equal(p.doc.getElementById('nd-select-count').textContent, '0');
  assert.equal(p.doc.getElementById('nd-select-bar').hidden, false);
  assert.equal(esc(), true);
  assert.equal(p.doc.getElementById('nd-select-bar').hidden, true);
  assert.equal(esc(), false);
});

test('frame messages count only from the parent on the program origin', async () => {
  let loads = 0;
  const p = await open({ url: 'http://localhost/notes-standalone.html?embedded=1&theme=light', routes: { 'GET /api/notes': () => { loads += 1; return { items: [] }; } } });
  assert.ok(p.doc.documentElement.classList.contains('embedded') && p.doc.documentElement.classList.contains('theme-light'));
  const start = loads;
  const post = (data, origin, source = p.win.parent) => p.win.dispatchEvent(new p.win.MessageEvent('message', { data, origin, source }));
  post({ type: 'ws-relay', event: 'note_updated' }, 'http://evil.example');
  post({ type: 'ws-relay', event: 'note_updated' }, 'http://localhost', null);
  p.clock.tick(300);
  await flush(10);
  assert.equal(loads, start);
  post({ type: 'ws-relay', event: 'note_updated' }, 'http://localhost');
  post({ type: 'ws-relay', event: 'note_shared' }, 'http://localhost');
  post({ type: 'ws-relay', event: 'todo_updated' }, 'http://localhost');
  p.clock.tick(249);
  await flush(10);
  assert.equal(loads, start);
  p.clock.tick(1);
  await flush(10);
  assert.equal(loads, start + 1, 'a burst is one load 250 ms after the last');
});

test('import: a zip makes the note, uploads its files one by one and counts the failures', async () => {
  const uploads = [];
  let n = 0;
  const routes = {
    'GET /api/notes': { items: [] },
    'POST /api/notes': (init) => ({ id: 'new1', ...JSON.parse(init.body) }),
    'POST /api/notes/new1/attachments': (init) => {
      n += 1;
      uploads.push([init.body.get('kind'), init.body.get('file').name, init.body.get('file').type, init.headers.Authorization]);
      return n === 2 ? { status: 413, body: { detail: '太大了' } } : (n === 3 ? { status: 500, body: {} } : { id: `att${n}`, kind: 'image', file_name: 'a.png', size_bytes: 2 });
    },
    'PUT /api/notes/new1': (init) => ({ id: 'new1', ...JSON.parse(init.body) }),
  };
  const md = '# 周报\n\n正文\n';
  const zip = { md_name: 'week.md', md_content: md, files: [{ name: 'a.png', data: [1, 2] }, { name: 'b.pdf', data: [3] }, { name: 'c.m4a', data: [4] }] };
  const p = await open({ routes, results: { read_note_zip: zip } });
  const toasts = [];
  p.win.ZToast.success = (m) => toasts.push(['ok', m]);
  p.win.ZToast.error = (m) => toasts.push(['error', m]);
  const file = new p.win.File([new Uint8Array([80, 75])], 'week.zip', { type: 'application/zip' });
  await p.win.NotesListPage.app.importer.importFile(file);
  await flush(20);
  // The file itself goes to the bridge, which reads it into the posted call.
  assert.deepEqual(p.host.calls.filter((c) => c.cmd === 'read_note_zip').map((c) => c.args.data), [file]);
  const created = p.seen.find((s) => s.k === 'POST /api/notes');
  assert.equal(JSON.parse(created.init.body).title, '周报');
  assert.deepEqual(uploads, [['image', 'a.png', 'image/png', 'Bearer tok'], ['file', 'b.pdf', 'application/pdf', 'Bearer tok'], ['audio', 'c.m4a', 'audio/mp4', 'Bearer tok']]);
  assert.deepEqual(toasts.slice(-1), [['error', '已导入 · 附件 1/3,2 个未导入(太大了)']]);
  assert.deepEqual(titles(p), ['周报']);
  assert.deepEqual(p.calls('open_note_editor').map((a) => a.noteId), ['new1']);
  // The uploaded attachment gets its card in the body, so the editor shows it.
  const linked = p.seen.filter((s) => s.k === 'PUT /api/notes/new1').map((s) => JSON.parse(s.init.body));
  assert.equal(linked.length, 1);
  assert.equal(linked[0].content_html, `${JSON.parse(created.init.body).content_html}`
    + '<figure class="ne-att-card" data-kind="image" data-att-id="att1" data-size-bytes="2"><figcaption class="ne-att-name">a.png</figcaption></figure><p><br></p>');
});

test('import: a refused zip shows the native reason, not only "导入失败"', async () => {
  for (const [reason, want] of [['zip 里没有找到 .md 笔记正文', 'zip 里没有找到 .md 笔记正文'], ['', '导入失败']]) {
    const p = await open({ routes: { 'GET /api/notes': { items: [] } }, results: { read_note_zip: () => Promise.reject(reason) } });
    const toasts = [];
    p.win.ZToast.success = (m) => toasts.push(['ok', m]);
    p.win.ZToast.error = (m) => toasts.push(['error', m]);
    await p.win.NotesListPage.app.importer.importFile(new p.win.File([new Uint8Array([80, 75])], 'x.zip', { type: 'application/zip' }));
    await flush(10);
    assert.deepEqual(toasts.slice(-1), [['error', want]], reason);
    assert.equal(p.seen.filter((s) => s.k === 'POST /api/notes').length, 0);
  }
});

test('import: a zip over 256 MiB is refused with the unpack text before it is read; the export of two large attachments is not', async () => {
  // 23 MB: the program's own export of a note with two 11 MiB attachments.
  for (const [size, refused] of [[256 * 1024 * 1024 + 1, true], [256 * 1024 * 1024, false], [23 * 1000 * 1000, false]]) {
    const p = await open({ routes: { 'GET /api/notes': { items: [] } }, results: { read_note_zip: () => Promise.reject('zip 里没有找到 .md 笔记正文') } });
    const toasts = [];
    p.win.ZToast.success = (m) => toasts.push(['ok', m]);
    p.win.ZToast.error = (m) => toasts.push(['error', m]);
    const file = { name: 'big.zip', type: 'application/zip', size };
    await p.win.NotesListPage.app.importer.importFile(file);
    await flush(10);
    assert.deepEqual(p.host.calls.filter((c) => c.cmd === 'read_note_zip').map((c) => c.args.data), refused ? [] : [file], String(size));
    assert.deepEqual(toasts.slice(-1), [['error', refused ? '解压失败: zip 文件不能超过 256MB' : 'zip 里没有找到 .md 笔记正文']], String(size));
  }
});

test('import: a Markdown file takes its title from the heading, else from its name', async () => {
  const bodies = [];
  const routes = { 'GET /api/notes': { items: [] }, 'POST /api/notes': (init) => { bodies.push(JSON.parse(init.body)); return { id: `m${bodies.length}` }; } };
  const p = await open({ routes });
  await p.win.NotesListPage.app.importer.importFile(new p.win.File(['# Title\n\n- [ ] task\n'], 'x.md', { type: 'text/markdown' }));
  await p.win.NotesListPage.app.importer.importFile(new p.win.File(['just text'], 'Plan.TXT', { type: 'text/plain' }));
  assert.deepEqual(bodies.map((b) => b.title), ['Title', 'Plan']);
  assert.ok(bodies[0].content_html.includes('ne-todo-row'));
  assert.equal(bodies[1].content_html, '<p>just text</p>\n');
});

test('a touch held 500 ms starts multi-select with that card; a shorter or moving touch does not', async () => {
  const p = await open({ routes: { 'GET /api/notes': { items: [{ id: 'a', title: 'A' }, { id: 'b', title: 'B' }] } } });
  const cardOf = (id) => p.doc.querySelector(`.nd-card[data-id="${id}"] .nd-card-title`);
  const touch = (type, id) => cardOf(id).dispatchEvent(new p.win.Event(type, { bubbles: true }));
  const bar = () => p.doc.getElementById('nd-select-bar');
  for (const end of ['touchend', 'touchmove', 'touchcancel']) {
    touch('touchstart', 'a');
    p.clock.tick(400);
    touch(end, 'a');
    p.clock.tick(200);
    assert.equal(bar().hidden, true, end);
  }
  touch('touchstart', 'b');
  p.clock.tick(500);
  assert.equal(bar().hidden, false);
  assert.equal(p.doc.getElementById('nd-select-count').textContent, '1');
  assert.ok(p.doc.querySelector('.nd-card[data-id="b"]').classList.contains('selected'));
  assert.ok(!p.doc.querySelector('.nd-card[data-id="a"]').classList.contains('selected'));
});

test('hidden shares: the sheet from the top-bar menu lists them; restoring one reloads the list; empty and failure texts', async () => {
  const hidden = [{ share_member_id: 'm1', note_id: 'n1', title: '周报', preview: '本周', shared_by_name: '小王', team_name: '产品',
    hidden_at: new Date(Date.now() - 3 * 60000).toISOString() }, { share_member_id: 'm/2', note_id: 'n2', title: '计划' }];
  let unhide = 200;
  const p = await open({ routes: { 'GET /api/notes': { items: [] }, 'GET /api/me/notes-shared-hidden': () => ({ items: hidden.slice() }),
    'POST /api/notes/share-members/m1/unhide': () => ({ status: unhide, body: {} }), 'POST /api/notes/share-members/m%2F2/unhide': {} } });
  const toasts = [];
  p.win.ZToast = { success: (m) => toasts.push(['ok', m]), error: (m) => toasts.push(['error', m]) };
  const openSheet = async () => {
    p.doc.getElementById('nd-more-btn').click();
    assert.equal(p.doc.getElementById('nd-hidden-open').textContent, '管理已隐藏的分享');
    p.doc.getElementById('nd-hidden-open').click();
    await flush(10);
  };
  await openSheet();
  const box = p.doc.getElementById('nd-sheet-box');
  assert.equal(box.querySelector('.nd-sheet-title').textContent, '已隐藏的分享');
  assert.equal(box.querySelector('.nd-sheet-count').textContent, '2');
  const rows = () => [...box.querySelectorAll('.nd-share-row')];
  assert.deepEqual(rows().map((r) => r.querySelector('.nd-share-title').textContent), ['周报', '计划']);
  const meta = rows()[0].querySelector('.nd-share-meta').textContent;
  assert.ok(meta.startsWith('小王 · 产品 · 已隐藏 '), meta);
  assert.equal(rows()[0].querySelector('.nd-share-preview').textContent, '本周');

  unhide = 500;
  rows()[0].querySelector('button').click();
  await flush(10);
  assert.deepEqual(toasts.at(-1), ['error', '还原失败,请稍后再试']);
  assert.equal(rows().length, 2);

  unhide = 200;
  const loads = p.seen.filter((s) => s.k === 'GET /api/notes').length;
  rows()[0].querySelector('button').click();
  await flush(10);
  assert.deepEqual(toasts.at(-1), ['ok', '已还原到列表']);
  assert.equal(rows().length, 1);
  assert.ok(p.seen.filter((s) => s.k === 'GET /api/notes').length > loads, 'the list is loaded again');
  rows()[0].querySelector('button').click();
  await flush(10);
  assert.ok(p.seen.some((s) => s.k === 'POST /api/notes/share-members/m%2F2/unhide'), 'the member id is encoded');
  assert.equal(p.doc.getElementById('nd-sheet').hidden, true, 'closed when the last one goes');

  hidden.length = 0;
  await openSheet();
  assert.equal(box.querySelector('.nd-empty-hint').textContent,
    '还没有隐藏的分享 — 你可以从详情页 ⋯ 菜单选「从我的列表隐藏」来把不想看的分享移到这里。');
});

test('a note opens in the palette the page shows now, not the one its address named at load', async () => {
  const p = await open({ url: 'http://localhost/notes-standalone.html?embedded=1&theme=light', routes: { 'GET /api/notes': { items: [] } } });
  assert.equal(await p.win.NotesListPage.app.openNote('n1'), true);
  p.bus.deliver('theme-changed', 'dark');
  await flush(5);
  assert.ok(p.doc.body.classList.contains('theme-dark'));
  assert.equal(await p.win.NotesListPage.app.openNote('n2'), true);
  assert.deepEqual(p.calls('open_note_editor').map((a) => [a.noteId, a.theme]), [['n1', 'light'], ['n2', 'dark']]);
});
