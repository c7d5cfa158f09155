'use strict';
// The bookmark manager sheet and the strip's long-press reorder: groups, the
// add and edit row, pins, group prompts, the import in batches, Escape, keys.
const test = require('node:test');
const assert = require('node:assert/strict');
const { startedPage, advance, flush } = require('./day-fixture');

const plain = (v) => JSON.parse(JSON.stringify(v));
const GROUPS = [{ id: 9, name: '未分组', is_default: 1, sort_order: 0 }, { id: 3, name: 'Work', is_default: 0, sort_order: 2 },
  { id: 2, name: 'Read', is_default: 0, sort_order: 1 }];

// A page whose service keeps bookmarks and groups in `db` and answers the manager's writes.
async function managerPage(items = [], { clipboard, routes = {} } = {}) {
  const db = { items, groups: GROUPS.slice(), nextId: 100 };
  const page = await startedPage({ routes: Object.assign({
    'GET /api/bookmarks': () => [200, { items: db.items, groups: db.groups }],
    'POST /api/bookmarks': (b) => { const r = Object.assign({ id: db.nextId++ }, b); db.items.push(r); return [200, r]; },
    'POST /api/bookmark-groups': (b) => [200, Object.assign({ id: db.nextId++ }, b)],
    'POST /api/bookmarks/reorder': () => [200, { ok: true }],
  }, routes) });
  const { win } = page;
  if (clipboard !== undefined) {
    Object.defineProperty(win.navigator, 'clipboard', { configurable: true,
      value: { readText: async () => { if (clipboard instanceof Error) throw clipboard; return clipboard; } } });
  }
  const strip = page.doc.getElementById('bookmarkStrip');
  Object.defineProperty(strip.querySelector('.bm-icons'), 'clientWidth', { value: 200, configurable: true });
  await advance(page, 400, 50);
  const key = (k, opts = {}) => page.doc.dispatchEvent(new win.KeyboardEvent('keydown', Object.assign({ key: k, bubbles: true }, opts)));
  const sheet = () => page.doc.getElementById('bmSheet');
  const M = win.BookmarkManager;
  const bodies = (method, path) => page.svc.requests.filter((r) => r.method === method && r.path === path).map((r) => r.body);
  const toastTexts = () => [...page.doc.querySelectorAll('.bm-toast')].map((n) => (n.classList.contains('error') ? `!${n.textContent}` : n.textContent));
  return Object.assign(page, { db, strip, key, sheet, M, bodies, toastTexts });
}

const bm = (id, over = {}) => Object.assign({ id, url: `https://s${id}.example/`, title: `S${id}`, pinned: 0, sort_order: id * 10, group_id: 9 }, over);

test('the sheet: groups in order (default last), pinned first, missing groups in the default one, the sync line; Escape and the backdrop close it', async () => {
  const page = await managerPage([bm(1, { group_id: 3 }), bm(2, { group_id: 3, pinned: 1, sort_order: 90 }), bm(3, { group_id: 77 }), bm(4, { group_id: null })]);
  await page.M.open();
  await flush(10);
  assert.deepEqual(page.cmds(['activate_desktop_day_for_input', 'deactivate_desktop_day']), ['activate_desktop_day_for_input']);
  const groups = [...page.doc.querySelectorAll('.bm-group-sec')].map((sec) => [sec.querySelector('.bm-group-name').textContent,
    sec.querySelector('.bm-group-count').textContent, [...sec.querySelectorAll('.bm-card-title')].map((n) => n.textContent),
    !!sec.querySelector('.bm-group-rename')]);
  assert.deepEqual(groups, [['Read', '0', [], true], ['Work', '2', ['S2', 'S1'], true], ['未分组', '2', ['S3', 'S4'], false]]);
  assert.equal(page.doc.querySelector('.bm-group-sec .bm-empty').textContent, '还没有常用网址');
  assert.equal(page.doc.querySelector('.bm-sync').textContent, '已同步 · 4 项');
  const stars = [...page.doc.querySelectorAll('.bm-card-star')].map((n) => n.title);
  assert.deepEqual(stars, ['从快捷条移除', '置顶到快捷条', '置顶到快捷条', '置顶到快捷条']);

  page.M.openForm(page.db.items[0]);
  page.M._groupPrompt(null);
  page.key('Escape');
  assert.equal(page.doc.querySelector('.bm-prompt'), null);
  assert.equal(page.doc.querySelector('.bm-form').hidden, false);
  page.key('Escape');
  assert.equal(page.doc.querySelector('.bm-form').hidden, true);
  assert.ok(page.sheet());
  page.key('Escape');
  await flush(5);
  assert.equal(page.sheet(), null);
  assert.deepEqual(page.cmds(['deactivate_desktop_day']), ['deactivate_desktop_day']);

  page.key('b', { ctrlKey: true });
  await flush(10);
  assert.ok(page.sheet(), 'Ctrl+B opens');
  page.doc.querySelector('.bm-backdrop').dispatchEvent(new page.win.Event('pointerdown', { bubbles: true }));
  assert.equal(page.sheet(), null, 'a press on the backdrop closes');
  page.bus.deliver('toggle-bookmark-manager', null);
  await flush(10);
  assert.ok(page.sheet(), 'the shortcut event toggles');
  page.M.close();

  page.svc.fail.add('GET /api/bookmarks');
  await page.M.open();
  assert.equal(page.doc.querySelector('.bm-sync').textContent, '同步失败');
});

