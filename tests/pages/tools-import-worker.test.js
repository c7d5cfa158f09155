'use strict';
// The page-side import probe's worker on small inputs: readers by extension,
// record normalisation, limits and the answer shape.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { webcrypto } = require('node:crypto');
const { SRC } = require('./helpers');

const plain = (v) => JSON.parse(JSON.stringify(v));
const SOURCE = fs.readFileSync(path.join(SRC, 'js/tools/import-worker.js'), 'utf8');

function worker() {
  const posted = [];
  const self = { crypto: webcrypto, postMessage: (m) => posted.push(structuredClone(m)) };
  vm.runInNewContext(SOURCE, { self, TextDecoder, Uint8Array, Date, JSON, Promise, String, Number, Object, Array, Math, Set, isFinite, parseInt });
  return { self, posted, W: self.ToolsImportWorker };
}

const bytes = (text) => new TextEncoder().encode(text);
const message = (name, text) => {
  const b = typeof text === 'string' ? bytes(text) : text;
  return { name, size: b.length, buffer: b.buffer.slice(b.byteOffset, b.byteOffset + b.length) };
};
const probeCode = async (W, name, text) => {
  try { await W.probe(message(name, text)); return 'ok'; } catch (e) { return e.code; }
};

test('decodeText: byte-order marks of both UTF-16 orders, UTF-8 with and without one, bad bytes replaced', () => {
  const { W } = worker();
  const cases = [
    [[0xff, 0xfe, 0x41, 0x00, 0x2d, 0x4e], 'A中'],
    [[0xfe, 0xff, 0x00, 0x41, 0x4e, 0x2d, 0x00], 'A中'],
    [[0xef, 0xbb, 0xbf, 0x68, 0x69], 'hi'],
    [[0x68, 0xff, 0x69], 'h\ufffdi'],
  ];
  for (const [input, want] of cases) assert.equal(W.decodeText(new Uint8Array(input)), want, JSON.stringify(input));
});

test('readers by extension', () => {
  const { W } = worker();
  const read = (name, text) => plain(W.parseRecords(name, bytes(text)));
  assert.deepEqual(read('csv', 'title,note\r\n"a, ""b""",x\n\nc\n'), [{ title: 'a, "b"', note: 'x' }, { title: 'c', note: '' }]);
  assert.deepEqual(read('list.TSV', 'a\tb\n1\t2\n'), [{ a: '1', b: '2' }]);
  assert.deepEqual(read('t.txt', 'a\tb\n1\t2'), [{ a: '1', b: '2' }]);
  assert.deepEqual(read('t.txt', 'a,b\n1,2'), [{ a: '1', b: '2' }]);
  assert.deepEqual(read('day.txt', '[2026-03-01]\n  • Buy milk\n• Call (已完成)\n•   \n[2026-03-02]\n• Walk（已完成）\n'), [
    { korvia_calendar: true, 待办内容: 'Buy milk', 计划日期: '2026-03-01', 状态: '未完成' },
    { korvia_calendar: true, 待办内容: 'Call', 计划日期: '2026-03-01', 状态: '已完成' },
    { korvia_calendar: true, 待办内容: 'Walk', 计划日期: '2026-03-02', 状态: '已完成' },
  ]);
  assert.deepEqual(read('a.json', '{"meta":1,"habits":[{"name":"Run"},{"name":"Read","entity":"todo"}]}'),
    [{ name: 'Run', entity: 'habit' }, { name: 'Read', entity: 'todo' }]);
  assert.deepEqual(read('a.json', '{"meta":{"x":1},"tasks":[{"t":1}],"items":[{"t":2}]}'), [{ t: 1 }]);
  assert.deepEqual(read('a.json', '{"title":"one"}'), [{ title: 'one' }]);
  assert.deepEqual(read('a.json', '5'), []);
  assert.deepEqual(read('a.jsonl', '{"a":1}\r\n\n{"a":2}\n'), [{ a: 1 }, { a: 2 }]);
  assert.throws(() => W.parseRecords('a.jsonl', bytes('{"a":1}\n   \n')), (e) => typeof e.code === 'string' && e.code !== 'LOCAL_PROBE_FAILED');
  assert.throws(() => W.parseRecords('a.zip', bytes('PK')), (e) => e.code === 'LOCAL_PROBE_FORMAT_UNSUPPORTED');
  assert.throws(() => W.parseRecords('a.xls', bytes('binary')), (e) => e.code === 'LOCAL_PROBE_FORMAT_UNSUPPORTED');
});

