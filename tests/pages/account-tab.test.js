'use strict';
// The day widget's account tab: its formats and rules, and the tab filled from a fake service.
const test = require('node:test');
const assert = require('node:assert/strict');
const { startedPage, flush } = require('./day-fixture');

const plain = (v) => JSON.parse(JSON.stringify(v));

test('account formats: phone mask, names, milestones, badges, quotas, sizes, the deletion banner', async () => {
  const page = await startedPage();
  const A = page.win.AccountRules;
  const t = page.win.I18n.t.bind(page.win.I18n);
  assert.deepEqual(plain(A.profileNames({ phone: '13812345678' }, t)), { name: '138****5678', handle: '138****5678' });
  assert.deepEqual(plain(A.profileNames({ username: 'alice', phone: '13812345678' }, t)), { name: 'alice', handle: '@alice' });
  assert.deepEqual(plain(A.profileNames({}, t)), { name: '账号', handle: '' });
  for (const [p, want] of [['12812345678', '12812345678'], ['1381234567', '1381234567'], ['+8613812345678', '+8613812345678']]) assert.equal(A.maskPhone(p), want);
  assert.equal(A.footName({ email: 'bob@example.com' }, t), 'bob');
  assert.equal(A.initialOf('alice'), 'A');
  assert.equal(A.initialOf(''), '?');

  for (const [v, want] of [[0, { target: 50, missing: 50, percent: 0 }], [49, { target: 50, missing: 1, percent: 98 }],
    [50, { target: 100, missing: 50, percent: 50 }], [null, { target: 50, missing: 50, percent: 0 }]]) assert.deepEqual(plain(A.milestone(v)), want, String(v));

  const b = A.badges({ companion_days: 30, todos_done: 9, current_streak: 7 });
  assert.deepEqual(plain(b.filter((x) => x.lit).map((x) => x.icon)), ['✨', '🌙', '🔥']);
  assert.equal(b.find((x) => x.key === 'me.badge.first_edge').progress, '9/10');

  assert.deepEqual([0, 1023, 1024, 1536, 1048576, 1572864, 1073741824, 1610612736].map(A.formatSize),
    ['0B', '1023B', '1KB', '1.5KB', '1MB', '1.5MB', '1.0GB', '1.5GB']);
  const q = A.quotas({ devices: { used: 3, max: -1 }, notes: { used_bytes: 943718400, total_bytes: 1073741824 }, ai_today: { used: 4, limit: 0 } });
  assert.deepEqual(plain(q), {
    devices: { text: '3 · ∞', percent: 0, danger: false },
    notes: { text: '900MB/1.0GB', percent: 87.890625, danger: false },
    ai: { text: '4', percent: 0, danger: false },
  });
  assert.equal(A.quotas({ devices: { used: 3, max: 3 } }).devices.danger, true);
  assert.equal(A.quotas({ ai_today: { used: 2, limit: -1 } }).ai.text, '2 · ∞');

  const now = Date.UTC(2026, 0, 1);
  assert.equal(A.bannerText(new Date(now + 30 * 60000).toISOString(), now, t), '1 小时后销毁,期间不发提醒');
  assert.equal(A.bannerText(new Date(now + (2 * 24 + 5) * 3600000 + 60000).toISOString(), now, t), '2 天 5 小时后销毁,期间不发提醒');
  assert.equal(A.bannerText(new Date(now - 1000).toISOString(), now, t), null);
  assert.equal(A.bannerText(null, now, t), null);
});

test('the habit badge counts what is due today and not done; the habit line names the best streak', async () => {
  const page = await startedPage();
  const A = page.win.AccountRules;
  const t = page.win.I18n.t.bind(page.win.I18n);
  const wed = new Date(2026, 11, 16);
  const habits = [
    { today_done: false, period_kind: 'daily' },
    { today_done: true, period_kind: 'daily' },
    { today_done: false, period_kind: 'byday', recurrence_rule: 'FREQ=WEEKLY;BYDAY=MO,WE' },
    { today_done: false, period_kind: 'byday', recurrence_rule: 'FREQ=WEEKLY;BYDAY=TU' },
    { today_done: false, period_kind: 'byday', recurrence_rule: 'FREQ=WEEKLY' },
  ];
  assert.equal(A.habitBadge(habits, wed), 2);
  assert.deepEqual(plain(A.habitLine([], t)), { text: '还没有打卡记录', button: true });
  assert.deepEqual(plain(A.habitLine([{ current_streak: 0 }], t)), { text: '今天打卡就能开启连续记录', button: true });
  assert.deepEqual(plain(A.habitLine([{ current_streak: 3 }, { current_streak: 9 }], t)), { text: '🔥 连续 9 天', button: false });
});

const DASH = {
  week: { range_start: '12/14', range_end: '12/20', todos_done: 6, habit_days: 3, notes_created: 2, daily_todos: [1, 2, 3, 0, 0, 0, 0], habit_marks: [1, 0, 1, 1, 0, 0, 0] },
  lifetime: { companion_days: 49, todos_done: 120, current_streak: 2 },
  quota: { devices: { used: 1, max: 3 }, notes: { used_bytes: 1024, total_bytes: 1073741824 }, ai_today: { used: 2, limit: 20 } },
};

