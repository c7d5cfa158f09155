'use strict';
// The assistant window on the real program and the fake service: its size
// and page, a reopening whose theme reaches it alone, the shortcut over an
// application and over the desktop, a message and its answer, the camera
// and dictation where the machine has neither, and closing.
const assert = require('node:assert/strict');
const { execFile } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { test, before, after } = require('node:test');
const { useProgram, channelCalls, openPage, until } = require('./fixture.js');
const { checkViews } = require('./layout.js');
const { startFakeService } = require('../../dev/local-service/server.js');

const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAQAAAAECAIAAAAmkwkpAAAAEElEQVR4nGP4z8AARwzEcQCukw/x0F8jngAAAABJRU5ErkJggg==', 'base64');

const ctx = useProgram();
let service;
before(async () => { service = await startFakeService({ host: '127.0.0.4' }); });
after(async () => { if (service) await service.close(); });

const { invoke } = channelCalls(ctx);
const win = async (label) => (await ctx.channel.windows()).find((w) => w.label === label);
const inPage = (label, js, what, timeoutMs) => until(async () => {
  try { return await ctx.channel.eval(label, js); } catch (_) { return undefined; }
}, { what: what || `script in ${label}`, timeoutMs });
const chatReady = () => inPage('chat', "return window.ChatApp && ChatApp.composer && document.readyState === 'complete' ? true : undefined;", 'chat page');
const keys = (combo) => new Promise((resolve, reject) => {
  execFile('xdotool', ['key', combo], { timeout: 10000 }, (err) => (err ? reject(err) : resolve()));
});
const closed = () => until(async () => !(await win('chat')), { what: 'chat closed' });

test('open_chat builds the 420 x 640 window on the page with the held theme; a reopening tells only it', async () => {
  service.state.tokens.set('tok-chat', service.state.users[0]);
  await openPage(ctx.channel, 'helper');
  assert.equal(await invoke('helper', 'save_credentials', { token: 'tok-chat', serverUrl: service.url }), null);
  assert.equal(await invoke('helper', 'open_chat'), null);
  await chatReady();
  const w = await win('chat');
  assert.deepEqual([w.width, w.height], [420, 640]);
  assert.match(w.url, /\/chat-standalone\.html\?theme=dark$/);
  assert.equal(await ctx.channel.eval('chat', 'return document.title;'), 'Norlet · AI 助手');

  const listen = "window.__seen = []; await __HOST__.event.listen('theme-changed', (e) => window.__seen.push(e.payload)); return true;";
  await ctx.channel.eval('chat', listen);
  await ctx.channel.eval('helper', listen);
  assert.equal(await invoke('helper', 'open_chat'), null);
  assert.deepEqual(await inPage('chat', 'return window.__seen.length ? window.__seen : undefined;', 'theme event'), ['dark']);
  assert.deepEqual(await ctx.channel.eval('helper', 'return window.__seen;'), []);
});

test('a message and its answer', async () => {
  service.state.chatAnswers.set('今天还有什么没完成？', { message: '还有两件事没做完。' });
  await ctx.channel.eval('chat', "ChatApp.composer.fill('今天还有什么没完成？'); ChatApp.send(); return true;");
  const texts = await inPage('chat', `const t = [...document.querySelectorAll('#messages .bubble')].map((b) => b.textContent);
    return t.length >= 2 ? t : undefined;`, 'answer bubble');
  assert.deepEqual(texts.slice(-2), ['今天还有什么没完成？', '还有两件事没做完。']);
  const send = service.state.requests.find((r) => r.method === 'POST' && r.path === '/api/chat/send');
  assert.equal(send.auth, 'tok-chat');
  assert.equal(send.body.interaction_card_capabilities.components.length, 18);
});

