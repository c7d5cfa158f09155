'use strict';
// The reminder popup, desk card and chime card pages on the real program and
// the fake service: reveal and placement, answers reaching the service, the
// queue bar, reuse after a reload, a card removed with Delete, the chime card
// closing itself, and every view laid out in both languages and themes.
const assert = require('node:assert/strict');
const { test, before, after } = require('node:test');
const { useProgram, channelCalls, openPage, until } = require('./fixture.js');
const { checkViews, pageReady } = require('./layout.js');
const { rootPixels, pixelAt } = require('./screen.js');
const { startFakeService } = require('../../dev/local-service/server.js');

const ctx = useProgram();
let service;
before(async () => { service = await startFakeService({ host: '127.0.0.3' }); });
after(async () => { if (service) await service.close(); });

const POPUP = 'reminder-queue-popup';
const { invoke } = channelCalls(ctx);
const win = async (label) => (await ctx.channel.windows()).find((w) => w.label === label);
const inPage = (label, js, what) => until(async () => {
  try { return await ctx.channel.eval(label, js); } catch (_) { return undefined; }
}, { what: what || `script in ${label}` });
const shown = (key) => inPage(POPUP,
  `const s = window.ReminderPopup && ReminderPopup.state; return s && s.queueKey === ${JSON.stringify(key)} && document.querySelector('.rp-title') ? s.queueKey : undefined;`,
  `popup showing ${key}`);
// The alarm's line is logged once its player has started or failed. Until
// then the engine is still setting the player up, and a page torn down in
// that moment can hang the shared web process (seen under load in the
// engine's media code), so a test that reloads or closes the popup waits.
const soundSettled = (key) => until(
  () => ctx.program.stderr().includes(`[reminder-audio] source=revealed-data queueKey=${key} `),
  { what: `the alarm of ${key} started` });
const requestsTo = (suffix) => service.state.requests.filter((r) => r.method !== 'OPTIONS' && r.path.endsWith(suffix));

async function signIn() {
  // A token the fake service knows, so no page signs the session out.
  service.state.tokens.set('tok-e2e', service.state.users[0]);
  await openPage(ctx.channel, 'caller');
  assert.equal(await invoke('caller', 'save_credentials', { token: 'tok-e2e', serverUrl: service.url }), null);
}

test('a reminder is revealed bottom-right at 200 high; 我知道啦 reaches the service, then the popup hides and closes', async () => {
  await signIn();
  assert.equal(await invoke('caller', 'show_reminder_popup',
    { title: '交周报', time: '2026-01-01 09:00', todoId: 't-1', reminderId: 'r-1', description: '写完发群里' }), null);
  await shown('reminder:r-1');
  // Built parked off-screen and shown there; the page's reveal places it.
  await until(async () => { const w = await win(POPUP); return w.visible && w.x > 0; }, { what: 'revealed popup' });
  const placed = await win(POPUP);
  assert.deepEqual([placed.x, placed.y, placed.width, placed.height], [1480, 820, 420, 200]);
  await soundSettled('reminder:r-1');

  await ctx.channel.eval(POPUP, "[...document.querySelectorAll('#card button')].find((b) => b.textContent === '我知道啦').click(); return null;");
  await until(() => requestsTo('/api/todos/reminders/r-1/dismiss').length === 1, { what: 'dismiss request' });
  const [dismiss] = requestsTo('/api/todos/reminders/r-1/dismiss');
  assert.deepEqual([dismiss.method, dismiss.auth], ['POST', 'tok-e2e']);
  await until(async () => !(await win(POPUP)), { what: 'popup closed', timeoutMs: 5000 });
});

