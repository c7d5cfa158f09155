'use strict';
// Routing the service's answers, the trim, feedback, the remaining-calls tag and v2 components.
const test = require('node:test');
const assert = require('node:assert/strict');
const { chatPage } = require('./assistant-fixture');
const { createBus } = require('./helpers');

const plain = (v) => JSON.parse(JSON.stringify(v));

test('one routing row per answer shape, first match wins', async () => {
  const p = await chatPage();
  const R = p.win.ChatRouting;
  const v1 = { schema: 'choice_card.v1', type: 'confirm', options: [{ label: 'OK', message: 'ok' }, 3] };
  const rows = [
    [{ action_type: 'REJECTED', data: { reason: 'quota_exceeded', topic_card: {} } }, 'quota'],
    [{ data: { topic_card: { candidates: ['a'] }, task_list_card: {} } }, 'topic'],
    [{ message: 'm', data: { task_list_card: { items: [] }, choice_card: v1 } }, 'task_list'],
    [{ data: { choice_card: v1, reply_options: [{ label: 'x' }] } }, 'choice'],
    [{ data: { choice_card: { schema: 'other' }, reply_options: [{ label: 'x' }] } }, 'reply_options'],
    [{ action_type: 'DELETE', data: { need_confirm: true, clarify: {} } }, 'delete'],
    [{ action_type: 'DELETE', data: {} }, 'message'],
    [{ action_type: 'DISPATCH_PREVIEW', data: { clarify: {} } }, 'dispatch_preview'],
    [{ action_type: 'DISPATCH_PICK' }, 'dispatch_pick'],
    [{ action_type: 'DISPATCH_CLARIFY' }, 'dispatch_clarify'],
    [{ action_type: 'DISPATCH_ERROR' }, 'dispatch_error'],
    [{ data: { clarify: { candidates: [] } } }, 'clarify'],
    [{ action_type: 'ANNIV_CREATE', data: { anniv_id: 4 } }, 'anniversary'],
    [{ action_type: 'ANNIV_CREATE', data: {} }, 'message'],
    [{ data: { kind: 'past_time_confirm' } }, 'past_time'],
    [{ data: { past_items: [{ title: 't' }] } }, 'past_time'],
    [{ data: { past_items: [] } }, 'message'],
    [null, 'message'],
  ];
  for (const [answer, kind] of rows) assert.equal(R.route(answer).kind, kind, JSON.stringify(answer));
  assert.deepEqual(plain(R.route({ data: { choice_card: v1 } }).answer.data.choice_card.options), [{ label: 'OK', message: 'ok' }]);
  // A team result needs its four texts; only successful actions of the list refresh the team windows.
  assert.equal(R.teamActionResult({ action: 'create', outcome: 'succeeded', resource_type: 'team' }), null);
  const good = R.teamActionResult({ action: 'create', outcome: 'succeeded', resource_type: 'team', resource_state: 'active',
    affected_count: -1, team_id: '5', facts: [] });
  assert.deepEqual(plain(good), { action: 'create', outcome: 'succeeded', resource_type: 'team', resource_state: 'active', team_id: '5' });
  assert.equal(R.refreshesTeams(good), true);
  assert.equal(R.refreshesTeams(Object.assign({}, good, { outcome: 'failed' })), false);
  assert.equal(R.refreshesTeams(Object.assign({}, good, { action: 'rename' })), false);
});

test('an answer with a list card and a message shows the list card only; a team result is emitted', async () => {
  const bus = createBus();
  const answer = { session_id: 's1', message: '这些是你的待办', data: {
    task_list_card: { kind: 'todos', items: [{ title: '买菜', start_time: '2026-01-05T09:30:00' }], total: 1 },
    team_action_result: { action: 'complete_task', outcome: 'idempotent', resource_type: 'task', resource_state: 'done' } } };
  const p = await chatPage({ bus, answers: { 'POST /api/chat/send': answer } });
  p.app.composer.fill('今天还有什么没完成？');
  await p.app.send();
  await p.flush(10);
  const last = p.rows().at(-1);
  assert.ok(last.querySelector('.list-card'));
  assert.equal(p.doc.querySelectorAll('.msg.bot .bubble').length, 0);
  assert.match(last.textContent, /买菜/);
  assert.deepEqual(plain(bus.emitted.filter((e) => e.name === 'team-action-refresh').map((e) => e.payload.action)), ['complete_task']);
});

