'use strict';
// The import card on the real page: probe, review, preview, execute and undo
// against a fake data-import service, and its error view.
const test = require('node:test');
const assert = require('node:assert/strict');
const { flush } = require('./helpers');
const { page, $, click } = require('./tools-fixture');

const PROBE = {
  probe_id: 'p1', file_name: 'tasks.csv', file_size: 40, source_fingerprint: 'f', total_records: 2, structure_kind: 'task',
  drafts: [
    { source_row_no: 1, target_entity: 'todo', payload: {} },
    { source_row_no: 2, target_entity: 'todo', payload: { title: 'has one' } },
  ],
  local_records: [{ Name: '<img src=x onerror=alert(1)>', Other: '' }, { Name: 'x' }],
  unresolved_required_fields: [{ source_field: 'title', candidate_fields: ['Name', 'Other'] }],
};

// A stand-in for the service's data-import routes; `fail` maps a path piece to a status.
function service(win, { fail = {}, items } = {}) {
  const seen = [];
  win.API = { baseURL: 'http://127.0.0.1:8000', token: 't' };
  win.fetch = async (url, init) => {
    const u = new URL(url);
    seen.push({ method: init.method, path: u.pathname + u.search, body: init.body ? JSON.parse(init.body) : undefined, key: init.headers['Idempotency-Key'] });
    const reply = (status, body) => ({ ok: status < 300, status, text: async () => JSON.stringify(body) });
    for (const [piece, status] of Object.entries(fail)) if (u.pathname.includes(piece)) return reply(status, { detail: 'no', code: `E${status}` });
    if (u.pathname.endsWith('/jobs') && init.method === 'POST') return reply(200, { id: 'j/1', revision: 1 });
    if (u.pathname.endsWith('/mapping')) return reply(200, { revision: 2 });
    if (u.pathname.endsWith('/preview')) {
      const cursor = u.searchParams.get('cursor');
      return reply(200, {
        items: items || [{ payload: { title: '<b>bold</b>', start_time: '2026-02-03T08:15:00', description: 'list', status: 'completed' }, source_row_no: 0, target_entity: 'todo', validation_status: 'valid' },
          { payload: { target_date: '2026-05-06' }, source_row_no: 4, target_entity: 'anniversary' }],
        summary: { valid: 2, duplicate: 1 },
        next_cursor: cursor ? null : 'c2',
      });
    }
    if (u.pathname.endsWith('/execute')) {
      return reply(200, { batch_id: 'b1', created_count: 2, skipped_count: 0, failed_count: 0, rollback_status: 'available',
        rollback_deadline_at: '2026-02-10T00:00:00Z', rollback_eligibility: { eligible_count: 2, modified_count: 0 } });
    }
    if (u.pathname.endsWith('/rollback')) return reply(200, { status: 'rolled_back', skipped_modified_count: 0 });
    return reply(404, { detail: 'unknown' });
  };
  return seen;
}

async function importPage(probe, opts = {}) {
  const p = await page({ results: { probe_import_file: probe } });
  p.seen = service(p.win, opts);
  p.app.navigate('import');
  return p;
}

const panelText = (p) => $(p, 'import-panel').textContent;
const buttonByText = (p, key) => [...$(p, 'import-panel').querySelectorAll('button')].find((b) => b.textContent === p.t(key));

