'use strict';
// Native file dialogs answered from the test channel's queue.
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { test } = require('node:test');
const { useProgram, openPage } = require('./fixture.js');

const ctx = useProgram();

const invoke = (cmd, args) => ctx.channel.eval('main', `
  try { return { ok: await __HOST__.core.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args)}) }; }
  catch (e) { return { error: e }; }`);

test('a queued pick answers an open dialog and a queued null cancels it', async () => {
  await openPage(ctx.channel, 'main');
  const dir = fs.mkdtempSync(path.join(ctx.program.home, 'picked-'));
  const a = path.join(dir, 'a.txt');
  const b = path.join(dir, 'b.txt');
  fs.writeFileSync(a, 'alpha');
  fs.writeFileSync(b, 'be');

  await ctx.channel.pick([a, b], null);
  const chosen = await invoke('select_local_share_sources', { kind: 'files' });
  assert.deepEqual(chosen.ok.map((s) => [s.path, s.kind, s.size]), [[a, 'file', 5], [b, 'file', 2]]);
  assert.deepEqual(await invoke('select_local_share_sources', { kind: 'files' }), { ok: [] });

  const asked = await ctx.channel.picked();
  assert.deepEqual(asked.map((r) => [r.kind, r.answered, r.answer, r.owner_label]),
    [['open-files', 'queued', [a, b], 'main'], ['open-files', 'queued', null, 'main']]);
});

test('a queued path answers a save dialog, and what the dialog asked for can be read back', async () => {
  const target = path.join(ctx.program.home, 'exported.md');
  await ctx.channel.pick(target, null);
  assert.deepEqual(await invoke('save_text_as', { content: '# note', fileName: 'weekly.md' }), { ok: target });
  assert.equal(fs.readFileSync(target, 'utf8'), '# note');
  // Cancelled: nothing is written and the command answers null.
  fs.rmSync(target);
  assert.deepEqual(await invoke('save_text_as', { content: 'x', fileName: 'other.md', title: 'Export' }), { ok: null });
  assert.equal(fs.existsSync(target), false);

  const saves = (await ctx.channel.picked()).filter((r) => r.kind === 'save');
  assert.deepEqual(saves.map((r) => [r.title, r.default_name, r.filters, r.answer]),
    [['导出笔记', 'weekly.md', [], [target]], ['Export', 'other.md', [], null]]);
});

test('answers that are not paths are refused, and the real clock cannot be advanced', async () => {
  await assert.rejects(ctx.channel.pick([1]), /list of paths/);
  await assert.rejects(ctx.channel.pick({ path: '/x' }), /list of paths, one path, or null/);
  await assert.rejects(ctx.channel.value({ op: 'pick' }), /answers must be a list/);
  await assert.rejects(ctx.channel.advanceClock(10), /NORLET_TEST_CLOCK=virtual/);
});
