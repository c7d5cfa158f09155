'use strict';
// Journeys across the note pages and the native side, on the real program and
// the fake service: a refused import says why, Enter typed into a to-do row,
// a file card opened by the system, an exported note imported back with its
// attachments, and the editor following a language change.
const assert = require('node:assert/strict');
const { execFile } = require('node:child_process');
const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const { test, before, after } = require('node:test');
const { useProgram, channelCalls, openPage, until } = require('./fixture.js');
const { startFakeService } = require('../../dev/local-service/server.js');

// The default application for text files, in XDG folders made before the
// program starts: it copies the file it is given next to itself.
const base = fs.mkdtempSync(path.join(os.tmpdir(), 'norlet-note-journeys-'));
const dataHome = path.join(base, 'data');
const configHome = path.join(base, 'config');
const tmp = path.join(base, 'tmp');
const opened = path.join(base, 'opened.txt');
fs.mkdirSync(path.join(dataHome, 'applications'), { recursive: true });
fs.mkdirSync(configHome, { recursive: true });
fs.mkdirSync(tmp, { recursive: true });
const opener = path.join(base, 'open-text.sh');
fs.writeFileSync(opener, `#!/bin/sh\ncp "$1" '${opened}'\n`, { mode: 0o755 });
fs.writeFileSync(path.join(dataHome, 'applications', 'norlet-test-open-text.desktop'),
  `[Desktop Entry]\nType=Application\nName=Open text\nExec=${opener} %f\nMimeType=text/plain;\nNoDisplay=true\n`);
fs.writeFileSync(path.join(configHome, 'mimeapps.list'), '[Default Applications]\ntext/plain=norlet-test-open-text.desktop\n');

const ctx = useProgram({ env: { XDG_DATA_HOME: dataHome, XDG_CONFIG_HOME: configHome, TMPDIR: tmp } });
let service;
before(async () => { service = await startFakeService({ host: '127.0.0.7' }); });
after(async () => {
  if (service) await service.close();
  fs.rmSync(base, { recursive: true, force: true });
});

const EDITOR = 'note-editor';
const LIST = 'notes-list';
const { invoke } = channelCalls(ctx);
const inPage = (label, js, what, timeoutMs) => until(async () => {
  try { return await ctx.channel.eval(label, js); } catch (_) { return undefined; }
}, { what: what || `${label}: ${js.slice(0, 60)}`, timeoutMs });
const requestsTo = (method, suffix) => service.state.requests.filter((r) => r.method === method && r.path.endsWith(suffix));
const keys = (...args) => new Promise((resolve, reject) => {
  execFile('xdotool', args, { timeout: 10000 }, (err) => (err ? reject(err) : resolve()));
});
const toastsIn = (label) => ctx.channel.eval(label, "return [...document.querySelectorAll('.ztoast-msg')].map((n) => n.textContent);");

const now = () => new Date().toISOString();
const note = (id, title, body, extra = {}) => Object.assign({ id, title, content_html: body, tags: '', attachments: [], size_bytes: 0,
  is_pinned: 0, is_owner: true, can_share: true, readonly: false, comment_count: 0, created_at: now(), updated_at: now() }, extra);
const fileCard = (id, name, size) =>
  `<figure class="ne-att-card" data-kind="file" data-att-id="${id}" data-size-bytes="${size}"><figcaption class="ne-att-name">${name}</figcaption></figure><p><br></p>`;

