'use strict';
// The assistant's dispatch, topic, delete and anniversary cards.
const test = require('node:test');
const assert = require('node:assert/strict');
const { chatPage } = require('./assistant-fixture');

const plain = (v) => JSON.parse(JSON.stringify(v));

test('DispatchCardData: both shapes as one, assignees keyed and added to their teams', async () => {
  const p = await chatPage();
  const D = p.win.DispatchCardData;
  const caches = { teams: [{ id: 5, name: '市场部' }], membersOf: () => [] };
  const pick = plain(D.normalise({ task: '发周报', time_iso: '2026-01-09T17:00', teams: [{ team_id: 1, team_name: '设计',
    members: [{ user_id: 8, nickname: '小王' }, { user_id: 8, name: 'dup' }, { user_id: 9, name: 'Lily', preselected: true }] }],
  assignees: [{ user_id: 8, team_id: 1, name: '小王' }, { user_id: 8, team_id: 1 }, { user_id: 3, team_id: 5, remark_name: '老张' }, { user_id: 4 }] }, caches));
  assert.equal(pick.title, '发周报');
  assert.equal(pick.start, '2026-01-09T17:00');
  assert.equal(pick.mode, 'pick');
  assert.deepEqual(pick.assignees.map((a) => `${a.team_id}:${a.user_id}`), ['1:8', '5:3']);
  assert.deepEqual(pick.teams.map((tm) => [tm.team_id, tm.team_name, tm.members.map((m) => [m.user_id, m.preselected])]),
    [['1', '设计', [['8', true], ['9', true]]], ['5', '市场部', [['3', true]]]]);
  assert.equal(pick.selectedTeam, '1');
  const preview = plain(D.normalise({ title: 'T', start_time: 'S', dispatch_preview: true }, {}));
  assert.deepEqual([preview.title, preview.start, preview.mode, preview.selectedTeam], ['T', 'S', 'preview', null]);
  assert.equal(D.normalise({ card_mode: 'preview', mode: 'pick' }).mode, 'pick');
  // Words of time leave the task only when a time was recognised (the card decides).
  for (const [text, want] of [['明天下午3点交报告', '交报告'], ['周五前把本周总结发我', '前把本周总结发我'], ['下班前 10:30 打电话', '打电话'],
    ['半小时后开会', '开会'], ['写方案', '写方案']]) {
    assert.equal(D.stripTimeWords(text), want, text);
  }
});

test('the pick card sends the chosen people, the task without time words and the time', async () => {
  const p = await chatPage({ answers: { 'POST /api/chat/send': { action_type: 'DISPATCH_PICK', message: '派给谁?', data: {
    task: '明天上午10点交方案', time_iso: '2026-01-06T10:00', chat_msg_id: 31, priority: 1, remind_before: 15,
    teams: [{ team_id: 1, team_name: '设计', members: [{ user_id: 8, nickname: '小王' }, { user_id: 9, name: 'Lily' }] }] } },
  'POST /api/chat/dispatch-confirm': { count: 1 } } });
  p.app.composer.fill('让设计交方案');
  await p.app.send();
  await p.flush(10);
  const card = p.doc.querySelector('.dispatch-card.pick');
  assert.equal(card.querySelector('.dispatch-who').textContent, '点这里选人');
  assert.equal(card.querySelector('.dispatch-task').value, '交方案');
  assert.equal(card.querySelector('.dispatch-when').textContent, '2026-01-06 10:00');
  const confirm = [...card.querySelectorAll('button')].find((b) => b.textContent === '确认派出');
  confirm.click();
  await p.flush(5);
  assert.equal(p.requests.filter((r) => r.path === '/api/chat/dispatch-confirm').length, 0, 'nobody chosen yet');
  card.querySelector('.dispatch-who').click();
  [...card.querySelectorAll('.dispatch-picker .chip')].find((b) => b.textContent === 'Lily').click();
  assert.equal(card.querySelector('.dispatch-who').textContent, 'Lily');
  confirm.click();
  await p.flush(5);
  assert.deepEqual(plain(p.requests.find((r) => r.path === '/api/chat/dispatch-confirm').body), { title: '交方案', description: '交方案',
    start_time: '2026-01-06T10:00', remind_before: 15, priority: 1, assignees: [{ user_id: '9', name: 'Lily', team_id: '1' }], chat_msg_id: 31 });
  assert.match(card.textContent, /✓ 已派给 1 人/);
});

