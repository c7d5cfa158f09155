'use strict';
// Two note popups asked for at once: each window is parked off-screen until its
// page reveals it at its fixed place; and the multi-select overlay over two
// note cards handing its result to the page that listens.
const assert = require('node:assert/strict');
const { test, before, after } = require('node:test');
const { useProgram, openPage, until } = require('./fixture.js');
const { startFakeService } = require('../../dev/local-service/server.js');

const ctx = useProgram();
let service;
before(async () => { service = await startFakeService({ host: '127.0.0.6' }); });
after(async () => { if (service) await service.close(); });

const invoke = (cmd, args = {}) =>
  ctx.channel.eval('caller', `return await __HOST__.core.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args)});`);

test('two popup shows at once: both parked off-screen until revealed, then bottom-right at their sizes', async () => {
  service.state.tokens.set('tok-pop', service.state.users[0]);
  await openPage(ctx.channel, 'caller');
  assert.equal(await invoke('save_credentials', { token: 'tok-pop', serverUrl: service.url }), null);
  const INVITE = 'note-invite-p1';
  const RESP = 'share-resp-s5-accepted';
  const final = { [INVITE]: [1460, 780, 440, 240], [RESP]: [1460, 830, 440, 190] };
  await ctx.channel.eval('caller', `window.__shows = Promise.all([
    __HOST__.core.invoke('show_note_invite_popup', { noteId: 'p1', noteTitle: '周报', fromUserDisplay: '小王', shareMemberId: 'm-5' }),
    __HOST__.core.invoke('show_share_response_popup', { noteId: 'p2', noteTitle: '计划', memberName: '小李', status: 'accepted', shareId: 's5' }),
  ]).then(() => 'shown', (e) => String(e)); return null;`);

  const seen = { [INVITE]: [], [RESP]: [] };
  const done = (w) => w && w.visible && final[w.label].join() === [w.x, w.y, w.width, w.height].join();
  for (let i = 0; i < 400; i++) {
    const list = await ctx.channel.windows();
    for (const w of list) if (seen[w.label]) seen[w.label].push({ x: w.x, y: w.y, visible: w.visible, at: i });
    if ([INVITE, RESP].every((l) => done(list.find((w) => w.label === l)))) break;
    await new Promise((r) => setTimeout(r, 15));
  }
  assert.equal(await ctx.channel.eval('caller', 'return await window.__shows;'), 'shown');
  for (const label of [INVITE, RESP]) {
    const states = seen[label];
    assert.ok(states.length > 0, `${label} was seen`);
    const [fx, fy] = final[label];
    // Visible only parked far off-screen or at its revealed place, never anywhere else.
    const stray = states.filter((s) => s.visible && !(s.x <= -9000 && s.y <= -9000) && !(s.x === fx && s.y === fy));
    assert.deepEqual(stray, [], `${label} showed only parked or revealed`);
    assert.ok(states.some((s) => s.x === fx && s.y === fy && s.visible), `${label} revealed`);
  }
  const first = (label) => seen[label][0].at;
  assert.ok(first(INVITE) <= first(RESP), 'the second show waits for the first');
  const gone = (label) => until(async () => !(await ctx.channel.windows()).some((w) => w.label === label), { what: `${label} closed` });
  const press = (label, id) => until(async () => {
    try { return await ctx.channel.eval(label, `const b = document.getElementById('${id}'); if (!b) return undefined; b.click(); return true;`); } catch (_) { return undefined; }
  }, { what: `${id} in ${label}` });
  await press(INVITE, 'rejectBtn');
  await gone(INVITE);
  await press(RESP, 'closeAction');
  await gone(RESP);
});

test('the overlay draws a copy per card and commits the deletion to its listener; a second open only refocuses', async () => {
  for (const id of ['o1', 'o2']) {
    assert.equal(await invoke('open_note_card', { id, data: JSON.stringify({ id, title: `卡片${id}` }), x: -1, y: -1, size: 0 }), null);
  }
  await ctx.channel.eval('caller', "window.__commits = []; await __HOST__.event.listen('note-select-commit', (e) => window.__commits.push(e.payload)); return true;");
  const icons = JSON.stringify([{ id: 'o1', size: 0, title: '卡片o1' }, { id: 'o2', size: 0, title: '' }]);
  assert.equal(await invoke('open_note_select_overlay', { icons, scale: 1 }), null);
  const OVERLAY = 'note-select-overlay';
  await until(async () => {
    try { return await ctx.channel.eval(OVERLAY, 'return window.NoteSelect && NoteSelect.icons.length === 2 || undefined;'); } catch (_) { return undefined; }
  }, { what: 'overlay page' });
  assert.deepEqual(await ctx.channel.eval(OVERLAY, "return NoteSelect.icons.map((c) => [c.id, c.el.querySelector('.note-select-title').textContent, c.glyph]);"),
    [['o1', '卡片o1', 48], ['o2', '无标题笔记', 48]]);
  assert.equal(await invoke('open_note_select_overlay', { icons, scale: 1 }), null);
  assert.equal((await ctx.channel.windows()).filter((w) => w.label === OVERLAY).length, 1);

  // Select the first copy by a click, delete it, and press "完成".
  await ctx.channel.eval(OVERLAY, `const c = NoteSelect.icons[0].el;
    c.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0, clientX: 1, clientY: 1 }));
    window.dispatchEvent(new MouseEvent('mouseup', { bubbles: true, button: 0, clientX: 1, clientY: 1 }));
    NoteSelect.deleteSelected(); document.getElementById('note-select-done').click(); return null;`);
  const commit = await until(async () => {
    const list = await ctx.channel.eval('caller', 'return window.__commits;');
    return list.length ? list[0] : undefined;
  }, { what: 'commit event' });
  assert.deepEqual(commit, { deleted: ['o1'], moved: [] });
  assert.equal(await invoke('close_note_select_overlay'), null);
  await until(async () => !(await ctx.channel.windows()).some((w) => w.label === OVERLAY), { what: 'overlay closed' });
  for (const id of ['o1', 'o2']) await invoke('close_note_card', { id });
});