// A stored (uncompressed) zip of the given files, enough for the reader.
function storedZip(files) {
  const locals = [];
  const centrals = [];
  let offset = 0;
  for (const [name, text] of files) {
    const data = Buffer.from(text);
    const fileName = Buffer.from(name);
    const crc = zlib.crc32(data);
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0); local.writeUInt16LE(20, 4); local.writeUInt16LE(0x800, 6);
    local.writeUInt32LE(crc, 14); local.writeUInt32LE(data.length, 18); local.writeUInt32LE(data.length, 22);
    local.writeUInt16LE(fileName.length, 26);
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0); central.writeUInt16LE(20, 4); central.writeUInt16LE(20, 6); central.writeUInt16LE(0x800, 8);
    central.writeUInt32LE(crc, 16); central.writeUInt32LE(data.length, 20); central.writeUInt32LE(data.length, 24);
    central.writeUInt16LE(fileName.length, 28); central.writeUInt32LE(offset, 42);
    locals.push(local, fileName, data);
    centrals.push(central, fileName);
    offset += local.length + fileName.length + data.length;
  }
  const dir = Buffer.concat(centrals);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0); end.writeUInt16LE(files.length, 8); end.writeUInt16LE(files.length, 10);
  end.writeUInt32LE(dir.length, 12); end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, dir, end]);
}

async function openEditor(id) {
  assert.equal(await invoke('caller', 'open_note_editor', { noteId: id, theme: 'dark' }), null);
  await inPage(EDITOR, `return window.NoteEditorPage && NoteEditorPage.note && NoteEditorPage.note.id === '${id}' || undefined;`, `editor on ${id}`);
}

test('a refused zip import tells the user why', async () => {
  service.state.tokens.set('tok-journeys', service.state.users[0]);
  await until(async () => ctx.program.stderr().includes('[desktop-day] close via OFFSCREEN-MOVE'),
    { what: 'day page hand-over', timeoutMs: 15000 });
  await openPage(ctx.channel, 'caller');
  assert.equal(await invoke('caller', 'save_credentials', { token: 'tok-journeys', serverUrl: service.url }), null);
  await openPage(ctx.channel, LIST, 'notes-standalone.html');
  await inPage(LIST, "return window.NotesListPage && document.getElementById('nd-count') ? true : undefined;", 'notes page');
  const zip = path.join(ctx.program.home, 'only-a-picture.zip');
  fs.writeFileSync(zip, storedZip([['assets/a.txt', 'no note body here']]));
  await ctx.channel.pick([zip]);
  await ctx.channel.eval(LIST, "document.getElementById('nd-import-btn').click(); return null;");
  // The reason, or the bare "导入失败" that hid it.
  const shown = await inPage(LIST, `const t = [...document.querySelectorAll('.ztoast-msg')].map((n) => n.textContent);
    return t.some((x) => x === 'zip 里没有找到 .md 笔记正文' || x === '导入失败') ? t : undefined;`, 'the import result');
  assert.ok(shown.includes('zip 里没有找到 .md 笔记正文'), JSON.stringify(shown));
  assert.equal(requestsTo('POST', '/api/notes').length, 0, 'no note created');
});

test('Enter typed into a to-do row starts the next row; Enter in the empty one leaves the list', async () => {
  service.state.notes.set('j1', note('j1', '清单', '<div class="ne-todo-row" data-checked="false"><span class="text">call Bob</span></div><p>tail</p>'));
  await openEditor('j1');
  await ctx.channel.eval(EDITOR, `const c = document.getElementById('ne-content'); c.focus();
    const text = c.querySelector('.ne-todo-row .text').firstChild;
    const r = document.createRange(); r.setStart(text, text.length); r.collapse(true);
    const s = getSelection(); s.removeAllRanges(); s.addRange(r); return null;`);
  const title = await ctx.channel.eval(EDITOR, 'return document.title;');
  // The editor took the focus when it opened; without a window manager this only makes sure.
  await keys('search', '--name', title.replace(/[.*+?^${}()|[\]\\]/g, '\\$&'), 'windowfocus').catch(() => {});
  await keys('key', 'Return');
  await keys('type', 'End.');
  await keys('key', 'Return', 'Return');
  await keys('type', 'after');
  const rows = await inPage(EDITOR, `const c = document.getElementById('ne-content');
    return c.textContent.includes('after') ? [...c.children].map((e) => [e.className || e.tagName, e.textContent.replace(/\\u200b/g, '')]) : undefined;`,
  'typed text');
  assert.deepEqual(rows, [['ne-todo-row', 'call Bob'], ['ne-todo-row', 'End.'], ['P', 'after'], ['P', 'tail']]);
});