test('adding: the clipboard URL and its host, the title following the URL, https:// put in front, other schemes and the pin limit refused', async () => {
  const ten = Array.from({ length: 10 }, (_, i) => bm(i + 1, { pinned: 1 }));
  const page = await managerPage(ten, { clipboard: 'https://www.news.example/today' });
  await page.M.quickAdd();
  await flush(10);
  const f = () => ({ url: page.doc.querySelector('.bm-url').value, name: page.doc.querySelector('.bm-name').value,
    pin: page.doc.querySelector('.bm-pin').checked, title: page.doc.querySelector('.bm-form-title').textContent,
    error: page.doc.querySelector('.bm-form-error').textContent });
  assert.deepEqual(f(), { url: 'https://www.news.example/today', name: 'news.example', pin: true, title: '添加网址', error: '' });
  assert.deepEqual(page.toastTexts(), ['已识别剪切板 URL']);
  const form = page.doc.querySelector('.bm-form');
  const submit = () => form.dispatchEvent(new page.win.Event('submit', { cancelable: true }));

  submit();
  await flush(10);
  assert.equal(f().error, '快捷条最多 10 个,请先取消其他置顶');
  page.doc.querySelector('.bm-pin').checked = false;
  const url = page.doc.querySelector('.bm-url');
  url.value = 'ftp://files.example';
  url.dispatchEvent(new page.win.Event('input'));
  submit();
  await flush(10);
  assert.equal(f().error, '请填写完整 URL (以 http:// 或 https:// 开头)');
  url.value = 'docs.example/a b';
  url.dispatchEvent(new page.win.Event('input'));
  assert.equal(f().name, 'docs.example', 'the title follows the URL until typed');
  const name = page.doc.querySelector('.bm-name');
  name.value = 'Docs';
  name.dispatchEvent(new page.win.Event('input'));
  url.value = 'docs.example/guide';
  url.dispatchEvent(new page.win.Event('input'));
  assert.equal(f().name, 'Docs');
  page.doc.querySelector('.bm-group').value = '3';
  submit();
  await flush(20);
  assert.deepEqual(plain(page.bodies('POST', '/api/bookmarks')), [{ url: 'https://docs.example/guide', title: 'Docs', group_id: 3, pinned: 0 }]);
  assert.equal(form.hidden, true);
  assert.ok(page.toastTexts().includes('已添加'));
  assert.equal(page.doc.querySelector('.bm-sync').textContent, '已同步 · 11 项');
});

