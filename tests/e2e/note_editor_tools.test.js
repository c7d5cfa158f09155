'use strict';
// The note editor's rail, tools, share panel and comments on the real program
// and the fake service: every view laid out in both languages and themes, a
// comment and a public link reaching the service, and a rail click switching notes.
const assert = require('node:assert/strict');
const { test, before, after } = require('node:test');
const { useProgram, channelCalls, openPage, until } = require('./fixture.js');
const { checkViews, pageReady } = require('./layout.js');
const { startFakeService } = require('../../dev/local-service/server.js');

const ctx = useProgram();
let service;
before(async () => { service = await startFakeService({ host: '127.0.0.5' }); });
after(async () => { if (service) await service.close(); });

const EDITOR = 'note-editor';
const { invoke } = channelCalls(ctx);
const inPage = (js, what) => until(async () => {
  try { return await ctx.channel.eval(EDITOR, js); } catch (_) { return undefined; }
}, { what: what || js.slice(0, 60) });

const note = (id, title, body) => {
  const now = new Date().toISOString();
  return { id, title, content_html: body, tags: '', attachments: [], size_bytes: 2048, is_pinned: 0, is_owner: true, can_share: true,
    readonly: false, comment_count: 0, created_at: now, updated_at: now };
};

test('the editor with its rail, tools, share panel and comments', async () => {
  service.state.tokens.set('tok-tools', service.state.users[0]);
  service.state.notes.set('e1', note('e1', '周计划', '<h1>目标</h1><p>写完报告 <a href="https://example.org">链接</a></p><h2>细节</h2><p>第二段</p>'));
  service.state.notes.set('e2', note('e2', '读书笔记', '<p>第一章</p>'));
  service.state.notesTeams = [{ id: 201, name: '产品组', members: [{ user_id: 11, nickname: '小李' }, { user_id: 12, nickname: '小张' }] }];
  // Started without a session, the day page hands over to the login window and
  // signs every page out; sign in only after it has.
  await until(async () => ctx.program.stderr().includes('[desktop-day] close via OFFSCREEN-MOVE'),
    { what: 'day page hand-over', timeoutMs: 15000 });
  await openPage(ctx.channel, 'caller');
  assert.equal(await invoke('caller', 'save_credentials', { token: 'tok-tools', serverUrl: service.url }), null);
  assert.equal(await invoke('caller', 'open_note_editor', { noteId: 'e1', theme: 'light' }), null);
  await pageReady(ctx.channel, EDITOR, 'NoteEditorPage');
  await inPage("return NoteEditorPage.note && NoteEditorPage.note.id === 'e1' && document.querySelectorAll('#ne-rail-list .ne-rail-row').length === 2 || undefined;",
    'note and rail loaded');

  // A comment typed and sent with the button reaches the service and the list.
  await ctx.channel.eval(EDITOR, `const i = document.getElementById('ne-comment-input'); i.value = '看过了';
    i.dispatchEvent(new Event('input')); document.getElementById('ne-comment-send').click(); return null;`);
  await until(() => (service.state.noteComments.get('e1') || []).length === 1, { what: 'comment stored' });
  await inPage("return document.querySelector('#ne-comments .ne-comment-text') && document.querySelector('#ne-comments .ne-comment-text').textContent === '看过了' || undefined;");

  // The public link: switched on, it is a share of the service.
  await ctx.channel.eval(EDITOR, "NoteEditorPage.share.open().then(() => NoteEditorPage.share.showTab('link')); return null;");
  await inPage("return document.getElementById('ne-link-switch') ? true : undefined;");
  await ctx.channel.eval(EDITOR, "const s = document.getElementById('ne-link-switch'); s.checked = true; s.dispatchEvent(new Event('change')); return null;");
  await until(() => service.state.notePublicShares.length === 1, { what: 'public share' });
  const token = service.state.notePublicShares[0].token;
  assert.equal(await inPage("const u = document.getElementById('ne-link-url'); return u ? u.value : undefined;"), `${service.url}/share/n/${token}`);
  await ctx.channel.eval(EDITOR, 'NoteEditorPage.share.close(); return null;');

  // The ribbon keeps to one row at the window's size in both languages, the
  // rest of the tab under "⋯", and the font-size steps work from there too.
  for (const lang of ['en-US', 'zh-CN']) {
    const ribbon = await ctx.channel.eval(EDITOR, `I18n.sync(${JSON.stringify(lang)}); await new Promise((r) => setTimeout(r, 100));
      const bar = document.getElementById('ne-toolbar').getBoundingClientRect();
      const row = [...document.querySelectorAll('#ne-toolbar > .ne-btn, #ne-tools > *')].filter((el) => el.getClientRects().length);
      const tops = new Set(row.map((el) => Math.round(el.getBoundingClientRect().top + el.getBoundingClientRect().height / 2)));
      const ids = (sel) => [...document.querySelectorAll(sel)].map((el) => el.id).filter(Boolean);
      return { width: innerWidth, centres: [...tops], outside: row.filter((el) => el.getBoundingClientRect().right > bar.right + 0.5).map((el) => el.id),
        row: ids('#ne-tools > *'), panel: ids('#ne-tool-more-panel > *') };`);
    assert.equal(ribbon.width, 880, 'the editor at its default width');
    const spread = Math.max(...ribbon.centres) - Math.min(...ribbon.centres);
    assert.ok(spread <= 4, `${lang}: one row (${JSON.stringify(ribbon)})`);
    assert.deepEqual(ribbon.outside, [], `${lang}: nothing past the toolbar's edge`);
    assert.ok(ribbon.row.includes('ne-tool-more') && ribbon.panel.length > 0, `${lang}: the overflow panel holds the rest: ${JSON.stringify(ribbon)}`);
    const all = [...ribbon.row, ...ribbon.panel];
    for (const id of ['ne-tool-undo', 'ne-tool-size', 'ne-tool-grow', 'ne-tool-shrink', 'ne-tool-justify', 'ne-tool-spacing', 'ne-tool-space-after']) {
      assert.ok(all.includes(id), `${lang}: ${id} is in the row or the panel`);
    }
  }
  const sizes = await ctx.channel.eval(EDITOR, `const c = document.getElementById('ne-content');
    c.innerHTML = '<p>写完报告</p>';
    const pick = () => { const r = document.createRange(); r.selectNodeContents(c.querySelector('p')); getSelection().removeAllRanges(); getSelection().addRange(r); };
    const size = () => { let n = c.querySelector('p'); while (n.firstChild) n = n.firstChild; return parseFloat(getComputedStyle(n.parentElement).fontSize); };
    const press = async (id) => {
      const b = document.getElementById(id);
      if (b.closest('#ne-tool-more-panel') && b.closest('#ne-tool-more-panel').hidden) document.getElementById('ne-tool-more').click();
      pick();
      b.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true }));
      b.click();
      await new Promise((r) => setTimeout(r, 20));
      return size();
    };
    pick();
    const start = size();
    return [start, await press('ne-tool-grow'), await press('ne-tool-grow'), await press('ne-tool-shrink'), c.textContent];`);
  // The body's 15 px is between two sizes of the list: larger goes to 16.
  assert.deepEqual(sizes, [15, 16, 18, 16, '写完报告'], 'larger, larger, smaller from the body size');

  const problems = await checkViews(ctx.channel, EDITOR, [
    { name: 'note', show: 'await new Promise((r) => setTimeout(r, 50))' },
    { name: 'ribbon overflow panel', show: "NoteEditorPage.tools.closeMore(); document.getElementById('ne-tool-more').click(); await new Promise((r) => setTimeout(r, 50))" },
    { name: 'share: teams', show: "await NoteEditorPage.share.open(); await NoteEditorPage.share.showTab('teams')" },
    { name: 'share: long image', show: "await NoteEditorPage.share.open(); await NoteEditorPage.share.showTab('image')" },
    { name: 'share: link', show: "await NoteEditorPage.share.open(); await NoteEditorPage.share.showTab('link')" },
    { name: 'insert tab', show: "document.querySelector('.ne-tool-tab[data-tab=\"insert\"]').click(); await new Promise((r) => setTimeout(r, 50))" },
    { name: 'cards chosen', show: 'NoteEditorPage.cardSelect.enter(); await new Promise((r) => setTimeout(r, 50))' },
  ], { palettes: 'all', reset: "NoteEditorPage.share.close(); NoteEditorPage.cardSelect.exit(); NoteEditorPage.tools.closeMore(); document.querySelector('.ne-tool-tab[data-tab=\"home\"]').click();" });
  assert.deepEqual(problems, []);

  // A rail click switches notes in the same window.
  await ctx.channel.eval(EDITOR, "document.querySelector('#ne-rail-list .ne-rail-row[data-id=\"e2\"]').click(); return null;");
  await inPage("return NoteEditorPage.note.id === 'e2' && document.getElementById('ne-title').value === '读书笔记' || undefined;", 'switched note');
  assert.deepEqual(await inPage("return NoteEditorPage.open.length === 2 ? NoteEditorPage.open.map((o) => o.noteId) : undefined;"), ['e1', 'e2']);

  // Enter at the end of a highlight: what is typed next is outside it, in the browser's own editing.
  const typed = await ctx.channel.eval(EDITOR, `const c = document.getElementById('ne-content');
    c.innerHTML = '<p>第一章 <span class="ne-hl">重点</span></p>';
    c.focus();
    const text = c.querySelector('.ne-hl').firstChild;
    const r = document.createRange(); r.setStart(text, text.length); r.collapse(true);
    getSelection().removeAllRanges(); getSelection().addRange(r);
    c.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
    document.execCommand('insertText', false, 'x');
    const x = [...c.querySelectorAll('p')].pop();
    return [c.querySelectorAll('p').length, x.textContent, !!x.querySelector('.ne-hl'), getComputedStyle(x.firstChild.nodeType === 3 ? x : x.firstChild).backgroundColor];`);
  assert.deepEqual(typed, [2, 'x', false, 'rgba(0, 0, 0, 0)']);
  await invoke('caller', 'close_note_editor');
});

