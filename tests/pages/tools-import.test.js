'use strict';
// The import card's model (ToolsImport) and its service client (ToolsApi).
const test = require('node:test');
const assert = require('node:assert/strict');
const { makeWindow, flush } = require('./helpers');

const plain = (v) => JSON.parse(JSON.stringify(v));

function load(before) {
  return makeWindow({ scripts: ['js/tools/api.js', 'js/tools/import.js'], before });
}

test('detectAdapter scores signatures over name, manifest, headers and prodid; earlier adapters keep ties', () => {
  const { win } = load();
  const { detectAdapter } = win.ToolsImport;
  const cases = [
    [{}, 'other'],
    [{ file_name: 'TickTick-backup.csv' }, 'ticktick'],
    [{ headers: 'Content,Description,Priority,Labels' }, 'todoist'],
    [{ headers: ['content', 'description', 'priority', 'labels'] }, 'other'],
    [{ headers: ['kind,title,status,tags'], file_name: 'x' }, 'ticktick'],
    [{ manifest: 'todoTaskList', prodid: 'wellknownListName' }, 'ms_todo'],
    [{ file_name: 'notion-todoist.csv' }, 'todoist'],
    [{ file_name: 'notion collection_view todoist' }, 'notion'],
    [{ file_name: ['korvia', null, ''], headers: 'KORVIA_CALENDAR' }, 'korvia_calendar'],
    [{ prodid: '日历清单' }, 'calendar_list'],
  ];
  for (const [meta, want] of cases) assert.equal(detectAdapter(meta), want, JSON.stringify(meta));
});

test('classifyProbe clamps counts and confidences and bounds the unresolved field lists', () => {
  const { win } = load();
  const many = Array.from({ length: 70 }, (_, i) => `f${i}`);
  const p = win.ToolsImport.classifyProbe({
    structure_kind: 'spreadsheet', confidence: 3, total_records: -4, entity_counts: { todo: 2 },
    unresolved_required_fields: [
      { source_field: 'x', value_types: many, non_empty_count: -1, distinct_count: 'n', deterministic_confidence: -0.5,
        ambiguity_codes: many, candidate_fields: many },
      { value_types: 'number', ambiguity_codes: 'A' },
    ],
  });
  assert.equal(p.structureKind, 'mixed');
  assert.equal(p.confidence, 1);
  assert.equal(p.recordCount, 0);
  assert.deepEqual(plain(p.entityCounts), { todo: 2 });
  const [a, b] = p.unresolvedRequiredFields;
  assert.deepEqual([a.valueTypes.length, a.ambiguityCodes.length, a.candidateFields.length], [8, 8, 64]);
  assert.deepEqual([a.nonEmptyCount, a.distinctCount, a.deterministicConfidence], [0, 0, 0]);
  assert.deepEqual(plain(b), { sourceField: '', valueTypes: ['number'], nonEmptyCount: 0, distinctCount: 0,
    deterministicConfidence: 0, ambiguityCodes: [], candidateFields: [] });
  const empty = win.ToolsImport.classifyProbe({ confidence: 'x', structure_kind: 'habit' });
  assert.deepEqual([empty.structureKind, empty.confidence, empty.unresolvedRequiredFields.length], ['habit', 0, 0]);
});