test('editing by double click with PATCH; a failed save keeps the row with its message; a refused clipboard gives an empty form', async () => {
  let fail = true;
  const page = await managerPage([bm(1, { group_id: 2, pinned: 1 })], { clipboard: new Error('NotAllowedError'),
    routes: { 'PATCH /api/bookmarks/1': (b) => (fail ? [400, { detail: '网址已存在' }] : [200, b]) } });
  await page.M.open();
  await flush(10);
  page.doc.querySelector('.bm-card').dispatchEvent(new page.win.MouseEvent('dblclick', { bubbles: true }));
  assert.equal(page.doc.querySelector('.bm-form-title').textContent, '编辑');
  assert.deepEqual([page.doc.querySelector('.bm-url').value, page.doc.querySelector('.bm-name').value, page.doc.querySelector('.bm-group').value,
    page.doc.querySelector('.bm-pin').checked], ['https://s1.example/', 'S1', '2', true]);
  const form = page.doc.querySelector('.bm-form');
  form.dispatchEvent(new page.win.Event('submit', { cancelable: true }));
  await flush(20);
  assert.equal(page.doc.querySelector('.bm-form-error').textContent, '网址已存在');
  assert.equal(form.hidden, false);
  fail = false;
  form.dispatchEvent(new page.win.Event('submit', { cancelable: true }));
  await flush(20);
  assert.deepEqual(plain(page.bodies('PATCH', '/api/bookmarks/1')).at(-1), { url: 'https://s1.example/', title: 'S1', group_id: 2, pinned: 1 });
  assert.ok(page.toastTexts().includes('已保存'));

  await page.M.quickAdd();
  await flush(10);
  assert.deepEqual([page.doc.querySelector('.bm-url').value, page.doc.querySelector('.bm-name').value, page.doc.querySelector('.bm-group').value],
    ['', '', '9']);
  assert.ok(!page.toastTexts().includes('已识别剪切板 URL'));

  // A single click opens the site; the one before a double click does not.
  page.host.calls.length = 0;
  const card = page.doc.querySelector('.bm-card');
  card.click();
  card.click();
  card.dispatchEvent(new page.win.MouseEvent('dblclick', { bubbles: true }));
  await advance(page, 300, 50);
  card.click();
  await advance(page, 300, 50);
  assert.deepEqual(plain(page.calls(['open_external_url']).map((c) => c.args)), [{ url: 'https://s1.example/' }]);
});

