'use strict';
// The assistant's composer, mentions and sending: spaces, the 120 limit, paste, Enter, chips.
const test = require('node:test');
const assert = require('node:assert/strict');
const { chatPage } = require('./assistant-fixture');
const { key } = require('./helpers');

const paste = (p, text) => {
  const e = new p.win.Event('paste', { bubbles: true, cancelable: true });
  e.clipboardData = { files: [], getData: (type) => (type === 'text/plain' ? text : '') };
  p.$('composer').dispatchEvent(e);
};
const type = (p, data) => {
  const e = new p.win.InputEvent('beforeinput', { inputType: 'insertText', data, bubbles: true, cancelable: true });
  p.$('composer').dispatchEvent(e);
  return e;
};

test('composer input: spaces removed, the 120 boundary, pasting 130, 118 + 2', async () => {
  const p = await chatPage();
  const c = p.app.composer;
  const cases = [
    { start: '', act: () => paste(p, 'a b\u3000c\u00a0d\te'), want: 'abcde' },
    { start: '', act: () => type(p, ' '), want: '' },
    { start: '', act: () => paste(p, 'x'.repeat(130)), want: '', notice: true },
    { start: 'y'.repeat(118), act: () => paste(p, 'zz'), want: 'y'.repeat(118) + 'zz' },
    { start: 'y'.repeat(118), act: () => paste(p, 'zzz'), want: 'y'.repeat(118), notice: true },
    { start: 'y'.repeat(119), act: () => type(p, '字'), want: 'y'.repeat(119) + '字' },
    { start: 'y'.repeat(120), act: () => type(p, 'q'), want: 'y'.repeat(120), notice: true },
  ];
  for (const [i, k] of cases.entries()) {
    p.$('composerNotice').hidden = true;
    p.clock.tick(2000);
    c.fill(k.start);
    k.act();
    assert.equal(c.text(), k.want, `case ${i}`);
    assert.equal(!p.$('composerNotice').hidden, !!k.notice, `notice ${i}`);
  }
  // The notice shows at most once per 1.5 s.
  c.fill('y'.repeat(120));
  p.clock.tick(2000);
  type(p, 'a');
  assert.equal(p.$('composerNotice').hidden, false);
  p.clock.tick(1300);
  assert.equal(p.$('composerNotice').hidden, true);
  type(p, 'a');
  assert.equal(p.$('composerNotice').hidden, true);
  p.clock.tick(300);
  type(p, 'a');
  assert.equal(p.$('composerNotice').hidden, false);
  // The Space key does nothing.
  assert.equal(key(p.win, p.$('composer'), ' ').defaultPrevented, true);
});

test('Enter sends, Ctrl+Enter breaks the line, refusals show without a request', async () => {
  const p = await chatPage({ answers: { 'POST /api/chat/send': { session_id: 's9', message: '好' } } });
  const c = p.app.composer;
  c.fill('第一行');
  key(p.win, p.$('composer'), 'Enter', { ctrlKey: true });
  type(p, '第二行');
  assert.equal(c.text(), '第一行\n第二行');
  key(p.win, p.$('composer'), 'Enter');
  await p.flush(10);
  assert.equal(p.sent()[0].message, '第一行\n第二行');
  assert.equal(p.app.state.sessionId, 's9');
  assert.equal(c.text(), '');

  c.fill('你这个傻逼');
  await p.app.send();
  assert.deepEqual(p.texts().slice(-2), ['你这个傻逼', '⚠️ 您的输入包含不当内容，请修改后再试。']);
  assert.equal(p.sent().length, 1);
  // Double-clicking a bubble copies its text back.
  p.rows()[0].querySelector('.bubble').dispatchEvent(new p.win.MouseEvent('dblclick', { bubbles: true }));
  assert.equal(c.text(), '第一行\n第二行');
});

test('mention keyword, team step filtering, and one chip per member and team', async () => {
  const teams = [
    { id: 1, name: 'Design', role: 'owner', member_count: 3 },
    { id: 2, name: 'Solo', role: 'owner', member_count: 1 },
    { id: 3, name: 'Others', role: 'member', member_count: 5 },
  ];
  const members = { 1: [{ user_id: 7, nickname: '我' }, { user_id: 8, name: '王小明', email: 'Wang@x.cn' }, { user_id: 9, username: 'lily' }] };
  const p = await chatPage({
    storage: { user_info: JSON.stringify({ user_id: 7 }) },
    answers: { 'GET /api/teams': teams, 'GET /api/teams/1/members': members[1], 'GET /api/teams/2/members': [] },
  });
  const U = p.win.ChatUtil;
  for (const [before, want] of [['@', ''], ['hi @wa', 'wa'], ['@ab c', null], ['no at', null], ['a@b@cd', 'cd']]) {
    assert.equal(U.mentionKeyword(before), want, before);
  }
  const membersOf = (id) => members[id] || [];
  const names = (kw) => JSON.parse(JSON.stringify(U.mentionTeams(teams, membersOf, kw, 7).rows.map((r) => [r.team.name, r.matching.map(U.memberName)])));
  assert.deepEqual(names(''), [['Design', []]]);
  assert.deepEqual(names('wang'), [['Design', ['王小明']]]);
  assert.deepEqual(names('小明'), [['Design', ['王小明']]]);
  assert.deepEqual(names('LILY'), [['Design', ['lily']]]);
  assert.deepEqual(names('des'), [['Design', []]]);
  assert.deepEqual(names('zzz'), []);
  assert.equal(U.memberName({ user_id: 5 }), '5');

  // "@" at the start opens the team step; choosing the same member twice keeps one chip.
  const c = p.app.composer;
  for (let round = 0; round < 2; round++) {
    c.insertText('@');
    await p.win.ChatMentions.update();
    await p.flush(5);
    assert.equal(p.$('mentionPopup').hidden, false);
    assert.deepEqual([...p.doc.querySelectorAll('.mention-row')].map((r) => r.firstChild.textContent), ['Design']);
    key(p.win, p.$('composer'), 'Enter');
    await p.flush(5);
    assert.deepEqual([...p.doc.querySelectorAll('.mention-row')].map((r) => r.textContent), ['王小明', 'lily']);
    key(p.win, p.$('composer'), 'Enter');
    await p.flush(5);
  }
  assert.equal(p.doc.querySelectorAll('#composer .mention-chip').length, 1);
  assert.deepEqual(JSON.parse(JSON.stringify(c.mentions())), [{ user_id: '8', name: '王小明', team_id: '1' }]);
  assert.equal(c.text(), '@王小明');
});