test('applyLocalMappings fills only untitled drafts from the record at the same position', () => {
  const { win } = load();
  const { applyLocalMappings } = win.ToolsImport;
  const unresolved = [{ source_field: '__required_title__' }];
  const probe = {
    drafts: [{ payload: { title: 'kept' } }, { payload: {} }, { payload: { title: '  ' } }],
    local_records: [{ col: 'ignored' }, { col: `  ${'y'.repeat(300)} ` }, { col: 'third' }],
    unresolved_required_fields: unresolved,
  };
  const out = applyLocalMappings(probe, [{ sourceField: 'col', targetField: 'title' }, { sourceField: 'col', targetField: 'note' }]);
  assert.deepEqual(out.drafts.map((d) => d.payload.title), ['kept', 'y'.repeat(200), 'third']);
  assert.deepEqual(plain(out.unresolved_required_fields), []);
  assert.equal(probe.drafts[1].payload.title, undefined, 'the probe itself is not changed');

  const partly = applyLocalMappings({ drafts: [{ payload: {} }, { payload: {} }], local_records: [{ col: 'a' }, { col: ' ' }],
    unresolved_required_fields: unresolved }, [{ sourceField: 'col', targetField: 'title' }]);
  assert.equal(partly.unresolved_required_fields, unresolved, 'still untitled: kept');
  assert.throws(() => applyLocalMappings({ drafts: [] }, []), (e) => e.code === 'LOCAL_MAPPING_VALUES_UNAVAILABLE');
});

test('buildAiRequest bounds revision, fields, samples and their members', () => {
  const { win } = load();
  const long = 'x'.repeat(300);
  const fields = Array.from({ length: 70 }, () => ({ sourceField: long, valueTypes: Array(10).fill('s'), nonEmptyCount: -2,
    distinctCount: 3, deterministicConfidence: 7, ambiguityCodes: Array(10).fill(long) }));
  const samples = Array.from({ length: 25 }, () => ({ cells: Array.from({ length: 70 }, () => ({ source_field: long, value_kind: 'text',
    shape: 'word', length_bucket: 's', semantic_hints: Array(10).fill('h') })) }));
  const r = win.ToolsImport.buildAiRequest('0', fields, samples);
  assert.equal(r.revision, 1);
  assert.equal(r.consent, true);
  assert.equal(r.unresolved_fields.length, 64);
  const f = r.unresolved_fields[0];
  assert.deepEqual([f.source_field.length, f.value_types.length, f.non_empty_count, f.distinct_count, f.deterministic_confidence,
    f.ambiguity_codes.length, f.ambiguity_codes[0].length], [255, 8, 0, 3, 1, 8, 64]);
  assert.equal(r.samples.length, 20);
  assert.equal(r.samples[0].cells.length, 64);
  assert.equal(r.samples[0].cells[0].source_field.length, 255);
  assert.equal(r.samples[0].cells[0].semantic_hints.length, 8);
  assert.equal(win.ToolsImport.buildAiRequest(7, [], []).revision, 7);
});

test('pageRows slices with the size clamped to 1..100', () => {
  const { win } = load();
  const rows = Array.from({ length: 250 }, (_, i) => i);
  const cases = [[0, undefined, 0, 50], [1, 50, 50, 50], [0, 500, 0, 100], [-3, 1, 0, 1], [4, 50, 200, 50], [9, 50, null, 0]];
  for (const [page, size, first, len] of cases) {
    const got = win.ToolsImport.pageRows(rows, page, size);
    assert.equal(got.length, len, `page ${page} size ${size}`);
    if (len) assert.equal(got[0], first);
  }
});

function controller(win, { invoke, api = {}, fallback } = {}) {
  return new win.ToolsImport.ImportController({ invoke, api, fallbackSelect: fallback });
}

const reject = (code, message) => () => Promise.reject(Object.assign(new Error(message || code), { code }));