test('the 121st element removes the oldest and shows the trim notice once', async () => {
  const p = await chatPage();
  for (let i = 0; i < 120; i++) p.app.botBubble('m' + i, false);
  await p.flush(3);
  assert.equal(p.$('messages').children.length, 121);
  p.app.botBubble('m120', false);
  await p.flush(3);
  const texts = p.texts();
  assert.equal(texts[0], '为节省内存，较早的消息已清理');
  assert.equal(texts[1], 'm1');
  assert.equal(p.$('messages').children.length, 122);
  for (let i = 0; i < 5; i++) p.app.botBubble('more' + i, false);
  await p.flush(3);
  assert.equal(p.doc.querySelectorAll('.trim-notice').length, 1);
  assert.equal(p.$('welcome').parentNode, p.$('messages'));
});

test('the feedback payload names the nearest earlier user text, or none', async () => {
  const p = await chatPage({ answers: { 'POST /api/chat/feedback': { success: true },
    'POST /api/chat/send': { session_id: 's2', action_type: 'CHAT', message: '答', data: { assistant_message_id: 77, x: 1 } } } });
  const lonely = p.app.botBubble('你好', { actionType: undefined, data: {} });
  lonely.querySelector('.msg-feedback').click();
  await p.flush(5);
  p.app.composer.fill('问');
  await p.app.send();
  await p.flush(10);
  p.rows().at(-1).querySelector('.msg-feedback').click();
  await p.flush(5);
  const sent = p.requests.filter((r) => r.path === '/api/chat/feedback').map((r) => r.body);
  assert.deepEqual(plain(sent), [
    { chat_msg_id: null, session_id: null, user_input: '', ai_response: '你好', tools_called: null, side_effects: null,
      user_note: null, client: 'norlet-desktop' },
    { chat_msg_id: 77, session_id: 's2', user_input: '问', ai_response: '答', tools_called: ['CHAT'],
      side_effects: { assistant_message_id: 77, x: 1 }, user_note: null, client: 'norlet-desktop' },
  ]);
  assert.equal(p.rows().at(-1).querySelector('.msg-feedback').textContent, '✓ 收到');
});

test('remaining-calls tag thresholds', async () => {
  const p = await chatPage();
  const tag = (u) => plain(p.win.ChatUtil.usageTag(u));
  const cases = [
    [{ is_unlimited: true, today_limit_calls: 5 }, { hidden: true }],
    [{ today_limit_calls: 20, today_remaining_calls: 6 }, { count: 6, look: 'normal' }],
    [{ today_limit_calls: 20, today_remaining_calls: 5 }, { count: 5, look: 'warning' }],
    [{ today_limit_calls: 3, today_remaining_calls: 1 }, { count: 1, look: 'warning' }],
    [{ today_limit_calls: 3, today_remaining_calls: 2 }, { count: 2, look: 'normal' }],
    [{ today_limit_calls: 20, today_remaining_calls: 0 }, { count: 0, look: 'exhausted' }],
    [{ today_limit_calls: 0, today_remaining_calls: 4 }, { count: 0, look: 'exhausted' }],
  ];
  for (const [u, want] of cases) {
    const got = tag(u);
    for (const k of Object.keys(want)) assert.equal(got[k], want[k], `${JSON.stringify(u)} ${k}`);
  }
  const rich = tag({ today_limit_calls: 10, today_remaining_calls: 8, today_streak_bonus: 2, today_bonus_calls: 3,
    today_base_limit_calls: 5, in_gift_period: true, gift_days_left: 4, smart_save_active: true });
  assert.equal(rich.bonus, 2);
  assert.deepEqual(rich.tips.map((x) => x[0]), ['chat.quota.tip.remaining', 'chat.quota.tip.gift_days', 'chat.quota.tip.streak',
    'chat.quota.tip.invite', 'chat.quota.tip.base', 'chat.quota.tip.smart_save']);
  assert.equal(p.$('quota-tip').textContent, '剩 12 次');
  // A failed call hides the tag.
  p.answers['GET /api/me/ai-usage'] = [500, { detail: 'x' }];
  await p.app.refreshUsage();
  assert.equal(p.$('quota-tip').hidden, true);
});

test('v2 components reach the send call; unknown components show the recovery text', async () => {
  const p = await chatPage({ answers: { 'POST /api/chat/send': { message: '选一个', data: { choice_card: {
    schema: 'choice_card.v2', recovery_message: '请直接告诉我时间', components: [{ component_id: 'mystery' }, { component_id: 'notice' }] } } } } });
  p.app.composer.fill('安排');
  await p.app.send();
  await p.flush(10);
  assert.deepEqual(plain(p.sent()[0].interaction_card_capabilities.components), plain(p.win.ZInteractionCardV2.COMPONENTS));
  assert.equal(p.sent()[0].interaction_card_capabilities.components.length, 18);
  assert.match(p.rows().at(-1).textContent, /请直接告诉我时间/);
  const plan = p.win.ZInteractionCardV2.plan({ components: [
    { component_id: 'time_picker', props: { options: [{ label: '9点', message: '9点' }] } },
    { component_id: 'x', props: { presentation: { schema: 'choice_card.v1', type: 'confirm', options: [] } } },
    { component_id: 'submit_actions' }] });
  assert.deepEqual(plain(plan.parts.map((x) => x.renderer)), ['time', 'confirm']);
});