test('the pin star, card delete, and the group prompts (create, unchanged rename, delete with its failure kept in the prompt)', async () => {
  let delGroup = [500, { detail: '组删除失败' }];
  const page = await managerPage(Array.from({ length: 10 }, (_, i) => bm(i + 1, { pinned: 1 })).concat([bm(11)]), { routes: {
    'PATCH /api/bookmarks/1': (b) => [200, b], 'DELETE /api/bookmarks/11': () => [500, {}], 'DELETE /api/bookmark-groups/3': () => delGroup,
  } });
  await page.M.open();
  await flush(10);
  const card = (id) => page.doc.querySelector(`.bm-card[data-id="${id}"]`);
  card(11).querySelector('.bm-card-star').click();
  await flush(10);
  assert.deepEqual(page.toastTexts(), ['!快捷条最多 10 个,请先取消其他置顶']);
  card(1).querySelector('.bm-card-star').click();
  await flush(20);
  assert.deepEqual(plain(page.bodies('PATCH', '/api/bookmarks/1')), [{ pinned: 0 }]);
  assert.ok(page.toastTexts().includes('已从快捷条移除'));
  card(11).querySelector('.bm-card-delete').click();
  await flush(20);
  assert.ok(page.toastTexts().includes('!同步失败'));

  const prompt = () => page.doc.querySelector('.bm-prompt');
  page.doc.querySelector('.bm-new-group').click();
  assert.equal(prompt().querySelector('.bm-prompt-title').textContent, '新建分组');
  prompt().querySelector('.bm-prompt-ok').click();
  await flush(10);
  assert.ok(prompt(), 'an empty name sends nothing');
  prompt().querySelector('.bm-prompt-input').value = '  Travel ';
  prompt().querySelector('.bm-prompt-input').dispatchEvent(new page.win.KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
  await flush(20);
  assert.equal(prompt(), null);
  assert.deepEqual(plain(page.bodies('POST', '/api/bookmark-groups')), [{ name: 'Travel' }]);

  const work = () => [...page.doc.querySelectorAll('.bm-group-sec')].find((s) => s.querySelector('.bm-group-name').textContent === 'Work');
  work().querySelector('.bm-group-rename').click();
  assert.equal(prompt().querySelector('.bm-prompt-input').value, 'Work');
  prompt().querySelector('.bm-prompt-ok').click();
  await flush(20);
  assert.equal(prompt(), null);
  assert.deepEqual(page.bodies('PATCH', '/api/bookmark-groups/3'), [], 'an unchanged name sends nothing');

  work().querySelector('.bm-group-delete').click();
  assert.equal(prompt().querySelector('.bm-prompt-text').textContent, '确认删除分组「Work」?组内书签会归到「未分组」');
  prompt().querySelector('.bm-prompt-ok').click();
  await flush(20);
  assert.equal(prompt().querySelector('.bm-prompt-error').textContent, '组删除失败');
  delGroup = [200, { ok: true }];
  prompt().querySelector('.bm-prompt-ok').click();
  await flush(20);
  assert.equal(prompt(), null);
  assert.equal(page.bodies('DELETE', '/api/bookmark-groups/3').length, 2);
});

test('import: batches of 500 with summed counts, nothing to import, and a failure', async () => {
  let n = 0;
  const page = await managerPage([], { routes: { 'POST /api/bookmarks/import': (b) => {
    n++;
    if (n === 4) return [500, { detail: '导入出错' }];
    return [200, { imported: b.items.length - 1, skipped: 1, groups_added: n === 1 ? 2 : 0 }];
  } } });
  const links = Array.from({ length: 1200 }, (_, i) => `<DT><A HREF="https://l${i}.example">L${i}</A>`).join('\n');
  await page.M.importText(`<DL><p><DT><H3>Work</H3><DL><p>${links}</DL><p></DL>`);
  assert.deepEqual(page.svc.requests.filter((r) => r.path === '/api/bookmarks/import').map((r) => r.body.items.length), [500, 500, 200]);
  assert.equal(page.svc.requests.find((r) => r.path === '/api/bookmarks/import').body.items[0].group_name, 'Work');
  assert.deepEqual(page.toastTexts().slice(0, 2), ['解析中…', '导入完成 · 新增 1197 条 · 跳过 3 条 · 新分组 2 个']);

  await page.M.importText('<html><body>nothing</body></html>');
  assert.ok(page.toastTexts().includes('!没有可导入的书签(文件为空或格式不对)'));
  await page.M.importText('<DL><DT><A HREF="https://x.example">X</A></DL>');
  assert.ok(page.toastTexts().includes('!导入出错'));
});

test('reorder: numbering and the target index, then a long press on the strip (moved early: a click; Escape: unchanged; the chip: unpin; a move: reorder)', async () => {
  const R = (await managerPage()).win.BookmarkReorder;
  const rows = [
    [['a', 'b', 'c', 'd'], 'a', 2, 4, [['b', 10], ['c', 20], ['a', 30], ['d', 40]]],
    [['a', 'b', 'c', 'd'], 'd', 0, 4, [['d', 10], ['a', 20], ['b', 30], ['c', 40]]],
    [['a', 'b', 'c', 'd'], 'b', 1, 4, null],
    [['a', 'b', 'c', 'd', 'e'], 'a', 9, 3, [['b', 10], ['c', 20], ['a', 30], ['d', 40], ['e', 50]]],
  ];
  for (const [ids, id, target, shown, want] of rows) {
    const got = R.reorderPinned(ids, id, target, shown);
    assert.deepEqual(got && got.map((x) => [x.id, x.sort_order]), want, `${id} -> ${target}`);
  }
  assert.deepEqual([R.targetIndex([13, 42, 71], 0), R.targetIndex([13, 42, 71], 50), R.targetIndex([13, 42, 71], 99)], [0, 2, 3]);

  const items = Array.from({ length: 8 }, (_, i) => bm(i + 1, { pinned: 1 }));
  const page = await managerPage(items, { routes: { 'PATCH /api/bookmarks/2': (b) => [200, b] } });
  const { win } = page;
  const rect = (left, width = 26, top = 0) => ({ left, right: left + width, top, bottom: top + 26, width, height: 26, x: left, y: top });
  const layout = () => {
    [...page.strip.querySelectorAll('.bm-icons .bm-icon')].forEach((n, i) => { n.getBoundingClientRect = () => rect(i * 29); });
    const chip = page.strip.querySelector('.bm-more');
    if (chip) chip.getBoundingClientRect = () => rect(4 * 29, 40);
  };
  const pointer = (type, target, x, y = 10) => target.dispatchEvent(new win.MouseEvent(type, { bubbles: true, button: 0, clientX: x, clientY: y }));
  const icon = (i) => page.strip.querySelectorAll('.bm-icons .bm-icon')[i];
  const reorders = () => page.bodies('POST', '/api/bookmarks/reorder');
  layout();

  // Moving before the long press leaves a click.
  pointer('pointerdown', icon(0), 5);
  pointer('pointermove', win, 15);
  await advance(page, 250, 50);
  pointer('pointerup', win, 15);
  assert.equal(page.doc.querySelector('.bm-dragging'), null);

  // Escape during a drag puts everything back.
  pointer('pointerdown', icon(0), 5);
  await advance(page, 250, 50);
  assert.ok(page.doc.querySelector('.bm-dragging'));
  pointer('pointermove', win, 70);
  assert.ok(page.strip.querySelector('.bm-placeholder'));
  page.key('Escape');
  pointer('pointerup', win, 70);
  await flush(10);
  assert.deepEqual([...page.strip.querySelectorAll('.bm-icons .bm-icon')].map((n) => n.title), ['S1', 'S2', 'S3', 'S4']);
  assert.deepEqual(reorders(), []);

  // Dropping the first one after the third: renumbered at once, then sent.
  layout();
  pointer('pointerdown', icon(0), 5);
  await advance(page, 250, 50);
  pointer('pointermove', win, 75);
  pointer('pointerup', win, 75);
  await flush(10);
  assert.deepEqual([...page.strip.querySelectorAll('.bm-icons .bm-icon')].map((n) => n.title), ['S2', 'S3', 'S1', 'S4']);
  assert.deepEqual(plain(reorders()), [{ items: [1, 2, 3, 4, 5, 6, 7, 8].map((x, i) => [2, 3, 1, 4, 5, 6, 7, 8][i]).map((id, i) => ({ id, sort_order: (i + 1) * 10 })) }]);

  // Dropping one on the overflow chip unpins it.
  layout();
  pointer('pointerdown', icon(0), 5);
  await advance(page, 250, 50);
  pointer('pointermove', win, 4 * 29 + 10);
  assert.ok(page.strip.querySelector('.bm-more').classList.contains('bm-drop-target'));
  pointer('pointerup', win, 4 * 29 + 10);
  await flush(20);
  assert.deepEqual(plain(page.bodies('PATCH', '/api/bookmarks/2')), [{ pinned: 0 }]);
  assert.deepEqual(page.calls(['open_external_url']), [], 'no site opened by a press that dragged');
});

test('a language change redraws the open sheet and keeps a form being filled', async () => {
  const page = await managerPage([bm(1, { group_id: 3 })]);
  await page.M.open();
  await flush(10);
  page.M.openForm(null, '');
  page.doc.querySelector('.bm-url').value = 'https://half.example/';
  page.win.I18n.set('en-US');
  const t = (k, v) => page.win.I18n.t(k, v);
  assert.equal(page.doc.querySelectorAll('#bmSheet').length, 1);
  assert.equal(page.doc.querySelector('.bm-sheet-title').textContent, t('bm.title'));
  assert.equal(page.doc.querySelector('.bm-sync').textContent, t('bm.sync_count', { label: t('bm.synced'), n: 1 }));
  assert.equal(page.doc.querySelector('.bm-card-star').title, t('bm.pin_tip'));
  assert.equal(page.doc.querySelector('.bm-form').hidden, false);
  assert.equal(page.doc.querySelector('.bm-form-title').textContent, t('bm.add_tip'));
  assert.equal(page.doc.querySelector('.bm-url').value, 'https://half.example/');
  page.win.I18n.set('zh-CN');
  page.M.close();
});