test('from probe to report and undo: only untitled drafts are filled; service text stays text', async () => {
  const p = await importPage(PROBE);
  click(p, buttonByText(p, 'tools.import.select_action'));
  await flush();
  assert.ok(panelText(p).includes(p.t('tools.import.unresolved', { count: 1 })));
  click(p, buttonByText(p, 'tools.import.manual'));
  const select = $(p, 'import-panel').querySelector('select');
  assert.deepEqual([...select.options].map((o) => o.value), ['', 'Name', 'Other']);
  click(p, buttonByText(p, 'tools.import.save_mapping'));
  assert.equal(p.toasts.at(-1).msg, p.t('tools.import.field.choose_source'), 'no choice yet');
  select.value = 'Name';
  click(p, buttonByText(p, 'tools.import.save_mapping'));
  await flush(10);

  const [create, mapping, preview] = p.seen;
  assert.deepEqual(create.body.drafts.map((d) => d.payload.title), ['<img src=x onerror=alert(1)>', 'has one']);
  assert.match(create.key, /^quon-/);
  assert.equal(create.body.adapter_version, '1');
  assert.equal(mapping.path, '/api/data-import/jobs/j%2F1/mapping');
  assert.deepEqual(mapping.body.mappings, [{ source_field: 'Name', target_entity: 'todo', target_field: 'title', transform_kind: 'text',
    transform_config: null, confidence: null, origin: 'manual', confirmed: true, reason_code: null }]);
  assert.equal(preview.path, '/api/data-import/jobs/j%2F1/preview?limit=50');

  const rows = [...$(p, 'import-panel').querySelectorAll('.import-row')];
  assert.equal(rows.length, 2);
  assert.equal(rows[0].querySelector('.import-row-title').textContent, '<b>bold</b>');
  assert.equal($(p, 'import-panel').querySelector('b'), null, 'no markup from the service');
  assert.equal(rows[0].querySelector('.import-row-no').textContent, '#1');
  assert.ok(rows[0].textContent.includes('2026-02-03') && rows[0].textContent.includes('08:15'));
  assert.ok(rows[1].textContent.includes(p.t('tools.import.untitled')) && rows[1].textContent.includes(p.t('tools.import.status.invalid')));
  assert.ok(panelText(p).includes(p.t('tools.import.preview_summary', { valid: 2, duplicate: 1, conflict: 0, invalid: 0 })));

  click(p, buttonByText(p, 'tools.import.next'));
  await flush(10);
  assert.equal(p.seen.at(-1).path, '/api/data-import/jobs/j%2F1/preview?limit=50&cursor=c2');
  assert.equal(buttonByText(p, 'tools.import.next').disabled, true);
  click(p, buttonByText(p, 'tools.import.prev'));
  await flush(10);
  assert.equal(p.seen.at(-1).path, '/api/data-import/jobs/j%2F1/preview?limit=50');
  click(p, buttonByText(p, 'tools.import.entity.habit'));
  await flush(10);
  assert.equal(p.seen.at(-1).path, '/api/data-import/jobs/j%2F1/preview?limit=50&target_entity=habit');

  click(p, buttonByText(p, 'tools.import.execute'));
  await flush(10);
  assert.equal(p.confirms.at(-1).message, p.t('tools.import.execute_confirm_body', { count: 2 }));
  const exec = p.seen.find((s) => s.path.endsWith('/execute'));
  assert.deepEqual(exec.body, { revision: 2, selected_only: true });
  assert.match(exec.key, /^quon-/);
  const undo = buttonByText(p, 'tools.rollback.action');
  assert.equal(undo.disabled, false);
  // The undo deadline in the page's language, redrawn when it changes.
  const deadline = new Date('2026-02-10T00:00:00Z');
  const until = () => [...$(p, 'import-panel').querySelectorAll('.import-desc')].map((e) => e.textContent)
    .find((x) => x.includes(deadline.toLocaleString(p.win.I18n.get())));
  assert.ok(until(), 'written in the page language');
  const before = until();
  p.win.I18n.set(p.win.I18n.get() === 'en-US' ? 'zh-CN' : 'en-US');
  assert.ok(until(), 'rewritten in the new language');
  assert.notEqual(until(), before);
  click(p, undo);
  await flush(10);
  assert.equal(p.confirms.at(-1).danger, true);
  const rollback = p.seen.at(-1);
  assert.equal(rollback.path, '/api/data-import/batches/b1/rollback');
  assert.deepEqual(rollback.body, { confirm_modified_items_are_skipped: true });
  assert.equal(p.toasts.at(-1).msg, p.t('tools.rollback.success'));
  assert.equal(undo.disabled, true);
});

