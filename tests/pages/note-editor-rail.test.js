'use strict';
// The note editor's rail and tools in jsdom: the timeline, search and filters,
// the recent list, selection and deletion, the snapshot undo, links, tables
// and the outline.
const test = require('node:test');
const assert = require('node:assert/strict');
const { flush } = require('./helpers');
const { open, plain, NOTE } = require('./note-editor-fixture');

const note = (id, updated, extra) => Object.assign({ id, title: `t${id}`, updated_at: updated, plain_preview: '', tags: '' }, extra);
const OWN = [note('n1', NOTE.updated_at), note('a', '2026-05-02T08:00:00Z', { is_pinned: 1, tags: 'Work' }),
  note('b', '2025-12-30T08:00:00Z', { plain_preview: 'Hello World', is_copy: true })];
const SHARED = [note('s', '2026-04-01T08:00:00Z', { readonly: true, is_owner: false })];

const withRail = (extra = {}) => open(Object.assign({ routes: Object.assign({
  'GET /api/notes': { items: OWN, total: 3 }, 'GET /api/me/notes-shared-to-me': { items: SHARED },
}, extra.routes || {}) }, extra.opts || {}));
const rows = (p) => [...p.doc.querySelectorAll('#ne-rail-list .ne-rail-row')].map((r) => r.dataset.id);
const click = (p, id, opts = {}) => p.doc.querySelector(`#ne-rail-list .ne-rail-row[data-id="${id}"]`).dispatchEvent(new p.win.MouseEvent('click', Object.assign({ bubbles: true }, opts)));

test('timeline by year and month, search over title, preview and tags, the filters', async () => {
  const R = (await open()).win.NoteRail;
  const all = [...OWN, ...SHARED.map((n) => Object.assign({ shared_to_me: true }, n))];
  const shape = (years) => plain(years.map((y) => [y.year, y.months.map((m) => [m.month, m.notes.map((n) => n.id)])]));
  assert.deepEqual(shape(R.timeline(all, 'all', '')), [[2026, [[5, ['a', 'n1']], [4, ['s']]]], [2025, [[12, ['b']]]]]);
  for (const [filter, search, ids] of [['all', 'hello', ['b']], ['all', 'WORK', ['a']], ['all', 'tn1', ['n1']], ['pinned', '', ['a']],
    ['copy', '', ['b']], ['shared_to_me', '', ['s']], ['pinned', 'hello', []]]) {
    assert.deepEqual(shape(R.timeline(all, filter, search)).flatMap((y) => y[1].flatMap((m) => m[1])), ids, `${filter} ${search}`);
  }
  // Recent: newest first, one per note, at most 30; today's first 3.
  let list = [];
  for (let i = 0; i < 35; i++) list = R.pushRecent(list, { id: `x${i % 32}`, title: '' }, Date.parse('2026-05-03T08:00:00Z') + i * 1000);
  assert.equal(list.length, 30);
  assert.equal(list[0].id, 'x2');
  assert.equal(new Set(list.map((r) => r.id)).size, 30);
  assert.equal(R.openedToday(list, new Date('2026-05-03T12:00:00Z')).length, 3);
  assert.equal(R.openedToday(list, new Date('2026-05-05T12:00:00Z')).length, 0);
});

test('the rail paints from the cache, then from the service; clicking a row opens it', async () => {
  const cache = JSON.stringify([note('c1', '2026-01-01T00:00:00Z')]);
  let release;
  const gate = new Promise((r) => { release = r; });
  const p = await withRail({ routes: { 'GET /api/notes': async () => { await gate; return { items: OWN, total: 3 }; },
    'GET /api/notes/a': Object.assign({}, NOTE, { id: 'a', title: 'ta' }) }, opts: { storage: { 'wym-notes-list-cache-v1': cache } } });
  assert.deepEqual(rows(p), ['n1', 'c1'], 'cached first paint, with the open note');
  release();
  await flush(20);
  assert.deepEqual(rows(p), ['a', 'n1', 's', 'b']);
  assert.ok(p.doc.querySelector('.ne-rail-row[data-id="n1"]').classList.contains('active'));
  assert.equal(p.doc.getElementById('ne-rail-count').textContent, '4');
  click(p, 'a');
  await flush(20);
  assert.equal(p.app.note.id, 'a');
  assert.ok(p.doc.querySelector('.ne-rail-row[data-id="a"]').classList.contains('active'));
  assert.deepEqual(plain(JSON.parse(p.win.localStorage.getItem('note.editor.rail.recent.v1')).map((r) => r.id)), ['a', 'n1']);
  assert.equal(p.doc.querySelectorAll('#ne-rail-today-list .ne-rail-row').length, 2);
});