test('option labels follow the safe-label rule; a consumed card hints once per 1.2 s', async () => {
  const p = await chatPage({ answers: { 'POST /api/chat/send': (req) => (req.body.message === '去'
    ? { message: '好', data: { reply_options: [{ label: '明天', message: '明天' }, { label: 'TIME_SELECT:{}' }, { label: 'chat.foo.bar' }, { label: ' ' }] } }
    : { message: '已安排' }) } });
  p.app.composer.fill('去');
  await p.app.send();
  await p.flush(10);
  const chips = [...p.rows().at(-1).querySelectorAll('.chip')];
  assert.deepEqual(chips.map((c) => [c.textContent, c.disabled]), [['明天', false], ['选项不可用', true], ['选项不可用', true], ['选项不可用', true]]);
  chips[0].click();
  await p.flush(10);
  const card = p.doc.querySelector('.reply-chips');
  assert.equal(card.dataset.cardStatus, 'consumed');
  const before = p.texts().length;
  chips[0].click();
  p.clock.tick(500);
  chips[0].click();
  assert.equal(p.texts().length, before + 1);
  assert.equal(p.texts().at(-1), '这个操作已经完成，无需重复提交');
  p.clock.tick(800);
  chips[0].click();
  assert.equal(p.texts().length, before + 2);
});

test('welcome texts: the cached payload first, the service one replaces and is cached; an obsolete answer is dropped', async () => {
  let release;
  const p = await chatPage({
    storage: { 'ai_welcome_v1_zh-CN': JSON.stringify({ subtitle: '缓存的副标题', suggestions: [] }) },
    answers: { 'GET /api/ai/welcome-suggestions': () => new Promise((r) => { release = r; }) },
  });
  const tips = () => [...p.doc.querySelectorAll('.welcome-tip')].map((b) => b.textContent);
  assert.equal(p.$('welcomeSubtitle').textContent, '缓存的副标题');
  assert.deepEqual(tips(), ['安排例会', '今天还剩什么', '改第一条', '派任务']);
  const first = release;
  const second = p.app._refreshWelcomeSuggestions();
  await p.flush(3);
  first({ subtitle: '旧的', suggestions: ['旧'] });
  await p.flush(3);
  assert.equal(p.$('welcomeSubtitle').textContent, '缓存的副标题');
  release({ subtitle: '', suggestion_label: '换个说法', suggestions: ['明天提醒我交房租'] });
  await second;
  await p.flush(3);
  assert.equal(p.$('welcomeSubtitle').textContent, '安排日程、查待办、派任务,一句话就行。');
  assert.equal(p.$('welcomeLabel').textContent, '换个说法');
  assert.deepEqual(tips(), ['明天提醒我交房租']);
  assert.equal(JSON.parse(p.win.localStorage.getItem('ai_welcome_v1_zh-CN')).suggestion_label, '换个说法');
  p.doc.querySelector('.welcome-tip').click();
  assert.equal(p.app.composer.text(), '明天提醒我交房租');
  assert.equal(p.sent().length, 0);
});

test('the scene catalogue: a row fills the composer; a wrong schema shows the unavailable text', async () => {
  const p = await chatPage({ answers: { 'GET /api/chat/capabilities': { schema_version: 'ai_capability_catalog.v1', categories: [
    { title: '待办', capabilities: [{ title: '看今天', examples: ['今天还有什么没完成？', '别的'] }] }, { title: '团队', capabilities: [] }] } } });
  p.$('catalogChip').click();
  await p.flush(5);
  assert.deepEqual([...p.doc.querySelectorAll('.sheet-tab')].map((b) => b.textContent), ['待办', '团队']);
  p.doc.querySelector('.sheet-row').click();
  assert.equal(p.$('catalogSheet').hidden, true);
  assert.equal(p.app.composer.text(), '今天还有什么没完成？');
  p.answers['GET /api/chat/capabilities'] = { schema_version: 'v0', categories: [] };
  p.$('catalogChip').click();
  await p.flush(5);
  assert.equal(p.doc.querySelector('.sheet-note').textContent, '暂时无法获取能力列表');
});