test('an overdue notice and a reminder are paged through the queue bar in one popup', async () => {
  assert.equal(await invoke('caller', 'show_overdue_popup',
    { todoId: 't-2', title: '报销', startTime: '2026-01-01 08:00', pendingId: 'p-2' }), null);
  await shown('overdue:t-2');
  assert.equal(await invoke('caller', 'show_reminder_popup', { title: '开会', time: '2026-01-01 10:00', todoId: 't-3', reminderId: 'r-3' }), null);
  await shown('reminder:r-3');
  assert.equal(await inPage(POPUP, "return document.querySelector('#queueText').textContent || undefined;"), '第 1 / 2 条');
  await ctx.channel.eval(POPUP, "document.getElementById('queueNext').click(); return null;");
  await shown('overdue:t-2');
  assert.deepEqual(await ctx.channel.eval(POPUP, "return [ReminderPopup.state.kind, document.getElementById('queueNext').hidden, document.getElementById('queuePrev').hidden];"),
    ['overdue', true, false]);

  // Every view is drawn as the item on screen (its queue key), so the native
  // side takes its resize; the view then waits for the window to follow.
  const asCurrent = (item, then = '') => `ReminderPopup.apply(Object.assign(${JSON.stringify(item)}, { queueKey: 'overdue:t-2', queueIndex: 2, queueTotal: 2 }));
    ${then}; await new Promise((r) => setTimeout(r, 250))`;
  const problems = await checkViews(ctx.channel, POPUP, [
    { name: 'overdue notice', show: 'ReminderPopup.apply(Object.assign({}, ReminderPopup.state.rawData)); await new Promise((r) => setTimeout(r, 250))' },
    { name: 'reminder with snooze panel', show: asCurrent({ title: '开会讨论下个季度的产品路线图和人员安排', time: '2026-01-01 10:00', body: '带上电脑和上季度的数据', todoId: 't-3', reminderId: 'r-3', voiceNoteId: 'v1' },
      "[...document.querySelectorAll('#card button')].find((b) => b.textContent === I18n.t('reminder.snooze')).click()") },
    { name: 'assigned task with reject zone', show: asCurrent({ kind: 'task', taskMode: 'assigned', todoId: 't-9', title: '整理合同', fromUserDisplay: '韩梅梅', body: '周五前', startTime: '2026-01-12T18:30:00' },
      "document.querySelector('#card .rp-actions button').click()") },
    { name: 'invitation', show: asCurrent({ kind: 'task', taskMode: 'invite', todoId: 'i-1', title: '设计组', fromUserDisplay: '韩梅梅', body: '一起做新版官网', startTime: '2026-01-12T18:30:00' }) },
    { name: 'anniversary', show: asCurrent({ annivId: 'a1', reminderId: 'anniv-a1', title: '还有 3 天就是“妈妈生日”', annivDaysLeft: 3, annivNextDate: '2026-01-13', annivRecurrence: 'yearly' }) },
    { name: 'habit', show: asCurrent({ reminderId: 'habit-h1', title: '喝水', habitTarget: '今天 8 杯', time: '2026-01-01 10:00' }) },
  ]);
  assert.deepEqual(problems, []);

  for (const key of ['overdue:t-2', 'reminder:r-3']) await invoke('caller', 'advance_reminder_popup_queue', { queueKey: key });
  await until(async () => !(await win(POPUP)), { what: 'popup closed', timeoutMs: 5000 });
});