test('selectAndProbe: a cancellation never starts the fallback; an unavailable probe does; stages are tagged', async () => {
  const { win } = load();
  let fallbacks = 0;
  const fallback = () => { fallbacks++; return Promise.resolve({ structure_kind: 'task', total_records: 1 }); };
  const cases = [
    ['IMPORT_SELECTION_CANCELLED', 'select_source', 0],
    ['COMMAND_NOT_FOUND', null, 1],
    ['HOST_BRIDGE_UNAVAILABLE', null, 1],
    ['unknown_command', null, 1],
    ['IMPORT_PROBE_FAILED', 'native_probe', 0],
  ];
  for (const [code, stage, started] of cases) {
    fallbacks = 0;
    const c = controller(win, { invoke: reject(code), fallback });
    if (stage) await assert.rejects(c.selectAndProbe(), (e) => e.stage === stage, code);
    else assert.equal((await c.selectAndProbe()).structureKind, 'task', code);
    assert.equal(fallbacks, started, code);
  }
  const byMessage = controller(win, { invoke: () => Promise.reject('Command probe_import_file not found'), fallback });
  await byMessage.selectAndProbe();
  const failing = controller(win, { invoke: reject('COMMAND_NOT_FOUND'), fallback: reject('LOCAL_PROBE_TIMEOUT') });
  await assert.rejects(failing.selectAndProbe(), (e) => e.stage === 'fallback_probe' && e.nativeCode === 'COMMAND_NOT_FOUND');
  const quiet = controller(win, { invoke: reject('COMMAND_NOT_FOUND'), fallback: reject('LOCAL_PROBE_CANCELLED') });
  await assert.rejects(quiet.selectAndProbe(), (e) => e.stage === 'select_source' && win.ToolsImport.isSelectionCancelled(e));
});

test('createJob fills adapter_version and source_kind; one AI request per revision, again after a failure', async () => {
  const { win } = load();
  const sent = [];
  let failAi = true;
  const api = {
    createJob: (input) => { sent.push(input); return Promise.resolve({ id: 'j1', revision: 1 }); },
    saveMapping: (id, body) => { sent.push(body); return Promise.resolve({ revision: 2 }); },
    requestAiMapping: (id, body) => { sent.push(body); return failAi ? Promise.reject(new Error('down')) : Promise.resolve({ revision: 3 }); },
  };
  const probe = { file_name: 'todoist.csv', total_records: 1, drafts: [{}], mappings: [{ m: 1 }], unresolved_required_fields: [{ source_field: 'x' }] };
  const c = controller(win, { invoke: () => Promise.resolve(probe), api });
  await c.selectAndProbe();
  await c.createJob();
  assert.equal(sent[0].adapter_version, '1');
  assert.equal(sent[0].source_kind, 'todoist');
  await c.commitDeterministicMapping();
  assert.deepEqual(plain(sent[1]), { revision: 1, mappings: [{ m: 1 }] });
  assert.equal(c.job.revision, 2);

  assert.equal(await c.requestAi(false), null);
  await assert.rejects(c.requestAi(true));
  failAi = false;
  await c.requestAi(true);
  assert.equal(await c.requestAi(true), null, 'same revision: no second request');
  assert.equal(sent.filter((b) => b.consent).length, 2);

  const broken = controller(win, { api: { createJob: reject('X') } });
  broken.probe = { source_kind: 'notion', adapter_version: '9' };
  await assert.rejects(broken.createJob(), (e) => e.stage === 'create_job');
});

function fakeFetch(win, answer) {
  const seen = [];
  win.fetch = async (url, init) => {
    seen.push({ url, init });
    const a = typeof answer === 'function' ? answer(url, init) : answer;
    if (a instanceof Error) throw a;
    return { ok: a.status >= 200 && a.status < 300, status: a.status, text: async () => (typeof a.body === 'string' ? a.body : JSON.stringify(a.body)) };
  };
  return seen;
}

