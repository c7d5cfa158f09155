'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { startedPage, advance, flush } = require('./day-fixture');
const { rect } = require('./helpers');

const pad = (n) => String(n).padStart(2, '0');
const today = () => { const d = new Date(); return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`; };
const at = (id, hm, extra = {}) => Object.assign({ id, title: `T${id}`, start_time: `${today()}T${hm}:00`, created_by_id: 1 }, extra);

function dayRoutes(items, extra = {}) {
  return Object.assign({ [`GET /api/todos/date/${today()}`]: () => [200, items] }, extra);
}

test('a day renders its hours, overflow chip, team chips and all-day habits', async () => {
  const items = [
    at(1, '09:00'), at(2, '09:10'), at(3, '09:20'), at(4, '09:30'), at(5, '09:40'),
    at(6, '14:00', { assignee_id: 2, assignment_state: 'rejected', reject_reason: 'busy' }),
    at(7, '15:00', { assignee_id: 1, created_by_id: 9 }),
    ...[1, 2, 3, 4, 5].map((i) => at(20 + i, '00:00', { is_habit: 1, habit_execution_time: '', habit_timeline_times: [], title: `H${i}` })),
    { id: 40, title: 'undated' },
  ];
  const page = await startedPage({ routes: dayRoutes({ items }, { 'GET /api/teams': () => [200, [{ id: 1 }]],
    'GET /api/teams/1/members': () => [200, [{ user_id: 2, nickname: 'Bob' }]] }) });
  await advance(page, 100);
  const doc = page.doc;
  assert.equal(doc.querySelectorAll('#timeline .hour-row').length, 24);
  assert.equal(doc.getElementById('timeline').style.height, '1200px');
  assert.deepEqual([...doc.querySelectorAll('#timeline .todo-item')].map((b) => b.dataset.id), ['1', '2', '3', '6', '7']);
  assert.deepEqual([...doc.querySelectorAll('.overflow-chip')].map((c) => [c.textContent, c.style.top]), [['+2 条', `${10 * 50 - 26}px`]]);
  const chips = (id) => [...doc.querySelector(`.todo-item[data-id="${id}"]`).querySelectorAll('.team-chip')].map((c) => [c.textContent, c.title]);
  assert.deepEqual(chips(6), [['派 Bob', '派给 Bob'], ['拒', '已退回: busy']]);
  assert.deepEqual(chips(7), [['收 未知用户', '来自 未知用户']]);
  assert.ok(doc.querySelector('.todo-item[data-id="6"]').classList.contains('has-team-actions'));
  assert.equal(doc.querySelector('.todo-item[data-id="6"] [data-team-action="urge"]'), null);
  assert.deepEqual([...doc.querySelectorAll('#allDayHabits button')].map((b) => b.textContent),
    ['H1待打卡', 'H2待打卡', 'H3待打卡', 'H4待打卡', '+1 个全天习惯']);
  assert.deepEqual([...doc.querySelectorAll('#sourceChips button')].map((b) => b.textContent), ['全部 12', '我的 11', '收到 1']);
  // The chip's popover lists the hidden two; a second click closes it.
  const chip = doc.querySelector('.overflow-chip');
  chip.click();
  assert.deepEqual([...doc.querySelectorAll('.overflow-popover .pop-row')].map((r) => r.dataset.id), ['4', '5']);
  assert.equal(doc.querySelector('.overflow-popover .pop-head').textContent, '09:00 · 共 2 条');
  chip.click();
  assert.equal(doc.querySelector('.overflow-popover'), null);
  // Filter: only received items.
  doc.querySelector('#sourceChips [data-source="in"]').click();
  assert.deepEqual([...doc.querySelectorAll('#timeline .todo-item')].map((b) => b.dataset.id), ['7']);
});

test('a failed day fetch keeps what is shown and tells the user', async () => {
  const page = await startedPage({ routes: dayRoutes([at(1, '10:00')]) });
  await advance(page, 100);
  page.svc.routes[`GET /api/todos/date/${today()}`] = () => [500, { detail: 'down' }];
  await page.D.refresh();
  assert.deepEqual([...page.doc.querySelectorAll('#timeline .todo-item')].map((b) => b.dataset.id), ['1']);
  assert.deepEqual(page.toasts.at(-1), ['error', '数据没刷新到,网络或服务连接异常']);
});

test('the creation popup creates once, as a point item at its time, and tells a failed create', async () => {
  for (const status of [200, 500]) {
    const page = await startedPage({ routes: dayRoutes([], { 'POST /api/todos': () => [status, { id: 1 }] }) });
    const D = page.D;
    D._openCreatePopup(9 * 60 + 45, 10, 10);
    const input = page.doc.querySelector('.create-input');
    input.value = '写周报写周报写周报写周报写周报写周报写周报写周报';
    input.dispatchEvent(new page.win.Event('input'));
    assert.equal(page.doc.querySelector('.create-counter').textContent, '40/40');
    input.dispatchEvent(new page.win.KeyboardEvent('keydown', { key: 'Enter' }));
    input.dispatchEvent(new page.win.Event('blur'));
    await flush(10);
    const posts = page.svc.requests.filter((r) => r.method === 'POST' && r.path === '/api/todos');
    assert.equal(posts.length, 1);
    assert.deepEqual(JSON.parse(JSON.stringify(posts[0].body)), { title: '写周报写周报写周报写周报写周报写周报写周', start_time: `${today()}T09:45:00`, priority: 0 });
    assert.equal(page.doc.querySelector('.create-popup'), null);
    assert.deepEqual(page.cmds(['activate_desktop_day_for_input', 'deactivate_desktop_day']), ['activate_desktop_day_for_input', 'deactivate_desktop_day']);
    assert.deepEqual(page.toasts.filter((t) => t[0] === 'error').map((t) => t[1]), status === 500 ? ['创建失败,待办没有保存'] : []);
  }
});

test('deleting a selection skips team tasks and reports it in one toast', async () => {
  const items = [at(1, '09:00'), at(2, '10:00'), at(3, '11:00', { assignee_id: 1, created_by_id: 9 })];
  const page = await startedPage({ routes: dayRoutes(items, { 'DELETE /api/todos/2': () => [500, { detail: 'no' }] }) });
  await advance(page, 100);
  const D = page.D;
  D.selectedTodoIds = new Set(['1', '2', '3']);
  await D.deleteSelectedTodos();
  assert.deepEqual(page.svc.paths('DELETE'), ['/api/todos/1', '/api/todos/2']);
  assert.deepEqual(page.toasts.at(-1), ['error', '已删除 1/2 条·跳过 1 条团队任务·1 条失败']);
  D.selectedTodoIds = new Set(['3']);
  await D.deleteSelectedTodos();
  assert.deepEqual(page.toasts.at(-1), ['warn', '团队任务不能直接删除,请在任务详情里完成、退回或取消']);
});

test('a drag sends the snapped local time and keeps the duration; a failed save puts the item back', async () => {
  const items = [at(1, '09:00', { end_time: `${today()}T10:00:00` })];
  const page = await startedPage({ routes: dayRoutes(items) });
  await advance(page, 100);
  const b = page.doc.querySelector('.todo-item[data-id="1"]');
  const fire = (type, y, target = page.win) => target.dispatchEvent(new page.win.MouseEvent(type, { bubbles: true, button: 0, clientY: y }));
  fire('pointerdown', 0, b);
  fire('pointermove', 40);
  fire('pointermove', 5000);
  fire('pointerup', 5000);
  await flush(10);
  const put = page.svc.requests.find((r) => r.method === 'PUT');
  // A one-hour block stops at 23:00, its end the next midnight.
  const next = new Date();
  next.setDate(next.getDate() + 1);
  const nextDay = `${next.getFullYear()}-${pad(next.getMonth() + 1)}-${pad(next.getDate())}`;
  assert.deepEqual(JSON.parse(JSON.stringify(put.body)), { start_time: `${today()}T23:00:00`, end_time: `${nextDay}T00:00:00` });
  page.svc.routes['PUT /api/todos/1'] = () => [500, {}];
  const again = page.doc.querySelector('.todo-item[data-id="1"]');
  const top = again.style.top;
  fire('pointerdown', 0, again);
  fire('pointermove', -300);
  fire('pointerup', -300);
  await flush(10);
  assert.equal(again.style.top, top);
});

test('quadrants: a move toasts only on success; the add field survives a refresh', async () => {
  const items = [at(1, '09:00', { importance: 1, urgency: 1 }), { id: 2, title: 'undated', importance: 0, urgency: 1 },
    at(3, '07:00', { is_habit: 1, habit_id: 501, title: '喝水' })];
  const page = await startedPage({ routes: dayRoutes({ items }, { 'PUT /api/quadrant/1': () => [500, {}] }) });
  const D = page.D;
  D.setViewMode('quad');
  await advance(page, 100);
  const counts = () => [...page.doc.querySelectorAll('.quad .quad-count')].map((c) => c.textContent);
  // The chips count the habit, and the quadrants show what the chips count.
  assert.equal(page.doc.querySelector('#sourceChips [data-source="all"]').textContent, '全部 3');
  assert.deepEqual(counts(), ['1', '0', '1', '1']);
  assert.equal(page.doc.querySelector('.quad[data-q="4"] .quad-item .item-title').textContent, '喝水');
  assert.equal(page.win.localStorage.getItem('day_view_mode'), 'quad');
  assert.equal(page.doc.getElementById('dayRoot').getAttribute('data-day-view-mode'), 'quad');
  await D.moveToQuadrant(D.todoById(1), 2);
  assert.deepEqual(page.toasts.at(-1), ['error', '移动失败,待办还在原来的象限']);
  page.svc.routes['PUT /api/quadrant/1'] = () => [200, {}];
  await D.moveToQuadrant(D.todoById(1), 2);
  assert.deepEqual(page.toasts.at(-1), ['success', '已移到重要·不紧急']);
  assert.deepEqual(JSON.parse(JSON.stringify(page.svc.requests.filter((r) => r.method === 'PUT').at(-1).body)), { importance: 1, urgency: 0 });
  D._openQuadInlineAdd(4);
  const input = page.doc.querySelector('.quad[data-q="4"] .quad-add-input');
  input.value = 'typing';
  await D.refresh();
  assert.equal(page.doc.querySelector('.quad[data-q="4"] .quad-add-input'), input);
  assert.equal(input.value, 'typing');
});

test('countdown view: groups with their labels, counts and flip cells', async () => {
  const items = [{ id: 1, title: 'Gone', days_left: -2, recurrence: 'none' }, { id: 2, title: 'Soon', days_left: 5, template: 'flip' },
    { id: 3, title: 'Now', days_left: 0, note: 'cake' }];
  const page = await startedPage({ routes: { 'GET /api/anniversaries': () => [200, { items }] } });
  page.D.setViewMode('anniv');
  await advance(page, 100);
  const doc = page.doc;
  assert.deepEqual([...doc.querySelectorAll('.anniv-group-label')].map((l) => l.textContent), ['就在今天', '这周', '已结束']);
  assert.deepEqual([...doc.querySelectorAll('.tpl-flip .da-cell')].map((c) => c.textContent), ['0', '5']);
  assert.equal(doc.querySelector('.da-item.ended .da-num').textContent, '2');
  assert.equal(doc.querySelector('.da-item.ended .da-unit').textContent, '天前');
  assert.equal(doc.querySelector('.da-today-note').textContent, 'cake');
  assert.equal(doc.getElementById('dateMain').textContent, '倒数纪念日');
  assert.equal(doc.getElementById('dayPrev').disabled, true);
  assert.equal(doc.getElementById('annivAddFab').hidden, false);
});

test('rollover moves a widget that showed the old today, and leaves one on another date', async () => {
  const page = await startedPage();
  const D = page.D;
  D.lastTodayStr = '2000-01-01';
  D.selectedDate = new Date(2000, 0, 1);
  D.checkDayRollover();
  assert.equal(D.dateStr(), today());
  assert.deepEqual(page.bus.emitted.filter((e) => e.name === 'desktop-day-date-changed').map((e) => e.payload), [today()]);
  D.lastTodayStr = '2000-01-01';
  D.selectedDate = new Date(2001, 5, 5);
  D.checkDayRollover();
  assert.equal(D.dateStr(), '2001-06-05');
});

test('the conflict bubble: right of the item, below it when that does not fit, kept inside the window; a pick moves the item', async () => {
  const page = await startedPage();
  const { D, doc, win } = page;
  const day = D.dateStr();
  D.todos = [{ id: 1, title: 'A', start_time: `${day}T09:00:00` },
    { id: 2, title: '一二三四五六七八九十甲乙丙丁戊己庚辛壬癸', start_time: `${day}T09:00:00`, end_time: `${day}T10:00:00` }];
  Object.defineProperty(win, 'innerWidth', { value: 400, configurable: true });
  Object.defineProperty(win, 'innerHeight', { value: 600, configurable: true });
  const item = doc.createElement('div');
  const place = (r) => {
    rect(item, Object.assign({ width: 100, height: 30 }, r));
    D.checkConflictAndSuggest(D.todos[0], item);
    const b = doc.querySelectorAll('.conflict-bubble');
    assert.equal(b.length, 1, 'one bubble at a time');
    return [b[0].style.left, b[0].style.top];
  };
  // The bubble measures 220 x 80 where it cannot be laid out.
  assert.deepEqual(place({ left: 40, top: 100 }), ['148px', '100px']);
  assert.deepEqual(place({ left: 200, top: 100 }), ['176px', '134px']);
  assert.deepEqual(place({ left: 40, top: 560 }), ['148px', '516px']);
  const bubble = doc.querySelector('.conflict-bubble');
  assert.equal(bubble.querySelector('.bubble-msg').textContent, '与“一二三四五六七八九十甲乙丙丁戊己庚辛”冲突，建议改到：');
  assert.equal(bubble.querySelector('.bubble-close').title, '忽略');
  const picks = [...bubble.querySelectorAll('.bubble-pick')];
  assert.deepEqual(picks.map((p) => p.textContent), ['08:45', '08:15', '10:00']);
  picks[2].click();
  await flush(10);
  assert.equal(doc.querySelector('.conflict-bubble'), null);
  const put = page.svc.requests.find((r) => r.method === 'PUT' && r.path === '/api/todos/1');
  assert.equal(put.body.start_time, `${day}T10:00:00`);
});

test('the now line is touched only when it moves, and goes on another day', async () => {
  const page = await startedPage({ routes: dayRoutes([at(1, '10:00')]) });
  await advance(page, 100);
  const tl = page.doc.getElementById('timeline');
  const RealDate = page.win.Date;
  let fixed = new RealDate();
  fixed.setHours(10, 15, 20, 0);
  page.win.Date = class extends RealDate {
    constructor(...a) { super(...(a.length ? a : [fixed.getTime()])); }
    static now() { return fixed.getTime(); }
  };
  page.D.timeline.renderNowLine();
  const line = tl.querySelector('.now-line');
  const watch = new page.win.MutationObserver(() => {});
  watch.observe(tl, { subtree: true, childList: true, attributes: true, characterData: true });
  const changes = () => watch.takeRecords().map((r) => `${r.type} ${r.attributeName || ''}`.trim());
  // Half a minute on: the same minute, nothing to change.
  fixed = new RealDate(fixed.getTime() + 30000);
  page.D.timeline.renderNowLine();
  assert.deepEqual(changes(), []);
  // The next minute moves the same line down.
  fixed = new RealDate(fixed.getTime() + 30000);
  page.D.timeline.renderNowLine();
  assert.deepEqual(changes(), ['attributes style']);
  assert.equal(tl.querySelector('.now-line'), line);
  assert.equal(tl.querySelectorAll('.now-line').length, 1);
  assert.equal(line.style.top, `${(10 * 60 + 16) * page.D.hourHeight / 60}px`);
  // Another day shown by the clock: no line.
  fixed = new RealDate(fixed.getTime() + 24 * 3600 * 1000);
  page.D.timeline.renderNowLine();
  assert.equal(tl.querySelectorAll('.now-line').length, 0);
});

// A received task's menu entry opens its form; the form takes the keyboard
// while open, sends what was typed and refreshes the day.
test('reject and complete on received tasks open their forms, send the answer and refresh the day', async () => {
  const cases = [
    { id: 7, state: 'pending', entry: '退回', title: '退回任务', text: ' 时间冲突 ', path: '/api/todos/7/reject',
      body: { reason: '时间冲突' }, done: '已打回' },
    { id: 8, state: 'accepted', entry: '完成', title: '完成任务', text: '', path: '/api/todos/8/complete-assignment',
      body: { result_note: null, linked_note_id: null, linked_note_permission: null }, done: '任务已完成' },
  ];
  for (const c of cases) {
    const item = at(c.id, '15:00', { assignee_id: 1, created_by_id: 9, assignment_state: c.state });
    const page = await startedPage({ routes: dayRoutes({ items: [item] }) });
    await advance(page, 100);
    const { doc, win } = page;
    const block = doc.querySelector(`.todo-item[data-id="${c.id}"]`);
    block.dispatchEvent(new win.MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 40, clientY: 40 }));
    const entry = [...doc.querySelectorAll('.day-menu .menu-item')].find((b) => b.textContent === c.entry);
    assert.ok(entry, `menu of ${c.state}: ${[...doc.querySelectorAll('.day-menu .menu-item')].map((b) => b.textContent)}`);
    const before = page.cmds(['activate_desktop_day_for_input', 'deactivate_desktop_day']).length;
    entry.click();
    assert.ok(win.TaskModals.isOpen(), 'form open');
    assert.ok(!page.toasts.some((x) => x[1] === '打开退回窗口失败' || x[1] === '打开完成窗口失败'));
    assert.equal(doc.querySelector('.task-modal-title').textContent, c.title);
    // The shared panel styles are on the page, so the form is a modal layer, not loose text.
    assert.equal(win.getComputedStyle(doc.querySelector('.task-modal')).position, 'fixed');
    assert.deepEqual(page.cmds(['activate_desktop_day_for_input', 'deactivate_desktop_day']).slice(before), ['activate_desktop_day_for_input']);
    const field = doc.querySelector('.task-modal-field');
    await advance(page, 100);
    assert.equal(doc.activeElement, field);
    const gets = page.svc.paths('GET').filter((p) => p.startsWith('/api/todos/date/')).length;
    field.value = c.text;
    doc.querySelector('.task-modal-ok').click();
    await advance(page, 100);
    const sent = page.svc.requests.filter((r) => r.method === 'POST' && r.path === c.path);
    assert.deepEqual(sent.map((r) => JSON.parse(JSON.stringify(r.body))), [c.body]);
    assert.equal(win.TaskModals.isOpen(), false);
    assert.deepEqual(page.cmds(['activate_desktop_day_for_input', 'deactivate_desktop_day']).slice(before),
      ['activate_desktop_day_for_input', 'deactivate_desktop_day']);
    assert.ok(page.toasts.some((x) => x[1] === c.done), JSON.stringify(page.toasts));
    assert.ok(page.svc.paths('GET').filter((p) => p.startsWith('/api/todos/date/')).length > gets, 'the day is read again');
  }
});

test('a refused answer keeps the form open with the service text, or the failure text when there is none', async () => {
  const item = at(7, '15:00', { assignee_id: 1, created_by_id: 9, assignment_state: 'pending' });
  const page = await startedPage({ routes: dayRoutes({ items: [item] }, {
    'POST /api/todos/7/reject': () => [409, { detail: '任务已被收回' }] }) });
  await advance(page, 100);
  const { doc, win } = page;
  await page.D.timelineInput._handleTeamAction('reject', item);
  doc.querySelector('.task-modal-field').value = '忙';
  doc.querySelector('.task-modal-ok').click();
  await advance(page, 100);
  assert.equal(win.TaskModals.isOpen(), true);
  assert.deepEqual(page.toasts.at(-1), ['show', '任务已被收回']);
  // A rejection without a text of its own.
  win.API.rejectTask = () => Promise.reject({});
  doc.querySelector('.task-modal-ok').click();
  await advance(page, 100);
  assert.equal(win.TaskModals.isOpen(), true);
  assert.deepEqual(page.toasts.at(-1), ['show', '操作失败']);
  assert.equal(page.cmds(['deactivate_desktop_day']).length, 0);
  doc.querySelector('.task-modal-cancel').click();
  assert.equal(win.TaskModals.isOpen(), false);
  assert.equal(page.cmds(['deactivate_desktop_day']).length, 1);
});