test('a double-clicked file card is downloaded and opened by the system', async () => {
  const bytes = Buffer.from('周五交周报\n');
  service.state.attachments.set('att-j2', { bytes, type: 'text/plain', fields: {} });
  service.state.notes.set('j2', note('j2', '附件笔记', `<p>见附件</p>${fileCard('att-j2', '报告.txt', bytes.length)}`, {
    attachments: [{ id: 'att-j2', kind: 'file', file_name: '报告.txt', mime: 'text/plain', size_bytes: bytes.length, created_at: now() }],
  }));
  await openEditor('j2');
  await inPage(EDITOR, "return document.querySelector('#ne-files figure.ne-att-card') ? true : undefined;", 'file card');
  await ctx.channel.eval(EDITOR, `document.querySelector('#ne-files figure.ne-att-card .ne-att-name')
    .dispatchEvent(new MouseEvent('dblclick', { bubbles: true, cancelable: true })); return null;`);
  await until(() => fs.existsSync(opened), { what: 'the system opener ran', timeoutMs: 15000 });
  assert.deepEqual(fs.readFileSync(opened), bytes);
  assert.ok((await toastsIn(EDITOR)).includes('正在下载并打开…'));
});

test('a note exported with its attachment and imported back shows the attachment', async () => {
  await openEditor('j2');
  await inPage(EDITOR, 'return NoteEditorPage.dirty === false || undefined;', 'clean editor');
  const zip = path.join(ctx.program.home, 'j2.zip');
  await ctx.channel.pick(zip);
  await ctx.channel.eval(EDITOR, "document.getElementById('ne-export-btn').click(); return null;");
  await until(() => fs.existsSync(zip), { what: 'exported zip', timeoutMs: 10000 });
  await inPage(EDITOR, "return document.getElementById('ne-export-btn').getAttribute('aria-busy') === null || undefined;", 'export finished');

  // The notes page again, on the session the editor holds.
  await ctx.channel.eval(LIST, 'location.reload(); return null;');
  await inPage(LIST, "return window.NotesListPage && window.API && API.token ? true : undefined;", 'notes page signed in');
  await ctx.channel.pick([zip]);
  await ctx.channel.eval(LIST, "document.getElementById('nd-import-btn').click(); return null;");
  const made = await until(() => [...service.state.notes.values()].find((n) => n.title === '附件笔记' && n.id !== 'j2'),
    { what: 'imported note' });
  await until(() => made.attachments.length === 1 && made.content_html.includes(made.attachments[0].id), { what: 'attachment linked' });
  // The import opens the new note in the editor: its card and its count are there.
  await inPage(EDITOR, `return NoteEditorPage.note && NoteEditorPage.note.id === '${made.id}' || undefined;`, 'editor on the imported note');
  const shown = await inPage(EDITOR, `const card = document.querySelector('#ne-files figure.ne-att-card');
    return card ? [card.getAttribute('data-att-id'), card.querySelector('.ne-att-name').textContent, document.getElementById('ne-status').textContent] : undefined;`, 'imported card');
  assert.equal(shown[0], made.attachments[0].id);
  assert.equal(shown[1], '报告.txt');
  assert.match(shown[2], /文件 1/);
});

test('a language change reaches the open editor and its own texts follow', async () => {
  const before = await ctx.channel.eval(EDITOR, `return [document.querySelector('.ne-tool-tab').textContent,
    document.getElementById('ne-subtitle').textContent, document.getElementById('ne-status').textContent];`);
  await ctx.channel.eval('caller', "await __HOST__.event.emit('lang-changed', 'en-US'); return null;");
  const after = await inPage(EDITOR, `const t = [document.querySelector('.ne-tool-tab').textContent,
    document.getElementById('ne-subtitle').textContent, document.getElementById('ne-status').textContent];
    return I18n.get() === 'en-US' && t[1].startsWith('— written') ? t : undefined;`, 'editor in English');
  assert.equal(after[0], await ctx.channel.eval(EDITOR, "return I18n.t('note_editor.tool.tab_home');"));
  assert.match(after[2], /Files 1/);
  for (let i = 0; i < before.length; i++) assert.notEqual(after[i], before[i]);
});