test('iCalendar pieces keep the first line of each property, with or without parameters', () => {
  const { W } = worker();
  const ics = 'BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nsummary;LANGUAGE=en:Standup \r\nDTSTART;TZID=X:20260301T090000\r\nSUMMARYX:no\r\nUID:u1\r\nEND:VEVENT\r\n' +
    'BEGIN:VEVENT\nRRULE:FREQ=DAILY\nEND:VEVENT\n';
  assert.deepEqual(plain(W.parseRecords('c.ics', bytes(ics))), [
    { title: 'Standup', description: '', start_time: '20260301T090000', end_time: '', recurrence: '', source_record_id: 'u1' },
    { title: '', description: '', start_time: '', end_time: '', recurrence: 'FREQ=DAILY', source_record_id: '' },
  ]);
});

test('SpreadsheetML: a header row maps by name; otherwise each row is a day of items', () => {
  const { W } = worker();
  const sheet = (rows) => `<?xml version="1.0"?><Workbook><Worksheet><Table>${rows.map((r) => `<Row>${r.map((c) => `<Cell><Data ss:Type="String">${c}</Data></Cell>`).join('')}</Row>`).join('')}</Table></Worksheet></Workbook>`;
  assert.deepEqual(plain(W.parseRecords('a.xls', bytes(sheet([[' 标题 ', 'date'], ['A &amp; B &#x4e2d;&#20013; &nbsp;', '2026-01-02']])))),
    [{ 标题: 'A & B 中中 &nbsp;', date: '2026-01-02' }]);
  assert.deepEqual(plain(W.parseRecords('a.xls', bytes(sheet([['2026-01-03', 'Buy\n<b>Sell</b> (已完成)'], ['', 'no date']])))), [
    { korvia_calendar: true, 待办内容: 'Buy', 计划日期: '2026-01-03', 状态: '未完成' },
    { korvia_calendar: true, 待办内容: 'Sell', 计划日期: '2026-01-03', 状态: '已完成' },
  ]);
});

test('normalizeRecord: synonyms, entities, dates, habits and an object as a title', () => {
  const { W } = worker();
  const cases = [
    [{ Content: 'Pay', due: '2026-01-05', 计划时间: '9:30', status: 'TRUE' },
      { target_entity: 'todo', payload: { title: 'Pay', start_time: '2026-01-05T09:30:00', status: 'completed' } }],
    [{ summary: 'Meet', dtstart: '20260105T101500Z', dtend: '2026-01-05', uid: ' u7 ' },
      { target_entity: 'schedule', source_record_id: 'u7', payload: { title: 'Meet', start_time: '2026-01-05T10:15:00Z', status: 'pending', end_time: '2026-01-05T00:00:00' } }],
    [{ name: 'Run', rrule: 'FREQ=DAILY', target_count: '3', color: '#f00', reminder_time: '07:05' },
      { target_entity: 'habit', payload: { title: 'Run', recurrence_rule: 'FREQ=DAILY', habit_target_count: 3, habit_color: '#f00', habit_reminders: ['07:05'] } }],
    [{ title: 'Stretch', type: '习惯', frequency: 'Weekly_N', reminderTime: '24:00' },
      { target_entity: 'habit', payload: { title: 'Stretch', habit_period_kind: 'weekly_n', habit_target_count: 1 } }],
    [{ 标题: 'Mum', 类型: '生日', date: '1960-04-01' }, { target_entity: 'anniversary', payload: { title: 'Mum', target_date: '1960-04-01' } }],
    [{ title: { a: 1 }, notes: 'n' }, { target_entity: 'todo', source_record_id: null, payload: { title: '[object Object]', description: 'n', status: 'pending' } }],
    [{ title: '   ', name: 'fallback' }, { payload: { title: 'fallback', status: 'pending' } }],
  ];
  cases.forEach(([record, want], i) => {
    const got = plain(W.normalizeRecord(record, i));
    assert.equal(got.source_row_no, i + 1);
    for (const [k, v] of Object.entries(want)) assert.deepEqual(got[k], v, `${JSON.stringify(record)} ${k}`);
  });
  for (const [input, dateOnly, want] of [['20260105', true, '2026-01-05'], ['2026-01-05', false, '2026-01-05T00:00:00'],
    ['2026-01-05T08:00:00+08:00', true, '2026-01-05'], ['soon', false, 'soon'], ['', false, '']]) {
    assert.equal(W.normalizeDateLike(input, dateOnly), want, input);
  }
});