test('a large PNG is prepared in the web view as a 1920 px JPEG and its image conversation gives candidate cards', async () => {
  const prepared = await ctx.channel.eval('chat', `
    const c = document.createElement('canvas');
    c.width = 4000; c.height = 3000;
    const g = c.getContext('2d');
    for (let i = 0; i < 40; i++) { g.fillStyle = 'hsl(' + (i * 9) + ',70%,50%)'; g.fillRect(i * 100, 0, 100, 3000); }
    const png = await new Promise((r) => c.toBlob(r, 'image/png'));
    await ChatAttach.take(new File([png], 'board.png', { type: 'image/png' }));
    const f = ChatAttach.pending().file;
    const bmp = await createImageBitmap(f);
    return [f.name, f.type, bmp.width, bmp.height, f.size <= 1572864];`, 60000);
  assert.deepEqual(prepared, ['board.jpg', 'image/jpeg', 1920, 1440, true]);
  await ctx.channel.eval('chat', "ChatApp.composer.fill('帮我看看'); ChatApp.send(); return true;");
  const titles = await inPage('chat', `const v = [...document.querySelectorAll('.candidate-card .cand-title')].map((i) => i.value);
    return v.length ? v : undefined;`, 'candidate cards', 20000);
  assert.deepEqual(titles, ['提交季度报告']);
  const upload = service.state.requests.find((r) => r.method === 'POST' && r.path === '/api/ocr/vision-chat');
  assert.equal(upload.auth, 'tok-chat');
  assert.match(upload.headers['content-type'], /^multipart\/form-data/);
});

test('an image picked from the + menu goes through the native chooser, then gives candidate cards', async () => {
  const chooseImage = () => ctx.channel.eval('chat', `document.getElementById('plusBtn').click();
    document.querySelector('#plusMenu [data-act="image"]').click(); return window.__chatNativePickerOpenUntil;`);
  // Cancelled: the page's open-picker mark is replaced by the closed one (500 ms, not 8 s).
  await ctx.channel.pick(null);
  const opened = await chooseImage();
  await inPage('chat', `return window.__chatNativePickerOpenUntil < ${opened} || undefined;`, 'picker closed mark');
  assert.equal(await ctx.channel.eval('chat', 'return ChatAttach.pending();'), null);

  const png = path.join(ctx.program.home, 'note.png');
  fs.writeFileSync(png, PNG);
  await ctx.channel.pick([png]);
  const cards = await ctx.channel.eval('chat', "return document.querySelectorAll('.candidate-card').length;");
  await chooseImage();
  const pending = await inPage('chat', 'const p = ChatAttach.pending(); return p && p.file ? [p.file.name, p.file.type] : undefined;', 'picked image');
  assert.deepEqual(pending, ['note.jpg', 'image/jpeg']);
  const asked = (await ctx.channel.picked()).at(-1);
  assert.equal(asked.owner_label, 'chat');
  // The chooser has closed: the page's open-picker mark runs out 500 ms later, not 8 s.
  assert.ok(await ctx.channel.eval('chat', 'return window.__chatNativePickerOpenUntil - Date.now() <= 500;'));
  const uploads = service.state.requests.filter((r) => r.path === '/api/ocr/vision-chat').length;
  await ctx.channel.eval('chat', "ChatApp.composer.fill('这张呢'); ChatApp.send(); return true;");
  await inPage('chat', `return document.querySelectorAll('.candidate-card').length > ${cards} ? true : undefined;`, 'new candidate cards', 20000);
  assert.equal(service.state.requests.filter((r) => r.path === '/api/ocr/vision-chat').length, uploads + 1);
});