test('a cancelled selection returns quietly and never starts the page-side probe', async () => {
  const p = await importPage(() => Promise.reject({ code: 'IMPORT_SELECTION_CANCELLED', message: 'No import source was selected.' }));
  let clicked = 0;
  $(p, 'import-file').click = () => { clicked++; };
  click(p, buttonByText(p, 'tools.import.select_action'));
  await flush();
  assert.equal(clicked, 0);
  assert.ok(buttonByText(p, 'tools.import.select_action'));
  assert.equal(p.seen.length, 0);
});

test('service failures show the limit, conflict or generic text with a bounded diagnostic', async () => {
  const cases = [['/jobs', 413, 'tools.import.limit_error'], ['/mapping', 409, 'tools.import.conflict_error'], ['/preview', 500, 'tools.import.generic_error']];
  for (const [piece, status, key] of cases) {
    const p = await importPage(Object.assign({}, PROBE, { unresolved_required_fields: [] }), { fail: { [piece]: status } });
    click(p, buttonByText(p, 'tools.import.select_action'));
    await flush(10);
    assert.ok(panelText(p).includes(p.t(key)), `${status}`);
    const pin = p.host.calls.find((c) => c.cmd === 'pin_log');
    assert.match(pin.args.msg, new RegExp(`^\\[data-import\\] stage=\\S+ code=E${status} endpoint=http://127.0.0.1:8000 status=${status}$`));
  }
});

test('the diagnostic keeps to its characters and lengths', async () => {
  const p = await importPage(null);
  const nasty = Object.assign(new Error('x'), { stage: 'st<age>'.repeat(10), code: `C0DE <script>"é${'z'.repeat(200)}`, nativeCode: 'n a' });
  p.app.showImportError(nasty);
  const line = p.host.calls.filter((c) => c.cmd === 'pin_log').at(-1).args.msg;
  const [, stage, code] = /stage=(\S*) code=(\S*) endpoint/.exec(line);
  assert.ok(stage.length <= 40 && /^[A-Za-z0-9_.-]+$/.test(stage), stage);
  assert.ok(code.length <= 120 && /^[A-Za-z0-9_./:-]+$/.test(code), code);
  assert.ok(code.startsWith('C0DE__script__'));
  for (const [error, want] of [[{ status: 502 }, 'HTTP_502'], [{}, 'UNKNOWN_ERROR'], [{ code: 'A', nativeCode: 'COMMAND_NOT_FOUND' }, 'A_/_native:COMMAND_NOT_FOUND']]) {
    p.app.showImportError(error);
    const msg = p.host.calls.filter((c) => c.cmd === 'pin_log').at(-1).args.msg;
    assert.equal(/code=(\S*)/.exec(msg)[1], want);
    assert.ok(msg.includes('stage=unknown'));
  }
});

test('a probe with an unfillable title field ends on TITLE_FIELD_STILL_REQUIRED; no local records on LOCAL_MAPPING_VALUES_UNAVAILABLE', async () => {
  const cases = [
    [Object.assign({}, PROBE, { local_records: [{ Name: ' ' }, { Name: 'x' }] }), 'TITLE_FIELD_STILL_REQUIRED'],
    [Object.assign({}, PROBE, { local_records: undefined }), 'LOCAL_MAPPING_VALUES_UNAVAILABLE'],
  ];
  for (const [probe, code] of cases) {
    const p = await importPage(probe);
    click(p, buttonByText(p, 'tools.import.select_action'));
    await flush();
    click(p, buttonByText(p, 'tools.import.manual'));
    $(p, 'import-panel').querySelector('select').value = 'Name';
    click(p, buttonByText(p, 'tools.import.save_mapping'));
    await flush();
    assert.ok(p.host.calls.find((c) => c.cmd === 'pin_log').args.msg.includes(`code=${code} `), code);
    assert.ok(panelText(p).includes(p.t('tools.import.generic_error')));
    assert.equal(p.seen.length, 0);
  }
});