test('delete and topic cards send their protocol messages; cancelling ends them locally', async () => {
  const p = await chatPage({ answers: { 'POST /api/chat/send': (req) => {
    if (req.body.message === '删掉周报') return { action_type: 'DELETE', message: '', data: { need_confirm: true, delete_mode: 'single', items: [{ id: 3, title: '周报' }] } };
    if (req.body.message === '整理') return { message: '要建这些吗?', data: { topic_card: { candidates: ['写周报', '约客户'], default_mode: 'merged' } } };
    return { message: '好的,已处理' };
  } } });
  p.app.composer.fill('删掉周报');
  await p.app.send();
  await p.flush(10);
  assert.equal(p.texts().at(-2), '⚠️ 删除前请确认');
  const del = p.doc.querySelector('.delete-card');
  [...del.querySelectorAll('button')].find((b) => b.textContent === '删除').click();
  await p.flush(10);
  const msg = p.sent().at(-1).message;
  assert.ok(msg.startsWith('DELETE_CONFIRM:'));
  assert.deepEqual(plain(JSON.parse(msg.slice('DELETE_CONFIRM:'.length)).items), [{ id: 3, title: '周报' }]);
  assert.match(del.textContent, /✓ 好的,已处理/);

  p.app.composer.fill('整理');
  await p.app.send();
  await p.flush(10);
  const topic = p.doc.querySelector('.topic-card');
  const tomorrow = [...topic.querySelectorAll('.topic-presets .chip')].find((b) => b.textContent === '明早 9 点');
  tomorrow.click();
  await p.flush(10);
  const sent = JSON.parse(p.sent().at(-1).message.slice('CLARIFY_REPLY:'.length));
  assert.equal(sent.kind, 'topic_create');
  assert.equal(sent.mode, 'merged');
  assert.deepEqual(plain(sent.picks.map((x) => x.title)), ['写周报、约客户']);
  assert.match(sent.picks[0].start_time, /^\d{4}-\d{2}-\d{2}T09:00:00$/);
});

test('the anniversary card is drawn by the shared templates, switches style, goes back on a failed PUT, and undoes', async () => {
  let fail = false;
  const p = await chatPage({ answers: {
    'POST /api/chat/send': { action_type: 'ANNIV_CREATE', data: { anniv_id: 12, title: '<b>结婚</b>纪念日', days_left: 30, template: 'ring',
      target_date: '2026-02-04', recurrence: 'yearly' } },
    'PUT /api/anniversaries/12': (req) => (fail ? [500, { detail: 'x' }]
      : req.body.is_lunar === 1 ? { days_left: 41, next_occurrence: '2026-02-15', lunar_date: '农历腊月廿八' } : { ok: true }),
    'DELETE /api/anniversaries/12': { ok: true },
  } });
  p.app.composer.fill('加个纪念日');
  await p.app.send();
  await p.flush(10);
  const card = p.doc.querySelector('.anniv-card');
  const preview = card.querySelector('.anniv-preview');
  const drawn = () => preview.querySelector('.ac');
  assert.equal(preview.dataset.template, 'ring');
  assert.ok(drawn().classList.contains('ac-ring'));
  // Blue when no colour is given; the service's day count; the title stays text.
  assert.equal(drawn().getAttribute('style'), '--c1:#2563eb;--c2:#1d4ed8');
  assert.equal(drawn().querySelector('.ac-num').textContent, '30');
  assert.equal(drawn().querySelector('.ac-caption').textContent, '<b>结婚</b>纪念日 · 每年 · 2026-02-04');
  assert.equal(preview.querySelector('b'), null);
  assert.deepEqual([...card.querySelectorAll('.anniv-dots .dot')].map((d) => d.classList.contains('on')),
    [false, false, true, false, false, false, false, false, false, false, false, false]);
  const btn = (text) => [...card.querySelectorAll('button')].find((b) => b.textContent === text);
  btn('换样式').click();
  await p.flush(5);
  assert.equal(preview.dataset.template, 'polaroid');
  assert.ok(drawn().classList.contains('ac-polaroid'));
  assert.deepEqual(plain(p.requests.filter((r) => r.method === 'PUT').map((r) => r.body)), [{ template: 'polaroid' }]);
  fail = true;
  btn('换样式').click();
  await p.flush(5);
  assert.equal(preview.dataset.template, 'polaroid');
  assert.ok(drawn().classList.contains('ac-polaroid'));
  fail = false;
  btn('农历').click();
  await p.flush(5);
  assert.deepEqual(plain(p.requests.filter((r) => r.method === 'PUT').at(-1).body), { is_lunar: 1 });
  assert.equal(drawn().querySelector('.ac-num').textContent, '41');
  assert.equal(drawn().querySelector('.ac-meta').textContent, '每年 · 农历腊月廿八');
  btn('撤销').click();
  await p.flush(5);
  assert.match(card.textContent, /已撤销/);
});

