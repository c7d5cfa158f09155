'use strict';
// The reminder popup page: the reminder, overdue and anniversary cards, their
// exact service calls, reveal and heights, the queue bar and the sound.
const assert = require('node:assert/strict');
const { test } = require('node:test');
const { popup, reminder, SERVER } = require('./reminder-popup-fixture.js');

const NOW = new Date(2026, 0, 10, 12, 0).getTime();
const calls = (p) => p.requests.map((r) => [r.method, r.url.replace(SERVER, ''), r.body]);

test('reminder card variants: texts and buttons', async () => {
  const cases = [
    ['personal, 30 min ahead', {}, 'zh-CN',
      { title: '交周报', lead: '30 分钟后开始', time: '2026年1月10日 12:30', body: '写完发群里', buttons: ['稍后提醒', '我知道啦'] }],
    ['personal, due now, English', { time: '2026-01-10T12:00:20' }, 'en-US',
      { title: '交周报', lead: 'It is time', time: '2026-01-10 12:00', body: '写完发群里', buttons: ['Remind me later', 'Got it'] }],
    ['assignment with assigner', { isAssignment: true, assignerDisplay: '李雷', time: '2026-01-10 12:05' }, 'zh-CN',
      { title: '交周报', lead: '李雷 派的任务 5 分钟后到期', time: '2026年1月10日 12:05', body: '写完发群里', buttons: ['我知道啦', '我完成了'] }],
    ['assignment without name, unparsable time', { isAssignment: true, time: '明早' }, 'zh-CN',
      { title: '交周报', lead: '派给你的任务到时间了', time: '明早', body: '写完发群里', buttons: ['我知道啦', '我完成了'] }],
    ['no title, no to-do id', { title: '', todoId: '' }, 'zh-CN',
      { title: '提醒', lead: '30 分钟后开始', time: '2026年1月10日 12:30', body: '写完发群里', buttons: ['我知道啦'] }],
    ['overdue notice', { kind: 'overdue', queueKey: 'overdue:t1', reminderId: '', pendingId: 'p1' }, 'zh-CN',
      { title: '交周报', lead: '这条待办已经过了时间', time: '2026年1月10日 12:30', body: '写完发群里', buttons: ['我知道啦'] }],
    ['team invite accepted', { teamEvent: 'team_invite_accepted', eventTime: '2026-01-09 08:00' }, 'zh-CN',
      { title: '交周报', lead: '30 分钟后开始', time: '接受时间：2026年1月9日 08:00', body: '写完发群里', buttons: ['稍后提醒', '我知道啦'] }],
    ['habit', { reminderId: 'habit-h7', title: '', habitIcon: '💧', habitTarget: '今天 8 杯水', time: '2026-01-10 12:00' }, 'zh-CN',
      { title: '习惯打卡', lead: '该打卡啦，坚持就会有收获', time: '今天 12:00', body: null, buttons: ['好的'] }],
    ['anniversary by id', { reminderId: 'anniv-a1', title: '', description: '给妈妈打电话', body: '' }, 'zh-CN',
      { title: '纪念日', lead: '别忘了哦~', time: null, body: '给妈妈打电话', buttons: ['我知道啦'] }],
  ];
  for (const [name, extra, lang, want] of cases) {
    const p = popup({ now: NOW, storage: { lang } });
    await p.show(reminder(extra));
    assert.deepEqual(p.texts(), want, name);
  }
});

test('a habit target emphasises its first number; icons fall back', async () => {
  const p = popup({ now: NOW });
  await p.show(reminder({ reminderId: 'habit-h7', habitTarget: '今天 8 杯水，每杯 250 ml' }));
  assert.equal(p.q('.rp-target strong').textContent, '8');
  assert.equal(p.q('.rp-icon').textContent, '✨');
  await p.show(reminder({ reminderId: 'anniv-a1' }));
  assert.equal(p.q('.rp-icon').textContent, '🎉');
});