test('filling the tab: profile from the refreshed user, week view, quotas, habit line, version with the update dot; rows open their windows', async () => {
  const page = await startedPage({
    user: false,
    storage: { user_info: JSON.stringify({ user_id: 1 }), updater_available_info_v1: JSON.stringify({ version: '9.0.0', detected_at: 1 }) },
    results: { get_app_version: ['1.2.0'] },
    routes: {
      'POST /api/auth/refresh': () => [200, { user_id: 1, username: 'alice', nickname: '小艾', phone: '13812345678', avatar_url: '' }],
      'GET /api/me/dashboard': () => [200, DASH],
      'GET /api/habits': () => [200, [{ today_done: false, period_kind: 'daily', current_streak: 4 }]],
    },
  });
  const { D, doc } = page;
  page.win.HTMLCanvasElement.prototype.getContext = () => null;
  D.switchTab('me');
  await flush(30);
  assert.equal(doc.getElementById('meName').textContent, '小艾');
  assert.equal(doc.getElementById('meHandle').textContent, '@alice');
  assert.equal(doc.getElementById('meCompanion').textContent, '已陪伴 49 天');
  assert.equal(JSON.parse(page.win.localStorage.getItem('user_info')).deactivate_finalize_at, null);
  assert.equal(doc.querySelector('.me-chart-head').textContent, '共 6 条');
  assert.deepEqual([...doc.querySelectorAll('.me-quota-text')].map((n) => n.textContent), ['1 / 3', '1KB/1.0GB', '2 / 20']);
  assert.equal(doc.querySelector('.me-dots-text').textContent, '3/7 天');
  assert.equal(doc.querySelector('.me-habit-text').textContent, '🔥 连续 4 天');
  assert.equal(doc.getElementById('meHabitBadge').textContent, '1');
  assert.equal(doc.getElementById('meVersion').textContent, 'v1.2.0');
  assert.equal(doc.getElementById('meUpdateDot').hidden, false);
  assert.equal(doc.getElementById('meUpdateDot').title, '发现新版本 v9.0.0');
  assert.equal(doc.getElementById('footAccount').title, '小艾 — 点击修改密码');
  page.win.I18n.set('en-US');
  assert.equal(doc.getElementById('footAccount').title, '小艾 — click to change the password', 'the tooltip follows the language');
  page.win.I18n.set('zh-CN');

  doc.querySelector('.me-switch').click();
  assert.equal(doc.querySelector('.me-badge-count').textContent, '已点亮 4 / 8');
  assert.deepEqual([...doc.querySelectorAll('.me-milestone .me-quota-head span:first-child')].map((n) => n.textContent),
    ['累计完成 距「150」还差 30', '陪伴天数 距「50」还差 1']);

  for (const action of ['change-password', 'open-about', 'cfg:chime', 'anniversary']) doc.querySelector(`[data-me-action="${action}"]`)?.click();
  page.win.AccountTab.handleMeAction('cfg:chime');
  await flush(10);
  assert.deepEqual(plain(page.calls(['open_settings_window', 'open_about_window', 'open_anniversary_window']).map((c) => [c.cmd, c.args])), [
    ['open_settings_window', { section: 'security', theme: 'dark' }],
    ['open_about_window', { theme: 'dark' }],
    ['open_anniversary_window', null],
    ['open_settings_window', { section: 'chime', theme: 'dark' }],
  ]);
  assert.ok(doc.querySelector('[data-me-action="open-about"]').classList.contains('pressed'));
});

test('a pending deletion shows the banner; cancelling clears it; a failed dashboard keeps the old numbers', async () => {
  const finalize = new Date(Date.now() + 3 * 3600000 + 60000).toISOString();
  let dashOk = true;
  const page = await startedPage({
    storage: { user_info: JSON.stringify({ user_id: 1, username: 'alice', deactivate_finalize_at: finalize }) },
    routes: {
      'POST /api/auth/me/deactivate/cancel': () => [200, { ok: true }],
      'GET /api/me/dashboard': () => (dashOk ? [200, DASH] : [500, {}]),
    },
  });
  const { D, doc, win } = page;
  win.ZDialog = { confirm: async (o) => { page.asked = o; return true; } };
  win.HTMLCanvasElement.prototype.getContext = () => null;
  D.switchTab('me');
  await flush(30);
  assert.equal(doc.querySelector('.me-banner-text').textContent, '3 小时后销毁,期间不发提醒');
  doc.querySelector('.me-banner-cancel').click();
  await flush(20);
  assert.deepEqual([page.asked.title, page.asked.confirmText, page.asked.cancelText], ['撤销账户注销', '确认撤销', '不撤销']);
  assert.equal(doc.getElementById('meBanner').hidden, true);
  assert.equal(JSON.parse(win.localStorage.getItem('user_info')).deactivate_finalize_at, null);
  assert.deepEqual(page.toasts.at(-1), ['success', '已撤销注销']);

  dashOk = false;
  D.switchTab('day');
  D.switchTab('me');
  await flush(30);
  assert.equal(doc.querySelector('.me-chart-head').textContent, '共 6 条');
});

test('a refresh that hands out a new token keeps the session: the token is taken and callers share one request', async () => {
  let n = 0;
  const page = await startedPage({ user: false, routes: { 'POST /api/auth/refresh': () => [200, { token: `tok-${++n}`, user_id: 1, username: 'alice' }] } });
  const AT = page.win.AccountTab;
  await flush(20);
  page.win.localStorage.removeItem('user_info');
  const before = page.svc.requests.filter((r) => r.path === '/api/auth/refresh').length;
  const [a, b] = await Promise.all([AT.refreshFooter(), AT.ensureUserInfo(true)]);
  void a; void b;
  assert.equal(page.svc.requests.filter((r) => r.path === '/api/auth/refresh').length, before + 1);
  assert.equal(page.win.API.token, `tok-${n}`);
  assert.equal(page.win.localStorage.getItem('token'), `tok-${n}`);
});