test('the conversation, its cards and sheets are laid out in both languages and themes', async () => {
  const cards = `ChatApp.showAnswer({ message: '这些是你的待办', data: { task_list_card: { kind: 'todos', total: 2, items: [
      { title: '给客户回电话确认下周的演示安排', start_time: '2026-01-05T09:30:00' }, { title: '交报告', is_overdue: true }] } } });
    ChatApp.showAnswer({ message: '要哪个时间?', data: { reply_options: [{ label: '明天上午', message: '明天上午' }, { label: '下周一', message: '下周一' }] } });
    ChatApp.cardRow(ChatAttach.candidateCard({ title: '提交季度报告', date_hint: '2026-01-06', time_hint: '', raw_text: '周二上午十点提交季度报告' },
      { pending: 1, added: 0, skipped: 0, failed: 0 }));
    ChatApp.showAnswer({ message: '', data: { choice_card: { schema: 'choice_card.v1', type: 'date_range_select',
      options: [{ label: '本周', message: '本周' }], custom_input: { enabled: true } } } });
    ChatApp.showAnswer({ action_type: 'ANNIV_CREATE', data: { anniv_id: 7, title: '结婚纪念日', days_left: 30, template: 'pass',
      target_date: '2026-02-04', recurrence: 'yearly' } });
    document.getElementById('messages').scrollTop = 1e6;`;
  const problems = await checkViews(ctx.channel, 'chat', [
    { name: 'conversation', show: 'document.getElementById(\'messages\').scrollTop = 1e6' },
    { name: 'cards', show: cards },
    { name: 'picker cards', show: `ChatApp.showAnswer({ message: '哪段时间?', data: { choice_card: { schema: 'choice_card.v1',
        type: 'date_range_select', options: [{ label: '本周', message: '本周' }], custom_input: { enabled: true } } } });
      ChatApp.showAnswer({ message: '各几点?', data: { choice_card: { schema: 'choice_card.v1', type: 'multi_time_select',
        submit: { label: '提交' }, items: [{ item_id: 'a', title: '晨跑', default: '07:00' }, { item_id: 'b', title: '读书' }] } } });
      ChatApp.showAnswer({ message: '要建这些吗?', data: { topic_card: { candidates: ['写周报'] } } });
      document.getElementById('messages').scrollTop = 1e6;` },
    { name: 'catalogue', show: 'ChatCatalog.open(); await new Promise((r) => setTimeout(r, 300))' },
    { name: 'invite', show: 'await ChatInvite.open()' },
    // Opened over an application: the child application state the native side sets.
    { name: 'application state', show: `for (const e of [document.documentElement, document.body]) {
        e.setAttribute('data-pc-child-app-state', '1'); e.setAttribute('data-widget-app-state', ''); e.classList.add('promoted', 'promoted-solid'); }` },
  ], { palettes: 'all', reset: `ChatCatalog.close(); document.getElementById('inviteModal').hidden = true;
    for (const e of [document.documentElement, document.body]) {
      e.removeAttribute('data-pc-child-app-state'); e.removeAttribute('data-widget-app-state'); e.classList.remove('promoted', 'promoted-solid'); }` });
  assert.deepEqual(problems, []);
  await ctx.channel.eval('chat', "I18n.sync('zh-CN'); Theme.apply('dark'); return null;");
});

test('no camera: the no-camera text and the window unmoved; no recogniser: dictation is unavailable', async () => {
  const before = await win('chat');
  await ctx.channel.eval('chat', 'await ChatAttach.openCamera(); return true;');
  const last = await inPage('chat', `const t = [...document.querySelectorAll('#messages .bubble')].map((b) => b.textContent).pop();
    return t && t.includes('摄像头') ? t : undefined;`, 'camera text');
  assert.equal(last, '没找到可用的摄像头,换『图片』选张照片吧');
  assert.equal(await ctx.channel.eval('chat', "return document.getElementById('cameraView').hidden;"), true);
  const after = await win('chat');
  assert.deepEqual([after.x, after.y], [before.x, before.y]);

  await ctx.channel.eval('chat', "document.getElementById('voiceBtn').click(); return true;");
  assert.equal(await ctx.channel.eval('chat', "return document.getElementById('voiceOverlay').hidden;"), true);
  assert.equal(await ctx.channel.eval('chat', "return document.getElementById('voiceBtn').title;"), '语音不可用');
});

test('close_chat_window closes it; ai-chat over an application gives the app state, over the desktop none', async () => {
  assert.equal(await invoke('helper', 'close_chat_window'), null);
  await closed();

  const app = (await ctx.channel.foregroundApp([100, 100, 900, 700])).handle;
  await keys('ctrl+shift+a');
  await chatReady();
  const state = "return document.documentElement.getAttribute('data-pc-child-app-state');";
  assert.equal(await inPage('chat', `const v = document.documentElement.getAttribute('data-pc-child-app-state'); return v === '1' ? v : undefined;`,
    'app state'), '1');
  await invoke('helper', 'close_chat_window');
  await closed();
  await ctx.channel.closeApp(app);

  await ctx.channel.showDesktop();
  await keys('ctrl+shift+a');
  await chatReady();
  assert.equal(await ctx.channel.eval('chat', state), null);
  await ctx.channel.eval('chat', "document.getElementById('closeBtn').click(); return true;");
  await closed();
});
