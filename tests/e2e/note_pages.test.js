'use strict';
// The note-sharing popups and the notes list page on the real program and the
// fake service: a popup revealed at its fixed size, an answer reaching the
// service, and a Markdown file chosen through the page's file input (answered
// by the dialog service) that becomes a note.
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { test, before, after } = require('node:test');
const { useProgram, channelCalls, openPage, until } = require('./fixture.js');
const { checkViews } = require('./layout.js');
const { startFakeService } = require('../../dev/local-service/server.js');

const ctx = useProgram();
let service;
before(async () => { service = await startFakeService({ host: '127.0.0.4' }); });
after(async () => { if (service) await service.close(); });

const { invoke } = channelCalls(ctx);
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
  // The data may reach the page through its hook after the reveal.
  await until(async () => (await ctx.channel.eval(label, "return document.body.getAttribute('data-status');")) === 'rejected',
    { what: 'response data applied' });
  await ctx.channel.eval(label, "document.getElementById('closeAction').click(); return null;");
  await until(async () => !(await win(label)), { what: 'response closed' });
});

test('the note card menu shows its one item whole in both languages', async () => {
  assert.equal(await invoke('caller', 'open_note_menu', { id: 'n1', x: 200, y: 200 }), null);
  await inPage('note-menu', "return document.readyState === 'complete' && !!document.getElementById('note-menu-remove') && typeof I18n === 'object' ? true : undefined", 'note menu');
  assert.deepEqual(await checkViews(ctx.channel, 'note-menu', [{ name: 'menu', show: '0' }]), []);
  await ctx.channel.eval('note-menu', 'window.close(); return null;').catch(() => null);
  await until(async () => !(await win('note-menu')), { what: 'menu closed' });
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
  assert.deepEqual(await checkViews(ctx.channel, 'notes-list', [{ name: 'one note', show: '' }], { palettes: 'all' }), []);
});

test('the notes page refuses a zip over 256 MiB before reading it, with the unpack text', async () => {
  const file = path.join(ctx.program.home, 'huge.zip');
  fs.writeFileSync(file, '');
  fs.truncateSync(file, 256 * 1024 * 1024 + 1);
  if (!(await win('notes-list'))) await openPage(ctx.channel, 'notes-list', 'notes-standalone.html');
  await inPage('notes-list', "return window.NotesListPage && document.getElementById('nd-count') ? true : undefined;", 'notes page');
  const before = requestsTo('POST', '/api/notes').length;
  await ctx.channel.pick([file]);
  await ctx.channel.eval('notes-list', "document.getElementById('nd-import-btn').click(); return null;");
  assert.equal(await inPage('notes-list', `const m = [...document.querySelectorAll('.ztoast-error .ztoast-msg')].map((n) => n.textContent).find((t) => t.includes('解压失败'));
    return m || undefined;`, 'refusal toast'), '解压失败: zip 文件不能超过 256MB');
  assert.equal(requestsTo('POST', '/api/notes').length, before);
});

const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAQAAAAECAIAAAAmkwkpAAAAEElEQVR4nGP4z8AARwzEcQCukw/x0F8jngAAAABJRU5ErkJggg==', 'base64');
const EDITOR = 'note-editor';
const editorState = (js) => inPage(EDITOR, js, `editor: ${js.slice(0, 60)}`);

