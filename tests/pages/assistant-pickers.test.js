'use strict';
// The assistant's cards whose dates and times come from the wheel pickers.
const test = require('node:test');
const assert = require('node:assert/strict');
const { chatPage } = require('./assistant-fixture');

// Wheel pickers that remember each opening; the test answers them.
const fakeWheels = (win) => {
  const opened = [];
  const fake = (kind) => ({ open: (o) => opened.push(Object.assign({ kind }, o)), close: () => {} });
  win.WheelDatePicker = fake('date');
  win.WheelTimePicker = fake('time');
  return opened;
};

// A page whose first message is answered with `data`, every later one with a plain text.
const cardPage = async (data) => {
  const p = await chatPage({ answers: { 'POST /api/chat/send': (req) => (req.body.message === 'go' ? { message: '', data } : { message: '好的' }) } });
  const opened = fakeWheels(p.win);
  p.app.composer.fill('go');
  await p.app.send();
  await p.flush(10);
  const button = (card, text) => [...card.querySelectorAll('button')].find((b) => b.textContent === text);
  return Object.assign(p, { opened, button });
};

test('a date range card: both dates from the date wheel, a reversed range refused, the range sent with its prefix', async () => {
  const p = await cardPage({ choice_card: { schema: 'choice_card.v1', type: 'date_range_select',
    options: [{ label: '本周', message: '本周' }], custom_input: { enabled: true, message_prefix: 'RANGE:' } } });
  const card = p.doc.querySelector('.choice-card');
  assert.equal(card.querySelector('input'), null, 'no field of the web view');
  const [from, to] = card.querySelectorAll('.date-field');
  assert.deepEqual([from.textContent, to.textContent], ['开始日期', '结束日期']);
  p.button(card, '确定').click();
  await p.flush(5);
  assert.equal(p.sent().length, 1, 'nothing sent without both dates');
  assert.ok(from.classList.contains('flash') && to.classList.contains('flash'));
  from.click();
  to.click();
  assert.deepEqual(p.opened.map((o) => [o.kind, o.anchor === from || o.anchor === to, o.value]), [['date', true, undefined], ['date', true, undefined]]);
  p.opened[0].onConfirm('2026-01-20');
  p.opened[1].onConfirm('2026-01-10');
  assert.deepEqual([from.textContent, to.textContent], ['2026-01-20', '2026-01-10']);
  assert.ok(!from.classList.contains('flash'));
  p.button(card, '确定').click();
  await p.flush(5);
  assert.equal(p.sent().length, 1, 'a start after the end is not sent');
  to.click();
  assert.equal(p.opened[2].value, '2026-01-10', 'the wheel starts at the picked date');
  p.opened[2].onConfirm('2026-01-31');
  p.button(card, '确定').click();
  await p.flush(10);
  assert.equal(p.sent().at(-1).message, 'RANGE:{"date_from":"2026-01-20","date_to":"2026-01-31"}');
  assert.equal(card.dataset.cardStatus, 'consumed');
});