// A see-through window shows on the screen what the display holds, not what
// the page says: the reused popup's lead line, read from the screen, is bare
// card beside the new text, with nothing of the longer line before it.
test('a reused popup leaves no pixels of the item before on the screen', async () => {
  const pad = (n) => String(n).padStart(2, '0');
  const at = (ms) => { const d = new Date(Date.now() + ms); return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${pad(d.getHours())}:${pad(d.getMinutes())}`; };
  // Chinese (the layout checks before leave English), and no alarm to wait for.
  await ctx.channel.eval('caller', "localStorage.setItem('lang', 'zh-CN'); localStorage.setItem('reminder_sound_disabled', '1'); return null;");
  try {
    for (const theme of ['dark', 'light']) {
      await ctx.channel.eval('caller', `localStorage.setItem('theme', ${JSON.stringify(theme)}); return null;`);
      // First a lead of "15 分钟后开始", then the same popup reused for "时间到啦".
      assert.equal(await invoke('caller', 'show_reminder_popup', { title: '交周报', time: at(15 * 60000), todoId: 't-6', reminderId: `r-6${theme}` }), null);
      await shown(`reminder:r-6${theme}`);
      await until(async () => { const w = await win(POPUP); return w.visible && w.x > 0; }, { what: 'revealed popup' });
      await new Promise((r) => setTimeout(r, 500));
      assert.equal(await invoke('caller', 'show_reminder_popup', { title: '交周报', time: at(0), todoId: 't-7', reminderId: `r-7${theme}` }), null);
      await shown(`reminder:r-7${theme}`);
      assert.equal(await ctx.channel.eval(POPUP, "return document.querySelector('.rp-lead').textContent;"), '时间到啦');
      // The lead line's band, from just after its text to short of the card's right edge.
      const band = await ctx.channel.eval(POPUP, `const lead = document.querySelector('.rp-lead'); const r = document.createRange();
        r.selectNodeContents(lead); const t = r.getBoundingClientRect(), c = document.getElementById('card').getBoundingClientRect();
        return [Math.ceil(t.right) + 4, Math.floor(t.top) + 1, Math.floor(c.right) - 24, Math.ceil(t.bottom) - 1];`);
      const w = await win(POPUP);
      let worst = null;
      await until(async () => {
        const shot = await rootPixels([w.x + band[0], w.y + band[1], w.x + band[2], w.y + band[3]]);
        // The bare card at the band's right end is what every pixel of it should be.
        const bare = pixelAt(shot, shot.width - 1, Math.floor(shot.height / 2));
        worst = 0;
        for (let y = 0; y < shot.height; y++) {
          for (let x = 0; x < shot.width; x++) {
            const p = pixelAt(shot, x, y);
            worst = Math.max(worst, ...p.map((v, k) => Math.abs(v - bare[k])));
          }
        }
        return worst <= 12;
      }, { what: `a bare lead line on the screen [${theme}]`, timeoutMs: 4000 }).catch(() => {});
      assert.ok(worst <= 12, `[${theme}] the screen still shows the item before beside "时间到啦": a pixel ${worst} off the card`);
      for (const key of [`reminder:r-7${theme}`, `reminder:r-6${theme}`]) await invoke('caller', 'advance_reminder_popup_queue', { queueKey: key });
      await until(async () => !(await win(POPUP)), { what: 'popup closed', timeoutMs: 5000 });
    }
  } finally {
    // A failed check leaves its popup up: end it, so the next test starts with none.
    for (const theme of ['dark', 'light']) {
      for (const key of [`reminder:r-7${theme}`, `reminder:r-6${theme}`]) await invoke('caller', 'advance_reminder_popup_queue', { queueKey: key }).catch(() => null);
    }
    await ctx.channel.eval('caller', "localStorage.removeItem('reminder_sound_disabled'); localStorage.removeItem('theme'); return null;");
  }
});

test('a reused popup shows the next item after its reload', async () => {
  assert.equal(await invoke('caller', 'show_reminder_popup', { title: 'A', time: '', todoId: 't-4', reminderId: 'r-4' }), null);
  await shown('reminder:r-4');
  await soundSettled('reminder:r-4');
  // Wait for the reloaded page, not the one before the reload.
  await ctx.channel.eval(POPUP, 'window.__beforeReload = 1; location.reload(); return null;');
  await inPage(POPUP, "return window.__beforeReload === undefined && document.readyState === 'complete' && !!window.ReminderPopup;", 'reloaded popup');
  assert.equal(await invoke('caller', 'show_reminder_popup', { title: 'B', time: '', todoId: 't-5', reminderId: 'r-5' }), null);
  await shown('reminder:r-5');
  assert.equal(await ctx.channel.eval(POPUP, "return document.querySelector('.rp-title').textContent;"), 'B');
  await soundSettled('reminder:r-5');
  for (const key of ['reminder:r-5', 'reminder:r-4']) await invoke('caller', 'advance_reminder_popup_queue', { queueKey: key });
  await until(async () => !(await win(POPUP)), { what: 'popup closed', timeoutMs: 5000 });
});

test('a desk card shows its to-do, lays out cleanly and is removed with Delete', async () => {
  const data = JSON.stringify({ id: 'c-1', title: '给客户回电话确认合同条款', start_time: '2030-01-02T09:30:00', __reminder_source: 'received', __reminder_peer_name: '王五' });
  assert.equal(await invoke('caller', 'open_reminder_card', { id: 'c-1', data, x: 100, y: 100 }), null);
  await pageReady(ctx.channel, 'reminder-card-c-1', 'ReminderCard');
  await ctx.channel.eval('caller', "window.__closedCards = []; await __HOST__.event.listen('reminder-card-closed', (e) => window.__closedCards.push(e.payload.id)); return null;");
  assert.deepEqual(await ctx.channel.eval('reminder-card-c-1', "I18n.sync('zh-CN'); return ['title', 'pill', 'meta'].map((id) => document.getElementById(id).textContent);"),
    ['给客户回电话确认合同条款', '收 王五', '截止时间：2030/01/02 09:30']);
  const problems = await checkViews(ctx.channel, 'reminder-card-c-1', [
    { name: 'received card', show: 'ReminderCard.render()' },
    { name: 'menu open', show: "document.getElementById('card').dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, clientX: 200, clientY: 60 }))" },
  ], { reset: "document.getElementById('menu').hidden = true" });
  assert.deepEqual(problems, []);

  await ctx.channel.eval('reminder-card-c-1', `document.getElementById('menu').hidden = true;
    document.getElementById('title').dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0 }));
    document.dispatchEvent(new MouseEvent('mouseup', { bubbles: true }));
    setTimeout(() => document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Delete', bubbles: true })), 50); return null;`);
  await until(async () => !(await win('reminder-card-c-1')), { what: 'card closed' });
  await until(() => ctx.channel.eval('caller', "return window.__closedCards.join(',') === 'c-1';"), { what: 'closed event' });
});