test('re-targeting the open editor switches notes, reloads one already open, and a reload lands on the requested note', async () => {
  const now = new Date().toISOString();
  for (const [id, title] of [['r1', '甲'], ['r2', '乙']]) {
    service.state.notes.set(id, { id, title, content_html: `<p>${title}</p>`, tags: '', attachments: [], size_bytes: 0, is_pinned: 0,
      is_owner: true, readonly: false, created_at: now, updated_at: now });
  }
  const gets = (id) => requestsTo('GET', `/api/notes/${id}`).length;
  assert.equal(await invoke('caller', 'open_note_editor', { noteId: 'r1', theme: 'dark' }), null);
  await editorState("return window.NoteEditorPage && NoteEditorPage.note && NoteEditorPage.note.id === 'r1' || undefined;");
  assert.equal(await invoke('caller', 'open_note_editor', { noteId: 'r2', theme: 'dark' }), null);
  await editorState("return NoteEditorPage.note.id === 'r2' && document.getElementById('ne-title').value === '乙' || undefined;");
  const before = gets('r1');
  assert.equal(await invoke('caller', 'open_note_editor', { noteId: 'r1', theme: 'dark' }), null);
  await editorState("return NoteEditorPage.note.id === 'r1' || undefined;");
  await until(() => gets('r1') === before + 1, { what: 'r1 loaded again' });
  // The import above opened its note in this window too; it may be listed beside these two.
  assert.deepEqual(await editorState("const ids = NoteEditorPage.open.map((o) => o.noteId).filter((id) => id === 'r1' || id === 'r2'); return ids.length >= 2 ? ids.sort() : undefined;"), ['r1', 'r2'],
    'each note listed once');
  assert.equal(await invoke('caller', 'open_note_editor', { noteId: 'r2', theme: 'dark' }), null);
  await editorState("return NoteEditorPage.note.id === 'r2' || undefined;");
  await ctx.channel.eval(EDITOR, 'location.reload(); return null;');
  await editorState("return window.NoteEditorPage && NoteEditorPage.note && NoteEditorPage.note.id === 'r2' && document.readyState === 'complete' || undefined;");
});