// Two PDFs of 11 MiB make a zip past the old 20 MB bound: the note's own
// export imports again, with both files whole, in a time a user waits for.
test('a note with two 11 MiB PDFs exports and imports again whole', async () => {
  const SIZE = 11 * 1024 * 1024;
  // A PDF's streams are compressed: random bytes, which no zip makes smaller.
  const pdf = () => { const b = crypto.randomBytes(SIZE); b.write('%PDF-1.7\n', 0); return b; };
  const files = [['att-p1', '方案.pdf', pdf()], ['att-p2', 'Appendix.pdf', pdf()]];
  for (const [id, , bytes] of files) service.state.attachments.set(id, { bytes, type: 'application/pdf', fields: {} });
  service.state.notes.set('j3', note('j3', '两个附件', `<p>见附件</p>${files.map(([id, name]) => fileCard(id, name, SIZE)).join('')}`, {
    attachments: files.map(([id, name]) => ({ id, kind: 'file', file_name: name, mime: 'application/pdf', size_bytes: SIZE, created_at: now() })),
  }));
  await openEditor('j3');
  await inPage(EDITOR, 'return NoteEditorPage.dirty === false || undefined;', 'clean editor');
  const zip = path.join(ctx.program.home, 'j3.zip');
  await ctx.channel.pick(zip);
  const t0 = Date.now();
  await ctx.channel.eval(EDITOR, "document.getElementById('ne-export-btn').click(); return null;");
  await until(() => fs.existsSync(zip), { what: 'exported zip', timeoutMs: 60000, everyMs: 100 });
  await inPage(EDITOR, "return document.getElementById('ne-export-btn').getAttribute('aria-busy') === null || undefined;", 'export finished', 60000);
  const exported = Date.now() - t0;
  assert.ok(fs.statSync(zip).size > 20 * 1000 * 1000, `a zip past 20 MB: ${fs.statSync(zip).size}`);

  await ctx.channel.eval(LIST, 'window.__old = true; location.reload(); return null;');
  await inPage(LIST, "return !window.__old && window.NotesListPage && window.API && API.token && document.getElementById('nd-import-btn') ? true : undefined;",
    'notes page signed in');
  await ctx.channel.pick([zip]);
  // When each of the import's service calls arrived, for the phases below.
  const arrived = [];
  const push = service.state.requests.push;
  service.state.requests.push = function (r) { arrived.push([r.method, r.path, Date.now()]); return push.call(this, r); };
  const t1 = Date.now();
  await ctx.channel.eval(LIST, "document.getElementById('nd-import-btn').click(); return null;");
  const made = await until(() => [...service.state.notes.values()].find((n) => n.title === '两个附件' && n.id !== 'j3'),
    { what: 'imported note', timeoutMs: 60000, everyMs: 100 });
  await until(() => made.attachments.length === 2 && made.attachments.every((a) => made.content_html.includes(a.id)),
    { what: 'both attachments linked', timeoutMs: 60000, everyMs: 100 });
  const imported = Date.now() - t1;
  service.state.requests.push = push;
  const at = (method, re) => (arrived.find(([m, p]) => m === method && re.test(p)) || [])[2] - t1;
  const uploads = arrived.filter(([m, p]) => m === 'POST' && /\/attachments$/.test(p)).map(([, , t]) => t - t1);
  const back = made.attachments.map((a) => [a.file_name, service.state.attachments.get(a.id).bytes]);
  for (const [, name, bytes] of files) {
    const got = back.find(([n]) => n === name);
    assert.ok(got && got[1].equals(bytes), `${name} came back whole`);
  }
  process.stderr.write(`[note-journeys] two 11 MiB PDFs: export ${exported} ms, import ${imported} ms (note created at ${at('POST', /^\/api\/notes$/)} ms, `
    + `uploads in at ${uploads.join(', ')} ms, linked at ${at('PUT', /^\/api\/notes\//)} ms), load ${fs.readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}\n`);
});