test('anniversary views: lunar in both languages, once, a passed date, colours and unknown templates', async () => {
  const p = await chatPage();
  const view = (d) => plain(p.win.ChatCards.annivView(d));
  const lunar = { title: 'A', is_lunar: 1, lunar_date: '农历七月廿五', next_occurrence: '2026-09-06', target_date: '2026-07-25', recurrence: 'yearly', days_left: 5 };
  assert.equal(view(lunar).meta, '每年 · 农历七月廿五');
  p.win.I18n.sync('en-US');
  assert.equal(view(lunar).meta, 'Every year · Lunar · 2026-09-06');
  p.win.I18n.sync('zh-CN');
  const once = view({ title: 'B', target_date: '2025-12-01', recurrence: 'none', days_left: -35, color: 'pink' });
  assert.deepEqual([once.meta, once.days, once.c1], ['一次性 · 2025-12-01', -35, '#db2777']);
  assert.equal(view({ title: 'C', color: 'nope' }).days, null);
  assert.equal(view({ title: 'C', color: 'nope' }).c1, '#2563eb');
  const p2 = await chatPage({ answers: { 'POST /api/chat/send': { action_type: 'ANNIV_CREATE', data: { anniv_id: 3, title: 'D', days_left: -35,
    template: 'nope', target_date: '2025-12-01', recurrence: 'none' } } } });
  p2.app.composer.fill('x');
  await p2.app.send();
  await p2.flush(10);
  const pass = p2.doc.querySelector('.anniv-preview .ac');
  assert.ok(pass.classList.contains('ac-pass'));
  assert.deepEqual([pass.querySelector('.ac-num').textContent, pass.querySelector('.ac-unit').textContent], ['35', '天前']);
});

test('a time card: its custom time from the wheel picker is sent with the prefix, and a new choice card supersedes it', async () => {
  const p = await chatPage({ answers: { 'POST /api/chat/send': (req) => (req.body.message === '约个时间'
    ? { message: '几点?', data: { choice_card: { schema: 'choice_card.v1', type: 'time_select', options: [{ label: '9:00', message: '9点' }],
      custom_input: { enabled: true } } } }
    : { message: '再选一个', data: { choice_card: { schema: 'choice_card.v1', type: 'confirm', options: [{ label: '好', message: '好' }] } } }) } });
  p.app.composer.fill('约个时间');
  await p.app.send();
  await p.flush(10);
  const card = p.doc.querySelector('.choice-card');
  p.win.WheelTimePicker.open = (o) => o.onConfirm('14:30');
  card.querySelector('.time-field').click();
  [...card.querySelectorAll('button')].find((b) => b.textContent === '确定').click();
  await p.flush(10);
  assert.equal(p.sent().at(-1).message, 'TIME_SELECT:{"time":"14:30"}');
  assert.equal(card.dataset.cardStatus, 'superseded');
  assert.equal(p.doc.querySelectorAll('.choice-card').length, 2);
});

test('a date range, batch times and a topic\'s own time are chosen with the wheel pickers', async () => {
  const cards = {
    范围: { choice_card: { schema: 'choice_card.v1', type: 'date_range_select', options: [], custom_input: { enabled: true } } },
    改时间: { choice_card: { schema: 'choice_card.v1', type: 'multi_time_select', schema_id: 'x', submit: { label: '提交', action_id: 'go' },
      items: [{ item_id: 'a', title: '晨跑', default: '07:00' }, { item_id: 'b', title: '读书' }] } },
    整理: { topic_card: { candidates: ['写周报'] } },
  };
  const p = await chatPage({ answers: { 'POST /api/chat/send': (req) => ({ message: '选吧', data: cards[req.body.message] || {} }) } });
  const wheels = [];
  const answer = (queue) => (o) => { wheels.push(o.anchor.className); o.onConfirm(queue.shift()); };
  const ask = async (text) => {
    p.app.composer.fill(text);
    await p.app.send();
    await p.flush(10);
    return [...p.doc.querySelectorAll('.chat-card, .choice-card, .topic-card')].at(-1);
  };
  const press = (card, text) => [...card.querySelectorAll('button')].find((b) => b.textContent === text).click();

  let card = await ask('范围');
  const [from, to] = card.querySelectorAll('.date-field');
  p.win.WheelDatePicker.open = answer(['2026-03-09', '2026-03-02', '2026-03-20']);
  from.click();
  to.click();
  press(card, '确定');
  assert.equal(p.sent().at(-1).message, '范围', 'a start after the end is refused');
  to.click();
  press(card, '确定');
  await p.flush(10);
  assert.equal(p.sent().at(-1).message, 'QUERY_RANGE_SELECT:{"date_from":"2026-03-09","date_to":"2026-03-20"}');

  card = await ask('改时间');
  const times = card.querySelectorAll('.batch-field');
  assert.deepEqual([...times].map((b) => b.textContent), ['07:00', '选时间']);
  p.win.WheelTimePicker.open = answer(['21:30']);
  times[1].click();
  press(card, '提交');
  await p.flush(10);
  const batch = JSON.parse(p.sent().at(-1).message.slice('BATCH_TIME_SELECT:'.length));
  assert.deepEqual(plain(batch.selections), [{ item_id: 'a', time: '07:00' }, { item_id: 'b', time: '21:30' }]);

  card = await ask('整理');
  wheels.length = 0;
  p.win.WheelDatePicker.open = answer(['2026-04-01']);
  p.win.WheelTimePicker.open = answer(['08:15']);
  press(card, '我自己挑');
  await p.flush(10);
  assert.equal(wheels.length, 2, 'the date wheel, then the time wheel');
  const topic = JSON.parse(p.sent().at(-1).message.slice('CLARIFY_REPLY:'.length));
  assert.deepEqual(plain(topic.picks), [{ title: '写周报', start_time: '2026-04-01T08:15:00' }]);
});
