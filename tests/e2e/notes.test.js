'use strict';
// Note cards on the simulated desktop, the card menu, and a note exported to
// zip through the save dialog and read back, in the real program.
// Virtual clock: the cards' 100 ms timer runs only when the test advances it.
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { test } = require('node:test');
const { useProgram, openPage, until } = require('./fixture.js');

const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'norlet-notes-'));
const ctx = useProgram({ env: { NORLET_TEST_CLOCK: 'virtual', TMPDIR: tmp } });
const invoke = (cmd, args = {}) =>
  ctx.channel.eval('helper', `return await __HOST__.core.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args)});`);
const attempt = (cmd, args = {}) => ctx.channel.eval('helper', `
  try { return { ok: await __HOST__.core.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args)}) }; }
  catch (e) { return { error: String(e && e.message ? e.message : e) }; }`);
const card = async (id) => (await ctx.channel.desktop()).find((w) => w.label === `note-card-${id}`);

test('a card sits in the icon grid, rises while the desktop has the focus and sinks behind an application', async () => {
  await openPage(ctx.channel, 'helper');
  assert.equal(await invoke('open_note_card', { id: 'e1', data: '{"title":"周报"}', x: -1, y: -1, size: 0 }), null);
  let w = await card('e1');
  assert.ok(w, 'the card window exists');
  assert.equal(w.visible, true);
  assert.ok(w.props.includes('QuonDeskWidget'));
  assert.ok(w.props.includes('_noteic_owp'));

  await ctx.channel.click(300, 1000);
  await ctx.channel.advanceClock(200);
  w = await card('e1');
  assert.equal(w.topmost, true, 'above everything while the desktop has the focus');

  const app = (await ctx.channel.foregroundApp([100, 100, 900, 700])).handle;
  await ctx.channel.advanceClock(200);
  const top = await ctx.channel.desktop();
  w = top.find((x) => x.label === 'note-card-e1');
  assert.equal(w.topmost, false);
  const order = top.map((x) => x.handle);
  assert.ok(order.indexOf(app) < order.indexOf(w.handle), 'below the application');
  await ctx.channel.closeApp(app);
});

test('the card menu takes the card off the desktop', async () => {
  // A menu closes when it loses focus; the application the last test closed
  // can hand focus round late and take the first menu away, so the menu is
  // opened again (three times at most) and the item found and clicked at once.
  let clicked = false;
  for (let round = 0; round < 3 && !clicked; round++) {
    assert.equal(await invoke('open_note_menu', { id: 'e1', x: 1900, y: 10 }), null);
    let seen = false;
    await until(async () => {
      try {
        clicked = await ctx.channel.eval('note-menu',
          "const b = document.getElementById('note-menu-remove'); if (!b) return false; b.click(); return true;");
        seen = true;
        return clicked;
      } catch (_) {
        return seen && round < 2; // gone after it was up: open it again
      }
    }, { what: 'menu page' });
  }
  assert.ok(clicked, 'the menu item was clicked');
  await until(async () => !(await card('e1')), { what: 'card closed' });
  await until(async () => !(await ctx.channel.windows()).some((x) => x.label === 'note-menu'), { what: 'menu closed' });
});

test('a note exported through the save dialog reads back from a page', async () => {
  const target = path.join(ctx.program.home, 'note-export.zip');
  await ctx.channel.pick(target);
  const saved = await invoke('save_note_zip', {
    fileName: 'n.zip', mdName: 'n.md', mdContent: '# 标题\n正文', files: [], token: '', title: '导出笔记',
  });
  assert.equal(saved, target);
  const bytes = [...fs.readFileSync(target)];
  const back = await invoke('read_note_zip', { data: bytes });
  assert.deepEqual(back, { md_name: 'n.md', md_content: '# 标题\n正文', files: [] });
  const refused = await attempt('read_note_zip', { data: [1, 2, 3] });
  assert.match(refused.error, /^解压失败: /);
  const leftovers = fs.readdirSync(path.join(tmp, `norlet-${os.userInfo().uid}`)).filter((f) => f.startsWith('quon-note-export-'));
  assert.deepEqual(leftovers, []);
});

test('a drag on the desktop over two cards selects them, and Delete takes them off the desktop', async () => {
  const seen = "window.__closed = []; await __HOST__.event.listen('note-card-closed', (e) => window.__closed.push(e.payload.id)); return true;";
  await ctx.channel.eval('helper', seen);
  for (const [id, x] of [['m1', 600], ['m2', 800], ['m3', 1200]]) {
    assert.equal(await invoke('open_note_card', { id, data: `{"title":"${id}"}`, x, y: 300, size: 0 }), null);
  }
  const selected = (id) => ctx.channel.eval(`note-card-${id}`, "return document.getElementById('note-card').classList.contains('selected');");
  await until(async () => { try { return (await selected('m1')) === false; } catch (_) { return false; } }, { what: 'card pages' });

  await ctx.channel.click(500, 800);
  await ctx.channel.press(550, 250);
  await ctx.channel.move(700, 350);
  await ctx.channel.move(950, 450);
  await ctx.channel.release(950, 450);
  await until(async () => (await selected('m1')) && (await selected('m2')), { what: 'm1 and m2 selected' });
  assert.equal(await selected('m3'), false, 'outside the box');

  const key = await ctx.channel.key(46);
  assert.equal(key.passed, false, 'Delete acts on the cards, not on the desktop icons');
  await until(async () => !(await card('m1')) && !(await card('m2')), { what: 'selected cards closed' });
  assert.ok(await card('m3'));
  assert.deepEqual(await ctx.channel.eval('helper', 'return window.__closed;'), ['m1', 'm2']);
});