test('service text is shown as text', async () => {
  const p = popup({ now: NOW });
  await p.show(reminder({ title: '<img src=x onerror=alert(1)>', body: '<b>x</b>' }));
  assert.deepEqual([p.texts().title, p.texts().body], ['<img src=x onerror=alert(1)>', '<b>x</b>']);
  assert.equal(p.doc.querySelector('#card img, #card b'), null);
});

test('answers: the exact requests, then the queue advances', async () => {
  const cases = [
    ['dismiss a reminder', {}, '我知道啦', [['POST', '/api/todos/reminders/r1/dismiss', undefined]]],
    ['done on an assignment', { isAssignment: true }, '我完成了',
      [['POST', '/api/todos/t1/complete-assignment', { result_note: null }], ['POST', '/api/todos/reminders/r1/dismiss', undefined]]],
    ['dismiss own overdue', { kind: 'overdue', queueKey: 'overdue:t1', reminderId: '', pendingId: 'p1' }, '我知道啦',
      [['POST', '/api/todos/t1/mark-complete', undefined], ['DELETE', '/api/notifications/pending', { ids: ['p1'] }]]],
    ['dismiss an assigned overdue', { kind: 'overdue', queueKey: 'overdue:t1', reminderId: '', pendingId: 'p1', isAssignment: true }, '我知道啦',
      [['DELETE', '/api/notifications/pending', { ids: ['p1'] }]]],
    ['habit reminder', { reminderId: 'habit-h7' }, '好的', []],
    ['anniversary by id', { reminderId: 'anniv-a1' }, '我知道啦', []],
    ['ids in paths are encoded', { reminderId: 'r/../x?y' }, '我知道啦', [['POST', '/api/todos/reminders/r%2F..%2Fx%3Fy/dismiss', undefined]]],
  ];
  for (const [name, extra, label, want] of cases) {
    const p = popup({ now: NOW });
    await p.show(reminder(extra));
    p.press(label);
    await p.settle();
    assert.deepEqual(calls(p), want, name);
    assert.ok(p.requests.every((r) => r.keepalive && r.auth === 'Bearer tok-now'), name);
    assert.deepEqual(p.cmds('advance_reminder_popup_queue'), [{ queueKey: extra.queueKey || 'reminder:r1' }], name);
  }
});

test('the hidden habit check-in posts to the habit', async () => {
  const p = popup({ now: NOW });
  await p.show(reminder({ reminderId: 'habit-h7' }));
  p.q('.rp-checkin').click();
  await p.settle();
  assert.deepEqual(calls(p), [['POST', '/api/habits/h7/checkin', {}]]);
});

test('a double 我知道啦 on an overdue notice completes the to-do once', async () => {
  const p = popup({ now: NOW });
  await p.show(reminder({ kind: 'overdue', queueKey: 'overdue:t1', reminderId: '', pendingId: 'p1' }));
  p.press('我知道啦');
  p.press('我知道啦');
  await p.settle();
  assert.equal(calls(p).filter((c) => c[1].endsWith('/mark-complete')).length, 1);
  assert.equal(p.cmds('advance_reminder_popup_queue').length, 1);
});

test('the × leaves the service untouched; a failed advance closes the window', async () => {
  const p = popup({ now: NOW, failCommands: ['advance_reminder_popup_queue'] });
  await p.show(reminder());
  p.q('#closeX').click();
  await p.settle();
  assert.deepEqual(p.requests, []);
  assert.equal(p.cmds('advance_reminder_popup_queue').length, 1);
  assert.equal(p.shell.closes, 1);
});