test('ToolsApi: methods, paths, encoded ids, bodies and idempotency keys', async () => {
  const { win } = load((w) => { w.API = { baseURL: 'http://127.0.0.1:8000/', token: 'tok' }; });
  const seen = fakeFetch(win, { status: 200, body: { ok: true } });
  const A = win.ToolsApi;
  const cases = [
    [() => A.createJob({ a: 1 }), 'POST', '/api/data-import/jobs', { a: 1 }, true],
    [() => A.listJobs({ status: 'open', empty: '', none: null }), 'GET', '/api/data-import/jobs?status=open', undefined, false],
    [() => A.getJob('a/b c'), 'GET', '/api/data-import/jobs/a%2Fb%20c', undefined, false],
    [() => A.requestAiMapping('j', { consent: true }), 'POST', '/api/data-import/jobs/j/ai-mapping', { consent: true }, false],
    [() => A.saveMapping('j', { revision: 2, mappings: [], extra: 1 }), 'PUT', '/api/data-import/jobs/j/mapping', { revision: 2, mappings: [] }, false],
    [() => A.loadPreview('j', { limit: 50, cursor: 'c&d' }), 'GET', '/api/data-import/jobs/j/preview?limit=50&cursor=c%26d', undefined, false],
    [() => A.execute('j', { revision: 2, selected_only: true }), 'POST', '/api/data-import/jobs/j/execute', { revision: 2, selected_only: true }, true],
    [() => A.cancelJob('j', { reason: 'x' }), 'POST', '/api/data-import/jobs/j/cancel', { reason: 'x' }, false],
    [() => A.getReport('b/1'), 'GET', '/api/data-import/batches/b%2F1/report', undefined, false],
    [() => A.rollback('b'), 'POST', '/api/data-import/batches/b/rollback', { confirm_modified_items_are_skipped: true }, true],
  ];
  for (const [call, method, path, body, keyed] of cases) {
    await call();
    const { url, init } = seen.at(-1);
    assert.equal(url, `http://127.0.0.1:8000${path}`, path);
    assert.equal(init.method, method, path);
    assert.equal(init.headers.Authorization, 'Bearer tok');
    assert.deepEqual(init.body === undefined ? undefined : JSON.parse(init.body), body, path);
    assert.equal(Boolean(init.headers['Idempotency-Key']), keyed, `${path} key`);
    if (keyed) assert.match(init.headers['Idempotency-Key'], /^quon-/);
  }
  await A.createJob({}, { idempotencyKey: 'mine' });
  assert.equal(seen.at(-1).init.headers['Idempotency-Key'], 'mine');
});

test('ToolsApi sends no token without a service address', async () => {
  const { win } = load((w) => { w.API = { baseURL: '', token: 'tok' }; });
  const seen = fakeFetch(win, { status: 200, body: {} });
  await win.ToolsApi.getJob('j');
  assert.equal(seen[0].init.headers.Authorization, undefined);
});

test('normalizeError and failed requests', async () => {
  const { win } = load((w) => { w.API = { baseURL: 'http://127.0.0.1:1', token: '' }; });
  const { normalizeError } = win.ToolsApi;
  const cases = [
    [{ status: 413, body: { detail: 'too big', error: 'TOO_LARGE' } }, { status: 413, code: 'TOO_LARGE', message: 'too big' }],
    [{ status: '422', body: { detail: [{ msg: 'bad field' }], code: 'VALIDATION' } }, { status: 422, code: 'VALIDATION', message: 'bad field' }],
    [{ status: 500, body: { error_class: 'Boom' } }, { status: 500, code: 'Boom', message: 'REQUEST_FAILED' }],
    [{ status: 0, message: 'Failed to fetch' }, { status: 0, code: '', message: 'Failed to fetch' }],
    [{ status: 'x', body: 'text', message: '' }, { status: 0, code: '', message: 'REQUEST_FAILED' }],
  ];
  for (const [input, want] of cases) {
    const got = normalizeError(input);
    assert.deepEqual({ status: got.status, code: got.code, message: got.message }, want, JSON.stringify(input));
  }
  assert.equal(normalizeError({ body: { detail: [{ msg: 'a' }] } }).details.length, 1);

  fakeFetch(win, new TypeError('Failed to fetch'));
  await assert.rejects(win.ToolsApi.getJob('j'), (e) => e.status === 0 && e.code === '' && e.message === 'Failed to fetch');
  fakeFetch(win, { status: 409, body: 'not json' });
  await assert.rejects(win.ToolsApi.execute('j', {}), (e) => e.status === 409 && e.message === 'REQUEST_FAILED');
  fakeFetch(win, { status: 200, body: '' });
  assert.deepEqual(plain(await win.ToolsApi.getJob('j')), {});
  await flush();
});