test('batch editors: time rows from the time wheel, field rows by their own options, each sent as its selections', async () => {
  const base = { schema: 'choice_card.v1', interaction_id: 'i7', frame_revision: 2, submit: { label: '都定了', action_id: 'save' } };
  const times = await cardPage({ choice_card: Object.assign({ type: 'multi_time_select', items: [
    { item_id: 'a', title: '晨会', default: '9:30' }, { item_id: 'b', title: '复盘' }] }, base) });
  let card = times.doc.querySelector('.choice-card');
  assert.equal(card.querySelector('input, select'), null, 'no field of the web view');
  const chips = [...card.querySelectorAll('.batch-field')];
  assert.deepEqual(chips.map((c) => c.textContent), ['09:30', '选时间']);
  times.button(card, '都定了').click();
  await times.flush(5);
  assert.equal(times.sent().length, 1, 'an empty row holds the submission');
  assert.ok(chips[1].classList.contains('flash') && !chips[0].classList.contains('flash'));
  chips[1].click();
  assert.equal(times.opened[0].kind, 'time');
  times.opened[0].onConfirm('16:00');
  times.button(card, '都定了').click();
  await times.flush(10);
  const sent = times.sent().at(-1).message;
  assert.ok(sent.startsWith('BATCH_TIME_SELECT:'));
  assert.deepEqual(JSON.parse(sent.slice('BATCH_TIME_SELECT:'.length)), { schema: 'choice_card.v1', interaction_id: 'i7', frame_revision: 2,
    action_id: 'save', selections: [{ item_id: 'a', time: '09:30' }, { item_id: 'b', time: '16:00' }] });

  const fields = await cardPage({ choice_card: Object.assign({ type: 'multi_field_select', items: [
    { item_id: 'p', title: '优先级', default: 'high', options: [{ label: '高', value: 'high' }, { label: '低', value: 'low' }] },
    { item_id: 'r', title: '提醒', options: [{ label: 'REMIND:', value: 'x' }, { label: '提前 5 分钟', value: 5 }] }] }, base) });
  card = fields.doc.querySelector('.choice-card');
  const rows = [...card.querySelectorAll('.batch-row')];
  assert.deepEqual(rows.map((r) => [...r.querySelectorAll('.batch-choice')].map((b) => [b.textContent, b.classList.contains('chosen'), b.disabled])), [
    [['高', true, false], ['低', false, false]], [['选项不可用', false, true], ['提前 5 分钟', false, false]]]);
  fields.button(card, '都定了').click();
  await fields.flush(5);
  assert.equal(fields.sent().length, 1);
  fields.button(card, '提前 5 分钟').click();
  fields.button(card, '低').click();
  fields.button(card, '都定了').click();
  await fields.flush(10);
  assert.deepEqual(JSON.parse(fields.sent().at(-1).message.slice('INTERACTION_SUBMIT:'.length)).selections,
    [{ item_id: 'p', value: 'low' }, { item_id: 'r', value: 5 }]);
});

test('the topic card\'s own time: the date wheel, then the time wheel from now, sent as a local time without offset', async () => {
  const p = await cardPage({ topic_card: { candidates: ['写周报'] } });
  const card = p.doc.querySelector('.topic-card');
  assert.equal(card.querySelector('input[type=datetime-local]'), null);
  // One candidate: its name is editable at once, with no tick box.
  assert.equal(card.querySelector('input[type=checkbox]'), null);
  card.querySelector('.topic-title').value = '写本周周报';
  const own = p.button(card, '我自己挑');
  own.click();
  assert.deepEqual(p.opened.map((o) => o.kind), ['date']);
  p.opened[0].onCancel();
  assert.equal(p.sent().length, 1, 'a cancelled wheel sends nothing');
  own.click();
  p.opened[1].onConfirm('2026-01-08');
  assert.equal(p.opened[2].kind, 'time');
  assert.match(p.opened[2].value, /^\d{2}:\d{2}$/);
  p.opened[2].onConfirm('07:45');
  await p.flush(10);
  assert.deepEqual(JSON.parse(p.sent().at(-1).message.slice('CLARIFY_REPLY:'.length)),
    { kind: 'topic_create', mode: 'merged', picks: [{ title: '写本周周报', start_time: '2026-01-08T07:45:00' }] });
});

test('a picker with little room below pads the message list until it closes', async () => {
  const p = await cardPage({ choice_card: { schema: 'choice_card.v1', type: 'time_select', options: [], custom_input: { enabled: true } } });
  const field = p.doc.querySelector('.choice-card .time-field');
  const list = p.$('messages');
  for (const [bottom, padded] of [[600, '292px'], [100, '']]) {
    field.getBoundingClientRect = () => ({ top: bottom - 24, bottom, left: 0, right: 80, width: 80, height: 24 });
    Object.defineProperty(p.win, 'innerHeight', { value: 640, configurable: true });
    field.click();
    assert.equal(list.style.paddingBottom, padded, `a field ending at ${bottom}`);
    p.opened.at(-1).onConfirm('');
    assert.equal(list.style.paddingBottom, '');
    assert.equal(field.textContent, '选时间', 'a cleared wheel leaves the field empty');
  }
});
