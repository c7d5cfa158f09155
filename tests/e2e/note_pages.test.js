'use strict';
// The note-sharing popups and the notes list page on the real program and the
// fake service: a popup revealed at its fixed size, an answer reaching the
// service, and a Markdown file chosen through the page's file input (answered
// by the dialog service) that becomes a note.
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { test, before, after } = require('node:test');
const { useProgram, openPage, until } = require('./fixture.js');
const { startFakeService } = require('../fake-service/server.js');

const ctx = useProgram();
let service;
before(async () => { service = await startFakeService({ host: '127.0.0.4' }); });
after(async () => { if (service) await service.close(); });

const invoke = (label, cmd, args = {}) =>
  ctx.channel.eval(label, `return await __HOST__.core.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args)});`);
const win = async (label) => (await ctx.channel.windows()).find((w) => w.label === label);
const inPage = (label, js, what) => until(async () => {
  try { return await ctx.channel.eval(label, js); } catch (_) { return undefined; }
}, { what: what || `script in ${label}` });
const requestsTo = (method, suffix) => service.state.requests.filter((r) => r.method === method && r.path.endsWith(suffix));

async function signIn() {
  service.state.tokens.set('tok-notes', service.state.users[0]);
  await openPage(ctx.channel, 'caller');
  assert.equal(await invoke('caller', 'save_credentials', { token: 'tok-notes', serverUrl: service.url }), null);
}

test('an invitation popup reveals itself bottom-right at 440 x 240; declining reaches the service and closes it', async () => {
  await signIn();
  assert.equal(await invoke('caller', 'show_note_invite_popup',
    { noteId: 'n1', noteTitle: '周报', fromUserDisplay: '小王', shareMemberId: 'm-1' }), null);
  await until(async () => { const w = await win('note-invite-n1'); return w && w.visible && w.x > 0; }, { what: 'revealed invitation' });
  const w = await win('note-invite-n1');
  assert.deepEqual([w.x, w.y, w.width, w.height], [1460, 780, 440, 240]);
  assert.equal(await inPage('note-invite-n1', "return document.getElementById('lead').textContent || undefined;"), '小王分享了一条笔记给你');
  await ctx.channel.eval('note-invite-n1', "document.getElementById('rejectBtn').click(); return null;");
  await until(() => requestsTo('POST', '/api/notes/share-members/m-1/reject').length === 1, { what: 'reject request' });
  assert.equal(requestsTo('POST', '/api/notes/share-members/m-1/reject')[0].auth, 'tok-notes');
  await until(async () => !(await win('note-invite-n1')), { what: 'invitation closed' });
});

test('a share response popup is 440 x 190 whatever its page measured', async () => {
  assert.equal(await invoke('caller', 'show_share_response_popup',
    { noteId: 'n2', noteTitle: '计划', memberName: '小李', status: 'rejected', shareId: 's9' }), null);
  const label = 'share-resp-s9-rejected';
  await until(async () => { const w = await win(label); return w && w.visible && w.x > 0; }, { what: 'revealed response' });
  const w = await win(label);
  assert.deepEqual([w.x, w.y, w.width, w.height], [1460, 830, 440, 190]);
  assert.equal(await ctx.channel.eval(label, "return document.body.getAttribute('data-status');"), 'rejected');
  await ctx.channel.eval(label, "document.getElementById('closeAction').click(); return null;");
  await until(async () => !(await win(label)), { what: 'response closed' });
});

test('the notes page imports a Markdown file chosen through its file input', async () => {
  const file = path.join(ctx.program.home, 'plan.md');
  fs.writeFileSync(file, '# 计划\n\n- [x] 写完\n- [ ] 发出\n');
  await openPage(ctx.channel, 'notes-list', 'notes-standalone.html');
  await inPage('notes-list', "return window.NotesListPage && document.getElementById('nd-count') ? true : undefined;", 'notes page');
  await ctx.channel.pick([file]);
  await ctx.channel.eval('notes-list', "document.getElementById('nd-import-btn').click(); return null;");
  await until(() => requestsTo('POST', '/api/notes').length === 1, { what: 'note created' });
  const created = requestsTo('POST', '/api/notes')[0].body;
  assert.equal(created.title, '计划');
  assert.match(created.content_html, /<div class="ne-todo-row done" data-checked="true"><span class="text">写完<\/span><\/div>/);
  const asked = await ctx.channel.picked();
  assert.equal(asked[asked.length - 1].owner_label, 'notes-list');
  await inPage('notes-list', "return document.querySelector('.nd-card-title') && document.querySelector('.nd-card-title').textContent === '计划' || undefined;", 'new card');
});