test('snooze: 5, 15, 30 or a typed 1..1440', async () => {
  const cases = [['5 分钟', null, 5], ['30 分钟', null, 30], [null, '1', 1], [null, '1440', 1440], [null, '0', null], [null, '1441', null], [null, '2.5', null]];
  for (const [choice, typed, minutes] of cases) {
    const p = popup({ now: NOW });
    await p.show(reminder());
    p.press('稍后提醒');
    if (choice) p.press(choice);
    else {
      const input = p.q('.rp-snooze-input');
      input.value = typed;
      input.dispatchEvent(new p.win.KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    }
    await p.settle();
    const want = minutes === null ? [] : [['POST', '/api/todos/reminders/r1/snooze', { delay_minutes: minutes }]];
    assert.deepEqual(calls(p), want, `${choice || typed}`);
    assert.equal(p.cmds('advance_reminder_popup_queue').length, minutes === null ? 0 : 1);
  }
});

test('the open snooze panel asks for its scroll height + 2, through the overdue or reminder resize', async () => {
  const p = popup({ now: NOW });
  await p.show(reminder());
  Object.defineProperty(p.q('#card'), 'scrollHeight', { value: 271.2, configurable: true });
  p.press('稍后提醒');
  await p.settle();
  assert.deepEqual(p.cmds('resize_reminder_popup'), [{ reminderId: 'r1', queueKey: 'reminder:r1', height: 274 }]);
});

test('reveal arguments: reminder id, then queue key, then "task"; overdue by to-do id', async () => {
  const cases = [
    [{}, { reminderId: 'r1', queueKey: 'reminder:r1', height: 200 }, 'reveal_reminder_popup'],
    [{ reminderId: '' }, { reminderId: 'reminder:r1', queueKey: 'reminder:r1', height: 200 }, 'reveal_reminder_popup'],
    [{ reminderId: '', queueKey: '' }, { reminderId: 'task', queueKey: '', height: 200 }, 'reveal_reminder_popup'],
    [{ kind: 'overdue', queueKey: 'overdue:t1', reminderId: '' }, { todoId: 't1', queueKey: 'overdue:t1', height: 200 }, 'reveal_reminder_popup'],
  ];
  for (const [extra, want] of cases) {
    const p = popup({ now: NOW });
    await p.show(reminder(extra));
    assert.deepEqual(p.cmds('reveal_reminder_popup'), [want], JSON.stringify(extra));
  }
});

test('an anniversary is sized to 200 and then revealed', async () => {
  const p = popup({ now: NOW });
  await p.show(reminder({ annivId: 'a1', reminderId: 'anniv-a1', queueKey: 'reminder:anniv-a1', annivDaysLeft: 3 }));
  const order = p.host.calls.filter((c) => /^(resize|reveal)_reminder_popup$/.test(c.cmd)).map((c) => [c.cmd, c.args.height]);
  assert.deepEqual(order, [['resize_reminder_popup', 200], ['reveal_reminder_popup', 200]]);
  assert.equal(p.sounds.length, 1);
});

test('one sound per new item after its reveal, none after paging, none when turned off or the reveal fails', async () => {
  const p = popup({ now: NOW });
  await p.show(reminder({ queueTotal: 2 }));
  assert.equal(p.sounds.length, 1);
  // The asset's bytes, played from a blob: address the media player can open.
  assert.deepEqual(p.sounds[0], { src: 'blob:sounds/urge_alarm.wav', volume: 0.7, from: 0 });
  assert.deepEqual(p.pinLogs(), ['[reminder-audio] source=revealed-data queueKey=reminder:r1 kind=reminder queue=1/2 visibility=prerender']);
  p.q('#queueNext').click();
  await p.show(reminder({ queueKey: 'reminder:r2', reminderId: 'r2', queueIndex: 2, queueTotal: 2 }));
  assert.equal(p.sounds.length, 1);
  await p.show(reminder({ queueKey: 'reminder:r3', reminderId: 'r3', queueIndex: 1, queueTotal: 3 }));
  assert.equal(p.sounds.length, 2);

  const off = popup({ now: NOW, storage: { reminder_sound_disabled: '1' } });
  await off.show(reminder());
  assert.equal(off.sounds.length, 0);
  const failed = popup({ now: NOW, failCommands: ['reveal_reminder_popup'] });
  await failed.show(reminder());
  assert.equal(failed.sounds.length, 0);
});

test('a play the player refuses writes one line with its reason instead of the play line', async () => {
  const p = popup({ now: NOW, playError: { name: 'NotSupportedError', message: 'The operation is not supported.', code: 4 } });
  await p.show(reminder());
  assert.equal(p.sounds.length, 1);
  assert.deepEqual(p.pinLogs(), ['[reminder-audio] source=revealed-data queueKey=reminder:r1 kind=reminder queue=1/1 visibility=prerender ' +
    'failed reason=NotSupportedError: The operation is not supported. media_error=4']);

  const missing = popup({ now: NOW, alarmStatus: 500 });
  await missing.show(reminder());
  assert.equal(missing.sounds.length, 0);
  assert.deepEqual(missing.pinLogs(), ['[reminder-audio] source=revealed-data queueKey=reminder:r1 kind=reminder queue=1/1 visibility=prerender ' +
    'failed reason=Error: sounds/urge_alarm.wav answered 500']);
});

test('queue bar: hidden for one item, ends hide their arrow, paging stays pending until it fails', async () => {
  const p = popup({ now: NOW, failCommands: ['navigate_reminder_popup_queue'] });
  await p.show(reminder());
  assert.equal(p.q('#queueBar').hidden, true);
  await p.show(reminder({ queueIndex: 1, queueTotal: 3 }));
  assert.deepEqual([p.q('#queueBar').hidden, p.q('#queuePrev').hidden, p.q('#queueNext').hidden, p.q('#queueText').textContent],
    [false, true, false, '第 1 / 3 条']);
  p.win.__updateReminderQueueState(3, 3);
  assert.deepEqual([p.q('#queuePrev').hidden, p.q('#queueNext').hidden], [false, true]);
  p.q('#queuePrev').click();
  assert.equal(p.win.ReminderPopup.state.navigationPending, true);
  await p.settle();
  assert.deepEqual(p.cmds('navigate_reminder_popup_queue'), [{ direction: -1 }]);
  assert.equal(p.win.ReminderPopup.state.navigationPending, false);
});

test('the stale token: the session token first, then the stored one, the item token last', async () => {
  const cases = [[['tok-now', SERVER], {}, 'Bearer tok-now'], [null, { token: 'tok-stored' }, 'Bearer tok-stored'], [null, {}, 'Bearer tok-old']];
  for (const [credentials, storage, want] of cases) {
    const p = popup({ now: NOW, credentials, storage });
    await p.show(reminder());
    p.press('我知道啦');
    await p.settle();
    assert.equal(p.requests[0].auth, want);
  }
});

test('a linked note opens in the current theme and answers the card', async () => {
  const p = popup({ now: NOW });
  await p.show(reminder({ linkedNoteId: 'n5', title: '读书笔记' }));
  assert.equal(p.texts().title, '笔记提醒');
  const before = p.host.calls.length;
  p.q('.rp-note-link').click();
  await p.settle();
  assert.deepEqual(p.host.calls.slice(before).filter((c) => /note/.test(c.cmd)).map((c) => c.cmd), ['note_current_theme', 'open_note_editor']);
  assert.deepEqual(p.cmds('open_note_editor'), [{ noteId: 'n5', theme: 'dark' }]);
  assert.deepEqual(calls(p), [['POST', '/api/todos/reminders/r1/dismiss', undefined]]);
});

test('a voice answer for an item the page has left is dropped', async () => {
  const p = popup({ now: NOW });
  let release;
  p.win.VoiceCache = { resolve: () => new Promise((r) => { release = r; }) };
  const revoked = [];
  p.win.URL.revokeObjectURL = (u) => revoked.push(u);
  await p.show(reminder({ voiceNoteId: 'v1' }));
  p.q('.rp-voice-btn').click();
  await p.settle();
  await p.show(reminder({ queueKey: 'reminder:r2', reminderId: 'r2' }));
  release('blob:x');
  await p.settle();
  assert.deepEqual(revoked, ['blob:x']);
  assert.equal(p.q('.rp-voice'), null);
  assert.equal(p.sounds.length, 2);
});

test('anniversary card: colours, schemes, numbers, the title strip and the go event', async () => {
  const cases = [
    [{ annivDaysLeft: 3, annivColor: 'blue', title: '🎂 还有 3 天就是“妈妈生日”', annivNextDate: '2026-01-13', annivRecurrence: 'yearly', theme: 'ink' },
      ['blue', 'dark', '3', '天后', '妈妈生日', '每年 01-13']],
    [{ annivDaysLeft: 0, annivColor: 'nope', title: '今天就是结婚纪念日！', annivNextDate: '2026-01-10', theme: 'light' },
      ['pink', 'light', '今天', '就是它了', '结婚纪念日', '01-10']],
    [{ annivDaysLeft: -2, title: '毕业', annivNextDate: '2026-01-08T00:00:00', theme: 'mountain' },
      ['pink', 'dark', '2', '已过', '毕业', '01-08']],
  ];
  for (const [extra, want] of cases) {
    const p = popup({ now: NOW });
    await p.show(reminder(Object.assign({ annivId: 'a1', reminderId: 'anniv-a1' }, extra)));
    const c = p.q('#card');
    assert.deepEqual([c.dataset.annivColor, c.dataset.annivScheme, p.q('.rp-anniv-number').textContent, p.q('.rp-anniv-label').textContent,
      p.q('.rp-title').textContent, p.q('.rp-anniv-meta').textContent], want);
  }
  const p = popup({ now: NOW });
  await p.show(reminder({ annivId: 'a9', reminderId: 'anniv-a9', annivDaysLeft: 1 }));
  p.press('去看看');
  await p.settle();
  assert.deepEqual(JSON.parse(JSON.stringify(p.bus.emitted)), [{ name: 'anniv-popup-go', payload: { annivId: 'a9' } }]);
  assert.deepEqual(p.requests, []);
  assert.equal(p.cmds('advance_reminder_popup_queue').length, 1);
});

test('the first item: read at load, else looked for every 50 ms, 30 times', async () => {
  const p = popup({ now: NOW, data: reminder() });
  await p.settle();
  assert.equal(p.cmds('reveal_reminder_popup').length, 1);

  const late = popup({ now: NOW });
  late.clock.tick(500);
  late.win.__REMINDER_DATA__ = reminder();
  await late.settle();
  assert.equal(late.cmds('reveal_reminder_popup').length, 1);

  const logged = [];
  const none = popup({ now: NOW });
  none.win.console.log = (...a) => logged.push(a.join(' '));
  await none.settle();
  none.clock.tick(1600);
  assert.deepEqual(logged, ['[ReminderPopup] 未收到提醒数据']);
});

test('a drag starts after more than 3 px on the card, not on a button', async () => {
  const p = popup({ now: NOW });
  await p.show(reminder());
  const mouse = (type, target, x, y) => target.dispatchEvent(new p.win.MouseEvent(type, { bubbles: true, button: 0, screenX: x, screenY: y }));
  mouse('mousedown', p.q('.rp-title'), 10, 10);
  mouse('mousemove', p.q('.rp-title'), 13, 13);
  assert.equal(p.shell.drags, 0);
  mouse('mousemove', p.q('.rp-title'), 14, 10);
  assert.equal(p.shell.drags, 1);
  mouse('mouseup', p.q('.rp-title'), 14, 10);
  mouse('mousedown', p.q('.rp-btn'), 10, 10);
  mouse('mousemove', p.q('.rp-btn'), 40, 40);
  assert.equal(p.shell.drags, 1);
});