test('detectSource takes the first rule that holds', () => {
  const { W } = worker();
  const cases = [
    ['滴答清单.csv', {}, 'ticktick'],
    ['x.csv', { content: 1, priority: 1, labels: 1 }, 'todoist'],
    ['x.json', { todoTaskList: 1 }, 'ms_todo'],
    ['x.csv', { multi_select: 1 }, 'notion'],
    ['Korvia.xls', {}, 'korvia_calendar'],
    ['x.txt', { korvia_calendar: true }, 'korvia_calendar'],
    ['日历清单.ics', {}, 'calendar_list'],
    ['notion-ticktick.csv', {}, 'ticktick'],
    ['plain.csv', { title: 1 }, 'other'],
  ];
  for (const [name, rec, want] of cases) assert.equal(W.detectSource(name, rec), want, name);
});

test('the result: members in order, counts, the unresolved title with its candidates, SHA-256 of the file', async () => {
  const { W } = worker();
  const text = 'id,col,n\n1,,\n2,Second,5\n';
  const r = await W.probe(message(' tasks.csv', text));
  assert.deepEqual(Object.keys(r), ['file_name', 'file_size', 'source_fingerprint', 'total_records', 'source_kind', 'adapter_version',
    'drafts', 'mappings', 'structure_kind', 'confidence', 'entity_counts', 'unresolved_required_fields', 'ai_samples', 'local_records']);
  const digest = require('node:crypto').createHash('sha256').update(text).digest('hex');
  assert.equal(r.source_fingerprint, digest);
  assert.equal(r.file_name, 'tasks.csv');
  assert.deepEqual([r.total_records, r.structure_kind, r.confidence, r.adapter_version], [2, 'task', 0.8, 'web-worker-1']);
  assert.deepEqual(plain(r.entity_counts), { todo: 2 });
  assert.deepEqual(plain(r.unresolved_required_fields), [{ source_field: '__required_title__', value_types: ['string'], non_empty_count: 0,
    distinct_count: 0, deterministic_confidence: 0, ambiguity_codes: ['TITLE_FIELD_REQUIRED'], candidate_fields: ['id', 'col', 'n'] }]);
  assert.equal(r.local_records.length, 2);
  const mixed = await W.probe(message('m.json', '[{"title":"a"},{"title":"b","start":"2026-01-01"}]'));
  assert.equal(mixed.structure_kind, 'mixed');
  assert.deepEqual(plain(mixed.unresolved_required_fields), []);
});

test('limits: 10 MiB against 10 MiB + 1, 10,000 against 10,001 rows, empty inputs', async () => {
  const { W } = worker();
  const rows = (n) => `title\n${'t\n'.repeat(n)}`;
  assert.equal(await probeCode(W, 'a.csv', rows(10000)), 'ok');
  assert.equal(await probeCode(W, 'a.csv', rows(10001)), 'RECORD_LIMIT_EXCEEDED');
  const big = new Uint8Array(W.MAX_BYTES);
  big.set(bytes('title\n'));
  big.fill(0x61, 6);
  assert.equal((await W.probe({ name: 'big.csv', size: big.length, buffer: big.buffer })).total_records, 0 + 1);
  await assert.rejects(W.probe({ name: 'big.csv', size: W.MAX_BYTES + 1, buffer: new ArrayBuffer(1) }), (e) => e.code === 'FILE_TOO_LARGE' && e.status === 413);
  assert.equal(await probeCode(W, 'a.csv', 'title\n'), 'LOCAL_PROBE_EMPTY');
  await assert.rejects(W.probe({ name: 'a.csv', size: 0, buffer: new ArrayBuffer(0) }), (e) => e.code === 'LOCAL_PROBE_EMPTY');
});

test('the message handler answers ok with the value or the error code', async () => {
  const { self, posted } = worker();
  self.onmessage({ data: message('a.csv', 'title\nx\n') });
  self.onmessage({ data: message('a.zip', 'PK') });
  self.onmessage({ data: message('deep.json', '['.repeat(100000) + ']'.repeat(100000)) });
  for (let i = 0; i < 200 && posted.length < 3; i++) await new Promise((r) => setTimeout(r, 10));
  assert.equal(posted.length, 3);
  const byName = (ok) => posted.filter((p) => p.ok === ok);
  assert.equal(byName(true).find((p) => p.value.file_name === 'a.csv').value.total_records, 1);
  assert.ok(posted.some((p) => !p.ok && p.error.code === 'LOCAL_PROBE_FORMAT_UNSUPPORTED'));
  assert.ok(posted.every((p) => p.ok || typeof p.error.code === 'string'));
});