test('the chime card lays out in its window and closes itself after 6.4 s, or at once on a click', async () => {
  const started = Date.now();
  assert.equal(await invoke('caller', 'show_chime_popup', { time: '10:00', sub: '1月1日 周四 · 农历冬月十三', style: 'glow-vertical' }), null);
  await pageReady(ctx.channel, 'chime-popup', 'ChimePopup');
  assert.deepEqual(await checkViews(ctx.channel, 'chime-popup', [{ name: 'glow-vertical', show: '0' }]), []);
  await until(async () => !(await win('chime-popup')), { what: 'chime card closed', timeoutMs: 9000 });
  assert.ok(Date.now() - started >= 6400);

  // The date line comes in the language of the page that asked for the card;
  // the capsule's two short lines must fit whole in both.
  for (const [style, sub] of [['capsule-lines', '12月31日 周四 · 农历冬月十三'], ['capsule-lines', 'Dec 31 Thu'], ['watchface-compact', 'Jan 1 Thu']]) {
    assert.equal(await invoke('caller', 'show_chime_popup', { time: '10:30', sub, style }), null);
    await pageReady(ctx.channel, 'chime-popup', 'ChimePopup');
    assert.deepEqual(await checkViews(ctx.channel, 'chime-popup', [{ name: `${style} ${sub}`, show: '0' }]), [], `${style} ${sub}`);
    // Clicked after the answer: the window closes at once and must not take the reply with it.
    await ctx.channel.eval('chime-popup', "setTimeout(() => document.querySelector(document.body.dataset.style === 'watchface-compact' ? '#watch' : '#card').click(), 50); return null;");
    await until(async () => !(await win('chime-popup')), { what: `${style} card closed by a click` });
  }
});

