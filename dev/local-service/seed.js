'use strict';
// The account `make run` signs in with: a week of to-dos (some overdue, one
// recurring), reminders falling due in the next minutes, habits, anniversaries
// (one lunar), day marks, notes with a table and attachments, a team with
// tasks in every state and an unread notice, bookmarks, devices and the
// quota. Dates are taken from the start time, so the account looks the same
// on any day.
const pad = (n) => String(n).padStart(2, '0');
const ymd = (d) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
const at = (d, hh, mm) => `${ymd(d)}T${pad(hh)}:${pad(mm)}:00`;
const local = (d) => at(d, d.getHours(), d.getMinutes());
const dayFrom = (now, n) => { const d = new Date(now); d.setDate(d.getDate() + n); return d; };
const minutesFrom = (now, n) => new Date(now.getTime() + n * 60000);

function seedAccount(state, now = new Date()) {
  const me = state.users[0];
  const mine = { status: 'pending', created_by_id: me.user_id };
  const today = now;
  const soon = minutesFrom(now, 2);
  const later = minutesFrom(now, 5);
  const todos = [
    { id: 101, title: '晨会 standup', start_time: at(today, 9, 0), end_time: at(today, 9, 30), priority: 2 },
    { id: 102, title: '评审设计稿', start_time: local(soon), end_time: local(minutesFrom(now, 32)), priority: 3,
      description: '和设计组过一遍新版首页' },
    { id: 103, title: '给妈妈打电话', start_time: local(later) },
    { id: 104, title: '写周报', start_time: at(today, 17, 30), priority: 1, importance: 1, urgency: 1 },
    { id: 105, title: '跑步 5 公里', start_time: at(today, 7, 0), recurrence: 'daily', status: 'completed' },
    { id: 106, title: '交水电费', start_time: at(dayFrom(now, -2), 10, 0), is_overdue: true, importance: 1, urgency: 1 },
    { id: 107, title: '回复客户邮件', start_time: at(dayFrom(now, -1), 15, 0), is_overdue: true },
    { id: 108, title: '牙医复诊', start_time: at(dayFrom(now, 1), 14, 0), end_time: at(dayFrom(now, 1), 15, 0) },
    { id: 109, title: '季度计划会', start_time: at(dayFrom(now, 2), 10, 0), end_time: at(dayFrom(now, 2), 11, 30) },
    { id: 110, title: '买周末的菜', start_time: at(dayFrom(now, 4), 11, 0) },
    { id: 111, title: '整理书架' },
  ];
  state.todos.push(...todos.map((t) => Object.assign({}, mine, t)));
  state.nextTodoId = 1000;

  // One reminder waits to be replayed at sign-in; the next comes over the socket.
  const reminder = (id, todo, when) => ({ id, event: 'reminder_triggered', created_at: new Date().toISOString(),
    data: { reminder: { id: 500 + id, remind_time: local(when) }, todo: { id: todo.id, title: todo.title, start_time: todo.start_time } } });
  state.pending.push(reminder(1, todos[1], soon));
  state.nextPendingId = 10;
  state.laterReminders = [reminder(2, todos[2], later)];

  // Today's state of a habit is read from its log of the day (habit-days.js).
  state.habits.push(
    { id: 501, title: '喝八杯水', icon: '💧', period_kind: 'daily', checkin_mode: 'accumulate', target_count: 8, target_unit: '杯',
      reminders: ['09:00', '15:00'], current_streak: 6, total_count: 40 },
    { id: 502, title: '睡前读书', icon: '📖', period_kind: 'daily', checkin_mode: 'once', target_count: 1, execution_time: '21:30',
      current_streak: 12, total_count: 30 },
    { id: 503, title: '健身', icon: '🏋️', period_kind: 'byday', recurrence_rule: 'FREQ=WEEKLY;BYDAY=MO,WE,FR', checkin_mode: 'once',
      target_count: 1, current_streak: 3, total_count: 20 });
  state.habitLogs.push({ id: 1, habit_id: 503, occurred_on: ymd(today), count_value: 1, checked_at: minutesFrom(now, -60).toISOString() },
    { id: 2, habit_id: 501, occurred_on: ymd(today), count_value: 3, checked_at: minutesFrom(now, -30).toISOString() });
  state.nextHabitLogId = 10;

  const daysTo = (d) => Math.round((new Date(ymd(d)) - new Date(ymd(now))) / 86400000);
  const anniv = (id, title, d, extra) => Object.assign({ id, title, target_date: ymd(d), next_occurrence: ymd(d), days_left: daysTo(d),
    recurrence: 'yearly', is_lunar: 0, lunar_date: '', template: 'pass', color: '', icon: '🎉', note: '', pinned: 1 }, extra);
  state.anniversaries.push(
    anniv(51, '结婚纪念日', dayFrom(now, 3), { icon: '💍', template: 'ring' }),
    anniv(52, '奶奶生日', dayFrom(now, 20), { icon: '🎂', is_lunar: 1, lunar_date: '农历八月十五' }),
    anniv(53, '项目上线', dayFrom(now, -10), { icon: '🚀', recurrence: 'none', pinned: 0 }));

  // Day marks on the month widget: today and two days near it.
  for (const [d, color, label] of [[today, 'purple', '发布周'], [dayFrom(now, 1), 'blue', '复诊'], [dayFrom(now, -2), 'yellow', '缴费']]) {
    state.dayMarks[ymd(d)] = { date: ymd(d), color, label };
  }

  state.bookmarks.push(
    { id: 1, url: 'https://example.org/', title: 'Example', pinned: 1, sort_order: 10, group_id: 1 },
    { id: 2, url: 'https://example.com/docs', title: '文档', pinned: 1, sort_order: 20, group_id: 1 });
  state.nextBookmarkId = 10;

  const stamp = new Date().toISOString();
  const note = (id, title, html, attachments) => ({ id, title, content_html: html, tags: '', attachments, size_bytes: html.length,
    is_pinned: 0, is_owner: true, can_share: true, readonly: false, comment_count: 0, created_at: stamp, updated_at: stamp });
  state.notes.set('n1', note('n1', '本周计划',
    '<h1>本周计划</h1><table><tr><th>事项</th><th>负责人</th><th>状态</th></tr><tr><td>设计评审</td><td>Alice</td><td>进行中</td></tr>'
    + '<tr><td>周报</td><td>Alice</td><td>未开始</td></tr></table><p>记得带上上周的数据。</p>',
    [{ id: 'att-901', kind: 'file', file_name: 'agenda.txt', mime: 'text/plain', size_bytes: 12, created_at: stamp, duration_ms: 0 }]));
  state.notes.set('n2', note('n2', '读书笔记', '<p>第一章:习惯的力量</p><ul><li>提示</li><li>惯常行为</li><li>奖励</li></ul>', []));
  state.attachments.set('att-901', { bytes: Buffer.from('agenda items'), type: 'text/plain', fields: {} });

  state.devices.push({ id: 1, device_name: 'Linux', platform: 'linux', is_current: true, last_seen_at: stamp },
    { id: 2, device_name: 'Phone', platform: 'ios', last_seen_at: new Date(now.getTime() - 7200000).toISOString() });

  const member = (user_id, nickname, role) => ({ user_id, nickname, username: nickname.toLowerCase(), role });
  const task = (id, title, status, extra) => Object.assign({ id, team_id: 201, title, status, start_time: at(today, 16, 0), created_by_id: me.user_id,
    assignee_id: me.user_id, is_overdue: false }, extra);
  state.teamModel.teams.set(201, { id: 201, name: '产品组', code: '10000001',
    members: [member(me.user_id, me.nickname, 'owner'), member(2, 'Bob', 'member'), member(3, 'Lily', 'member')],
    tasks: [task(301, '准备发布说明', 'pending'), task(302, '修复登录问题', 'in_progress', { assignee_id: 2 }),
      task(303, '更新帮助文档', 'completed', { assignee_id: 3 }),
      task(304, '联系供应商', 'pending', { start_time: at(dayFrom(now, -1), 10, 0), is_overdue: true })],
    unread: [] });
  state.teamModel.notifications.push({ id: 401, team_id: 201, title: '产品组', content: 'Bob 完成了「修复登录问题」的初稿', is_read: false,
    created_at: stamp });
}

module.exports = { seedAccount };