// A stand-in for the page's Worker: the real worker script in its own context.
function fakeWorkers(win) {
  const fs = require('node:fs');
  const path = require('node:path');
  const vm = require('node:vm');
  const { webcrypto } = require('node:crypto');
  const { SRC } = require('./helpers');
  const source = fs.readFileSync(path.join(SRC, 'js/tools/import-worker.js'), 'utf8');
  const made = [];
  win.Worker = class {
    constructor(url) {
      this.url = url;
      this.terminated = false;
      made.push(this);
      const self = { crypto: webcrypto, postMessage: (m) => setImmediate(() => { if (!this.terminated && this.onmessage) this.onmessage({ data: structuredClone(m) }); }) };
      vm.runInNewContext(source, { self, TextDecoder });
      this.self = self;
    }
    postMessage(m, transfer) { this.transfer = transfer; this.self.onmessage({ data: m }); }
    terminate() { this.terminated = true; }
  };
  return made;
}

function chooseFile(p, name, text, size) {
  const input = $(p, 'import-file');
  input.click = () => {
    const data = Buffer.from(text);
    const file = { name, size: size === undefined ? data.length : size, arrayBuffer: async () => data.buffer.slice(data.byteOffset, data.byteOffset + data.length) };
    Object.defineProperty(input, 'files', { value: [file], configurable: true });
    input.dispatchEvent(new p.win.Event('change'));
  };
}

test('without the native probe the page probes the chosen file in a new worker each time', async () => {
  const p = await importPage(() => Promise.reject({ code: 'COMMAND_NOT_FOUND', message: 'Command probe_import_file not found' }));
  const workers = fakeWorkers(p.win);
  chooseFile(p, 'list.csv', 'title,notes\nOne,a\nTwo,b\n');
  click(p, buttonByText(p, 'tools.import.select_action'));
  await flush(20);
  await new Promise((r) => setTimeout(r, 50));
  await flush(20);
  assert.equal(workers.length, 1);
  assert.equal(workers[0].url, 'js/tools/import-worker.js');
  assert.equal(workers[0].transfer.length, 1, 'the buffer is transferred');
  assert.equal(workers[0].terminated, true);
  const create = p.seen.find((s) => s.path === '/api/data-import/jobs');
  assert.equal(create.body.adapter_version, 'web-worker-1');
  assert.equal(create.body.total_records, 2);

  p.app.resetImport();
  chooseFile(p, 'big.csv', 'x', 10 * 1024 * 1024 + 1);
  click(p, buttonByText(p, 'tools.import.select_action'));
  await flush(20);
  assert.equal(workers.length, 1, 'too large: no worker');
  assert.ok(panelText(p).includes(p.t('tools.import.limit_error')));
  const pin = p.host.calls.filter((c) => c.cmd === 'pin_log').at(-1).args.msg;
  assert.match(pin, /stage=fallback_probe code=FILE_TOO_LARGE_\/_native:COMMAND_NOT_FOUND .* status=413$/);
});

test('the worker has 30 s; then it is ended and the card shows the time-out', async () => {
  const p = await importPage(() => Promise.reject({ code: 'COMMAND_NOT_FOUND' }));
  const workers = fakeWorkers(p.win);
  for (const w of [p.win.Worker]) w.prototype.postMessage = function () {};
  chooseFile(p, 'slow.csv', 'title\nx\n');
  click(p, buttonByText(p, 'tools.import.select_action'));
  await flush(20);
  p.clock.tick(29999);
  await flush();
  assert.equal(workers[0].terminated, false);
  p.clock.tick(1);
  await flush(10);
  assert.equal(workers[0].terminated, true);
  assert.match(p.host.calls.filter((c) => c.cmd === 'pin_log').at(-1).args.msg, /code=LOCAL_PROBE_TIMEOUT/);
});