test('an attachment cut in one note and pasted into another: uploaded there from the bytes, deleted from its note', async () => {
  // A fresh editor window, whatever the test before left open: its rail reads the notes set up below.
  await invoke('caller', 'close_note_editor');
  const card = '<figure class="ne-att-card" data-kind="file" data-att-id="fa1"><figcaption class="ne-att-name">计划.pdf</figcaption></figure>';
  const from = note('e3', '出差', `<p>行程</p>${card}<p><br></p>`);
  from.attachments = [{ id: 'fa1', kind: 'file', size_bytes: 9, created_at: from.created_at }];
  service.state.notes.set('e3', from);
  service.state.notes.set('e4', note('e4', '报销', '<p>票据</p>'));
  service.state.attachments.set('fa1', { bytes: Buffer.from('hello pdf'), type: 'application/pdf', fields: {} });
  assert.equal(await invoke('caller', 'open_note_editor', { noteId: 'e3', theme: 'light' }), null);
  await inPage("return NoteEditorPage.note && NoteEditorPage.note.id === 'e3' && !!document.querySelector('#ne-rail-list .ne-rail-row[data-id=\"e4\"]') || undefined;",
    'note e3 and the rail');
  assert.equal(await ctx.channel.eval(EDITOR, `const c = document.querySelector('#ne-files figure[data-att-id="fa1"]'); c.focus();
    const e = new KeyboardEvent('keydown', { key: 'x', ctrlKey: true, bubbles: true, cancelable: true }); c.dispatchEvent(e);
    return e.defaultPrevented;`), true);
  await inPage("return document.querySelectorAll('#ne-files figure').length === 0 || undefined;", 'card detached');
  await ctx.channel.eval(EDITOR, "document.querySelector('#ne-rail-list .ne-rail-row[data-id=\"e4\"]').click(); return null;");
  await inPage("return NoteEditorPage.note.id === 'e4' && document.getElementById('ne-title').value === '报销' || undefined;", 'switched to e4');
  assert.ok(!service.state.notes.get('e3').content_html.includes('fa1'), 'the source was saved without the card');
  await ctx.channel.eval(EDITOR, "document.body.dispatchEvent(new Event('paste', { bubbles: true, cancelable: true })); return null;");
  await until(() => service.state.notes.get('e4').attachments.length === 1 && service.state.notes.get('e3').attachments.length === 0,
    { what: 'uploaded to e4 and deleted from e3' });
  const pasted = service.state.notes.get('e4').attachments[0];
  assert.equal(Buffer.from(service.state.attachments.get(pasted.id).bytes).toString(), 'hello pdf');
  assert.equal(service.state.attachments.has('fa1'), false);
  await until(() => service.state.notes.get('e4').content_html.includes(`data-att-id="${pasted.id}"`), { what: 'e4 saved with the card' });
  await invoke('caller', 'close_note_editor');
});