test('an edit is saved with a PUT, announced to other windows, and the popup closes; every face lays out cleanly', async () => {
  const todo = { id: 41, title: '写周报', description: '附上本周的数据', start_time: '2030-01-02T09:30:00', remind_before: 15, status: 'pending' };
  // The service holds the to-do the popup edits; an id it does not know answers 404.
  service.state.todos.push(Object.assign({}, todo));
  // Every page shares one storage origin: the popup reads the user the caller stores.
  await ctx.channel.eval('caller', `localStorage.setItem('user_info', JSON.stringify({ user_id: 1 })); window.__saved = [];
    await __HOST__.event.listen('todo-edit-saved', (e) => window.__saved.push(e.payload)); return null;`);
  // The popup sizes itself after each change; give the window time to follow.
  const SIZED = 'await new Promise((r) => setTimeout(r, 250))';
  const open = async (face, ready) => {
    assert.equal(await invoke('caller', 'show_edit_todo_popup', { todoId: '41', todoJson: JSON.stringify(face) }), null);
    await inPage('edit-todo-41', `return document.readyState === 'complete' && window.EditTodoPage && (${ready});`, 'edit popup face');
  };
  const received = Object.assign({}, todo, { created_by_id: 3, assignee_id: 1, assignment_state: 'pending', _creator_name: '李雷',
    attachments: [{ oss_key: 'k', kind: 'doc', file_name: '合同终稿-甲方修订版-第三轮.docx', size_bytes: 2400000, signed_url: '/f/1' }],
    voice_note_id: 'v1', voice_duration_ms: 12000 });
  await open(received, 'EditTodoPage.flags.received');
  assert.deepEqual(await checkViews(ctx.channel, 'edit-todo-41', [
    { name: 'received task', show: SIZED },
    { name: 'reject zone', show: `document.querySelector('#taskMainRow button').click(); ${SIZED}` },
  ], { reset: "document.querySelector('[data-zone-cancel]').click()" }), []);
  await open(Object.assign({}, todo, { _open_mode: 'detail', _detail_actions: true, _open_source: 'dayView' }), 'EditTodoPage.flags.detailActions');
  assert.deepEqual(await checkViews(ctx.channel, 'edit-todo-41', [{ name: 'day-view detail', show: SIZED }]), []);
  await open(todo, '!EditTodoPage.flags.readOnly');
  assert.deepEqual(await checkViews(ctx.channel, 'edit-todo-41', [
    { name: 'edit form', show: SIZED },
    { name: 'empty title error', show: `document.getElementById('titleInput').value = ''; document.getElementById('rightBtn').click(); ${SIZED}` },
  ], { reset: "document.getElementById('titleInput').value = '写周报'; EditTodoPage.ctx.showError('')" }), []);

  await ctx.channel.eval('edit-todo-41', "document.getElementById('titleInput').value = '写周报并发出'; document.getElementById('rightBtn').click(); return null;");
  await until(() => service.state.requests.some((r) => r.method === 'PUT' && r.path === '/api/todos/41'), { what: 'PUT' });
  const put = service.state.requests.find((r) => r.method === 'PUT' && r.path === '/api/todos/41');
  assert.deepEqual(put.body, { title: '写周报并发出', description: '附上本周的数据', start_time: '2030-01-02T09:30', remind_before: 15 });
  assert.equal(put.headers.authorization, 'Bearer tok-e2e');
  await until(() => ctx.channel.eval('caller', "return window.__saved.length === 1 && window.__saved[0].id === 41;"), { what: 'todo-edit-saved' });
  await until(async () => !(await win('edit-todo-41')), { what: 'edit popup closed' });
});