test('a re-target to a note the rail does not hold puts it in the timeline and the count, once', async () => {
  const p = await withRail({ routes: { 'GET /api/notes/old': Object.assign({}, NOTE, { id: 'old', title: '旧笔记', updated_at: '2024-03-01T08:00:00Z' }) } });
  await flush(20);
  assert.equal(p.doc.getElementById('ne-rail-count').textContent, '4');
  for (let i = 0; i < 2; i++) {
    p.win.__NOTE_EDITOR_CTX__ = { noteId: 'old', isNew: false };
    await p.win.__loadNote();
    await flush(10);
  }
  assert.deepEqual(rows(p), ['a', 'n1', 's', 'b', 'old']);
  assert.equal(p.doc.getElementById('ne-rail-count').textContent, '5');
  assert.ok(p.doc.querySelector('#ne-rail-list .ne-rail-row[data-id="old"]').classList.contains('active'));
  assert.equal(p.doc.querySelectorAll('#ne-rail-today-list .ne-rail-row[data-id="old"]').length, 1);
});

test('Shift selects a range, Ctrl toggles; only own notes can be deleted; deleting the active note opens the next', async () => {
  const p = await withRail({ routes: { 'DELETE /api/notes/n1': { ok: true }, 'DELETE /api/notes/a': { ok: true },
    'GET /api/notes/s': Object.assign({}, NOTE, { id: 's', title: 'ts' }) } });
  await flush(20);
  click(p, 'a', { ctrlKey: true });
  click(p, 's', { shiftKey: true });
  assert.deepEqual(plain([...p.app.rail.state.selected]), ['a', 'n1', 's']);
  assert.equal(p.doc.getElementById('ne-rail-bulk').hidden, false);
  const toasts = [];
  p.app.toast = (m) => toasts.push(m);
  p.app.toastError = (m) => toasts.push(`error:${m}`);
  assert.equal(await p.app.rail.removeNotes([...p.app.rail.state.selected]), false);
  assert.deepEqual(toasts, ['error:所选笔记不可删除']);
  click(p, 's', { ctrlKey: true });
  const done = p.app.rail.removeNotes([...p.app.rail.state.selected]);
  await flush(5);
  assert.equal(p.doc.querySelector('.zdlg h3').textContent, '删除所选 2 篇笔记?');
  p.doc.querySelector('.zdlg [data-ok]').click();
  assert.equal(await done, true);
  await flush(20);
  assert.deepEqual(p.seen.filter((s) => s.k.startsWith('DELETE')).map((s) => s.k), ['DELETE /api/notes/a', 'DELETE /api/notes/n1']);
  assert.deepEqual(p.calls('notify_note_list_changed').filter((c) => c.action === 'deleted').map((c) => c.noteId), ['a', 'n1']);
  assert.equal(p.app.note.id, 's', 'the next note of the rail opens');
});

test('deleting the last note from the rail leaves a new empty note', async () => {
  const p = await open({ routes: { 'GET /api/notes': { items: [note('n1', '2026-05-03T08:00:00Z')], total: 1 },
    'GET /api/me/notes-shared-to-me': { items: [] }, 'DELETE /api/notes/n1': { ok: true } } });
  await flush(20);
  const done = p.app.rail.removeNotes(['n1']);
  await flush(5);
  p.doc.querySelector('.zdlg [data-ok]').click();
  await done;
  await flush(20);
  assert.equal(p.app.note.id, '');
  assert.equal(p.app.ctx.isNew, true);
});

test('snapshot undo: 12 snapshots and 6 MiB at most, redo entries go first', async () => {
  const H = (await open()).win.NoteHistory;
  const snap = (html) => ({ html, sections: [], title: '' });
  const h = H.make();
  h.reset(snap('0'));
  for (let i = 1; i <= 14; i++) h.push(snap(String(i)));
  assert.equal(h.size, 12);
  const undone = [];
  for (let s = h.undo(); s; s = h.undo()) undone.push(s.html);
  assert.deepEqual(undone, ['13', '12', '11', '10', '9', '8', '7', '6', '5', '4', '3']);
  assert.equal(h.redo().html, '4');
  assert.equal(h.push(snap('4')), false, 'an unchanged snapshot is not kept');
  h.push(snap('x'));
  assert.equal(h.redo(), null, 'a new change drops the redo entries');
  // Size: 2 bytes a character; a 2 MiB snapshot leaves room for two.
  const big = H.make({ bytes: 6 * 1024 * 1024 });
  big.reset(snap('a'.repeat(1024 * 1024)));
  big.push(snap('b'.repeat(1024 * 1024)));
  big.push(snap('c'.repeat(1024 * 1024)));
  big.push(snap('d'));
  assert.equal(big.size, 3);
  assert.equal(big.undo().html[0], 'c');
});