test('the editor saves once after a pause, uploads an image after a 503, exports a zip the notes page imports back', async () => {
  const now = new Date().toISOString();
  service.state.notes.set('n7', { id: 'n7', title: '周报', content_html: '<p>第一段</p>', tags: '', attachments: [], size_bytes: 0,
    is_pinned: 0, is_owner: true, can_share: true, readonly: false, created_at: now, updated_at: now });
  assert.equal(await invoke('caller', 'open_note_editor', { noteId: 'n7', theme: 'dark' }), null);
  await editorState("return window.NoteEditorPage && NoteEditorPage.note && NoteEditorPage.note.id === 'n7' || undefined;");

  // Typing: one PUT 3 s after the pause.
  await ctx.channel.eval(EDITOR, `const c = document.getElementById('ne-content'); c.focus();
    const r = document.createRange(); r.selectNodeContents(c); r.collapse(false); const s = getSelection(); s.removeAllRanges(); s.addRange(r);
    document.execCommand('insertText', false, '，第二句'); return null;`);
  await until(() => requestsTo('PUT', '/api/notes/n7').length === 1, { what: 'autosave', timeoutMs: 8000 });
  await new Promise((r) => setTimeout(r, 3500));
  assert.equal(requestsTo('PUT', '/api/notes/n7').length, 1, 'one save for one pause');
  assert.match(service.state.notes.get('n7').content_html, /第二句/);

  // An image chosen through the picker: the first upload answers 503, the retry succeeds.
  const png = path.join(ctx.program.home, 'dot.png');
  fs.writeFileSync(png, PNG);
  service.state.notesFail['POST /api/notes/n7/attachments'] = [[503, '服务忙', {}]];
  await ctx.channel.pick([png]);
  await ctx.channel.eval(EDITOR, "document.getElementById('ne-image-btn').click(); return null;");
  await editorState("return document.querySelector('#ne-images figure.ne-att-card.is-error .ne-att-retry') ? true : undefined;");
  await ctx.channel.eval(EDITOR, "document.querySelector('.ne-att-retry').click(); return null;");
  await until(() => service.state.notes.get('n7').attachments.length === 1, { what: 'uploaded image' });
  await editorState("const c = document.querySelector('#ne-images figure.ne-att-card'); return c && !c.getAttribute('data-att-id').startsWith('tmp-') || undefined;");
  const att = service.state.notes.get('n7').attachments[0];
  assert.equal(att.kind, 'image');
  assert.equal(requestsTo('POST', '/api/notes/n7/attachments').length, 2);
  // The image button's dialog offers images only, by content type.
  const imageAsk = (await ctx.channel.picked()).find((r) => r.answer && r.answer[0] === png);
  assert.deepEqual(imageAsk.filters.map((f) => [f.extensions, f.mime_types]), [[[], ['image/*']]]);
  await until(() => service.state.notes.get('n7').content_html.includes(att.id), { what: 'saved card' });

  // Export: the save dialog answered by the test, the zip read back natively.
  await editorState("return NoteEditorPage.dirty === false || undefined;");
  await ctx.channel.eval(EDITOR, "return NoteEditorPage.loadNote();");
  const zip = path.join(ctx.program.home, 'export.zip');
  await ctx.channel.pick(zip);
  await ctx.channel.eval(EDITOR, "document.getElementById('ne-export-btn').click(); return null;");
  await until(() => fs.existsSync(zip), { what: 'exported zip', timeoutMs: 10000 });
  const back = await invoke('caller', 'read_note_zip', { data: [...fs.readFileSync(zip)] });
  assert.equal(back.md_name, '周报.md');
  assert.match(back.md_content, /^# 周报\n/);
  assert.deepEqual(back.files.map((f) => f.name), [att.file_name]);
  assert.deepEqual(Buffer.from(back.files[0].data), service.state.attachments.get(att.id).bytes);
  // The page's own way: the file as a Uint8Array, posted as bytes, the attachment's bytes back as one.
  const posted = await ctx.channel.eval('caller', `const r = await __HOST__.core.invoke('read_note_zip',
      { data: new Uint8Array(${JSON.stringify([...fs.readFileSync(zip)])}) });
    return { md_name: r.md_name, md_content: r.md_content, names: r.files.map((f) => f.name),
      bytes: r.files.map((f) => f.data instanceof Uint8Array), data: Array.from(r.files[0].data) };`);
  assert.deepEqual(posted, { md_name: back.md_name, md_content: back.md_content, names: [att.file_name], bytes: [true], data: back.files[0].data });
  // As the notes page calls it: the chosen File read into the post, the attachment back as a Blob.
  const asBlob = await ctx.channel.eval('caller', `const file = new File([new Uint8Array(${JSON.stringify([...fs.readFileSync(zip)])})], 'export.zip');
    const r = await __HOST__.core.invoke('read_note_zip', { data: file }, { bytesAs: 'blob' });
    return { md_name: r.md_name, blobs: r.files.map((f) => f.data instanceof Blob), data: Array.from(new Uint8Array(await r.files[0].data.arrayBuffer())) };`);
  assert.deepEqual(asBlob, { md_name: back.md_name, blobs: [true], data: back.files[0].data });

  // Import the zip through the notes page: the same body, the attachment uploaded to the new note.
  const savedBody = service.state.notes.get('n7').content_html;
  const before = requestsTo('POST', '/api/notes').length;
  await ctx.channel.pick([zip]);
  await ctx.channel.eval('notes-list', "document.getElementById('nd-import-btn').click(); return null;");
  await until(() => requestsTo('POST', '/api/notes').length === before + 1, { what: 'imported note' });
  const created = requestsTo('POST', '/api/notes')[before].body;
  assert.equal(created.title, '周报');
  const strip = (html) => html.replace(/<figure[\s\S]*?<\/figure><p><br><\/p>/g, '');
  assert.equal(strip(created.content_html), strip(savedBody));
  const made = [...service.state.notes.values()].find((n) => n.title === '周报' && n.id !== 'n7');
  await until(() => made.attachments.length === 1, { what: 'imported attachment' });

  // Logout closes the editor.
  await ctx.channel.eval('caller', "localStorage.removeItem('token'); return null;");
  await invoke('caller', 'on_logout');
  await until(async () => !(await win(EDITOR)), { what: 'editor closed by logout' });
});
