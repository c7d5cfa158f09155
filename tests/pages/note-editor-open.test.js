'use strict';
// The notes open in the editor window: a note counts as open once it is shown,
// even when a re-target arrives while its unfinished uploads are restored.
const test = require('node:test');
const assert = require('node:assert/strict');
const { flush } = require('./helpers');
const { open, NOTE } = require('./note-editor-fixture');

test('a re-target during the first note\'s restore still lists both notes once', async () => {
  let release;
  const held = new Promise((r) => { release = r; });
  // The first note's restore waits until the re-target has run.
  const slowRestore = (w) => {
    let queue;
    Object.defineProperty(w, 'NotesPending', { configurable: true, get: () => queue, set: (v) => {
      const list = v.listByNote;
      queue = Object.assign(v, { listByNote: async (id) => { if (id === 'n1') await held; return list.call(v, id); } });
    } });
  };
  const p = await open({ wait: false, before: slowRestore, routes: { 'GET /api/notes/n2': Object.assign({}, NOTE, { id: 'n2', title: '计划' }) } });
  await flush(30);
  assert.equal(p.app.note && p.app.note.id, 'n1', 'shown, its uploads still being restored');
  p.win.__NOTE_EDITOR_CTX__ = { noteId: 'n2', isNew: false };
  await p.win.__loadNote();
  release();
  await p.app.ready;
  await flush(10);
  assert.deepEqual([...p.app.open.map((o) => o.noteId)], ['n1', 'n2']);
});