test('undo in the page restores the body and saves; links, tables and the outline', async () => {
  const body = '<h1>One</h1><p>text <a href="https://e.org/x">link</a></p><table><tbody><tr><td><h2>in cell</h2></td><td>b</td></tr></tbody></table><h3> </h3><h2>Two</h2>';
  const p = await open({ routes: { 'GET /api/notes/n1': Object.assign({}, NOTE, { content_html: body }) } });
  const T = p.win.NoteTools;
  assert.deepEqual(plain(T.outlineOf(p.doc.getElementById('ne-content')).map((h) => [h.level, h.text])), [[1, 'One'], [2, 'Two']]);
  assert.deepEqual([...p.doc.querySelectorAll('#ne-outline li')].map((l) => l.textContent), ['One', 'Two']);
  assert.equal(p.doc.getElementById('ne-outline-card').hidden, false);
  for (const [raw, want] of [['https://a.b', 'https://a.b'], ['mailto:x@y.z', 'mailto:x@y.z'], ['a.b/c', 'https://a.b/c'], ['javascript:alert(1)', ''], ['', '']]) {
    assert.equal(T.linkTarget(raw), want, raw);
  }
  assert.deepEqual(plain(T.pushRecentColor(['#ABCDEF', '#111111'], 'rgb(17, 17, 17)')), ['#111111', '#abcdef']);
  assert.equal(T.pushRecentColor(Array.from({ length: 10 }, (_, i) => `#00000${i}`), '#fff').length, 10);

  // The link menu's "remove" unwraps the link and keeps its text.
  const a = p.doc.querySelector('#ne-content a');
  a.dispatchEvent(new p.win.MouseEvent('contextmenu', { bubbles: true, clientX: 5000, clientY: 10 }));
  assert.ok(p.doc.getElementById('ne-link-menu'));
  p.doc.querySelector('#ne-link-menu [data-act="remove"]').click();
  assert.equal(p.doc.querySelector('#ne-content a'), null);
  assert.match(p.doc.getElementById('ne-content').innerHTML, /<p>text link<\/p>/);

  // Table operations on the cell holding the caret.
  const cell = p.doc.querySelector('#ne-content td:last-child');
  assert.equal(p.app.tools.tableOp('col_right', cell), true);
  assert.equal(p.app.tools.tableOp('row_below', cell), true);
  assert.equal(p.doc.querySelectorAll('#ne-content tr').length, 2);
  assert.equal(p.doc.querySelectorAll('#ne-content tr:first-child td').length, 3);
  p.app.tools.tableOp('preset:ne-tp-blue', cell);
  assert.deepEqual([...p.doc.querySelector('#ne-content table').classList], ['ne-tp-blue', 'ne-table-header-row', 'ne-table-zebra']);
  p.app.tools.tableOp('del_table', cell);
  assert.equal(p.doc.querySelector('#ne-content table'), null);

  // Ctrl+Z goes back to the snapshot taken 500 ms after the last change.
  p.clock.tick(500);
  const content = p.doc.getElementById('ne-content');
  const before = content.innerHTML;
  p.type('later');
  p.clock.tick(500);
  content.dispatchEvent(new p.win.KeyboardEvent('keydown', { key: 'z', ctrlKey: true, bubbles: true }));
  assert.equal(content.innerHTML, before);
  content.dispatchEvent(new p.win.KeyboardEvent('keydown', { key: 'y', ctrlKey: true, bubbles: true }));
  assert.match(content.innerHTML, /<p>later<\/p>$/);
  p.clock.tick(3000);
  await flush(10);
  assert.ok(p.saves().length >= 1);
  assert.equal(p.doc.getElementById('ne-outline-card').hidden, false);
});

// The ribbon's larger and smaller steps walk the size list from the size the
// text has, sizes between two entries going to their neighbour, within 12–48.
test('the font-size steps go to the next size of the list and stop at its ends', async () => {
  const p = await open();
  const { stepSize } = p.win.NoteToolDefs;
  const cases = [[16, 1, 18], [16, -1, 14], [15, 1, 16], [15, -1, 14], [17.5, 1, 18], [48, 1, 48], [60, -1, 48], [12, -1, 12],
    [10, 1, 12], [10, -1, 12], [36, 1, 48], [NaN, 1, 18], [0, -1, 14]];
  for (const [px, dir, want] of cases) assert.equal(stepSize(px, dir), want, `${px} ${dir}`);
  const home = [...p.doc.querySelectorAll('#ne-tools > *, #ne-tool-more-panel > *')].map((el) => el.id);
  assert.deepEqual(home.slice(home.indexOf('ne-tool-size'), home.indexOf('ne-tool-size') + 4),
    ['ne-tool-size', 'ne-tool-grow', 'ne-tool-shrink', 'ne-tool-heading']);
  assert.equal(p.doc.getElementById('ne-tool-grow').title, '增大字号');
});
