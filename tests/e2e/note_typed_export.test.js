'use strict';
// A note typed into the editor with real key presses, exported to Markdown
// through the save dialog, and read by another Markdown reader: its lines,
// its list and its to-dos keep their structure.
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { execFile } = require('node:child_process');
const { test, before, after } = require('node:test');
const { JSDOM } = require('jsdom');
const markdownit = require('markdown-it');
const { useProgram, channelCalls, openPage, until } = require('./fixture.js');
const { pageReady } = require('./layout.js');
const { startFakeService } = require('../../dev/local-service/server.js');

const ctx = useProgram();
let service;
before(async () => { service = await startFakeService({ host: '127.0.0.7' }); });
after(async () => { if (service) await service.close(); });

const EDITOR = 'note-editor';
const { invoke } = channelCalls(ctx);
const inPage = (js, what) => until(async () => {
  try { return await ctx.channel.eval(EDITOR, js); } catch (_) { return undefined; }
}, { what: what || js.slice(0, 60) });
const xdo = (...args) => new Promise((resolve, reject) => {
  execFile('xdotool', args.map(String), { timeout: 20000 }, (err, out) => (err ? reject(err) : resolve(out)));
});
const type = (text) => xdo('type', '--delay', 15, text);
const key = (name) => xdo('key', name);
// The page handles key presses after xdotool returns: a tool pressed before
// the body has stopped changing would act on the line before.
const quiet = async () => {
  let last = null;
  await until(async () => {
    const now = await ctx.channel.eval(EDITOR, "return document.getElementById('ne-content').innerHTML;");
    const same = now === last;
    last = now;
    if (!same) await new Promise((r) => setTimeout(r, 150));
    return same || undefined;
  }, { what: 'the body settled' });
};
const tool = async (name) => {
  await quiet();
  await ctx.channel.eval(EDITOR, `document.getElementById('ne-tool-${name}').click(); return null;`);
  await quiet();
};

test('a note typed with the keys keeps its lines, list and to-dos in the exported Markdown', async () => {
  const now = new Date().toISOString();
  service.state.tokens.set('tok-typed', service.state.users[0]);
  service.state.notes.set('k1', { id: 'k1', title: 'Week', content_html: '', tags: '', attachments: [], size_bytes: 0, is_pinned: 0,
    is_owner: true, can_share: true, readonly: false, comment_count: 0, created_at: now, updated_at: now });
  await until(async () => ctx.program.stderr().includes('[desktop-day] close via OFFSCREEN-MOVE'),
    { what: 'day page hand-over', timeoutMs: 15000 });
  await openPage(ctx.channel, 'caller');
  assert.equal(await invoke('caller', 'save_credentials', { token: 'tok-typed', serverUrl: service.url }), null);
  assert.equal(await invoke('caller', 'open_note_editor', { noteId: 'k1', theme: 'light' }), null);
  await pageReady(ctx.channel, EDITOR, 'NoteEditorPage');
  await inPage("return NoteEditorPage.note && NoteEditorPage.note.id === 'k1' || undefined;", 'note loaded');

  // The keyboard goes to the editor's window and its body.
  // The editor took the focus when it opened; without a window manager this only makes sure.
  const title = await ctx.channel.eval(EDITOR, 'return document.title;');
  await xdo('search', '--name', title.replace(/[.*+?^${}()|[\]\\]/g, '\\$&'), 'windowfocus').catch(() => {});
  await ctx.channel.eval(EDITOR, "document.getElementById('ne-content').focus(); return null;");
  await inPage("return document.activeElement && document.activeElement.id === 'ne-content' || undefined;", 'body focused');

  await type('write the plan');
  await key('Return');
  await type('send it');
  await key('Return');
  await type('See https://example.com for details.');
  await key('Return');
  await tool('ul');
  await type('milk');
  await key('Return');
  await type('eggs');
  await key('Return');
  await key('Return');
  await tool('todo');
  await type('call Ann');
  await inPage("return document.getElementById('ne-content').textContent.includes('call Ann') || undefined;", 'typed text arrived');
  const typedHtml = await ctx.channel.eval(EDITOR, "return document.getElementById('ne-content').innerHTML;");

  const md = path.join(ctx.program.home, 'typed.md');
  await ctx.channel.pick(md);
  await ctx.channel.eval(EDITOR, "document.getElementById('ne-export-btn').click(); return null;");
  await until(() => fs.existsSync(md) && fs.statSync(md).size > 0, { what: 'exported Markdown', timeoutMs: 10000 });
  const text = fs.readFileSync(md, 'utf8');

  const { document } = new JSDOM(markdownit({ html: true }).render(text)).window;
  const texts = (sel) => Array.from(document.querySelectorAll(sel), (el) => el.textContent.trim());
  const why = `typed: ${typedHtml}\nexported: ${text}`;
  assert.deepEqual(texts('h1'), ['Week'], why);
  assert.deepEqual(texts('body > p'), ['write the plan', 'send it', 'See https://example.com for details.'], why);
  assert.deepEqual(texts('ul > li'), ['milk', 'eggs', '[ ] call Ann'], why);
  await invoke('caller', 'close_note_editor');
});
