'use strict';
// The anniversary window's page: the opener protocol's stored request, the
// save body and its repeat protection, the error rules.
const test = require('node:test');
const assert = require('node:assert/strict');
const { openPage, createBus, createHost, flush } = require('./helpers');

const plain = (v) => JSON.parse(JSON.stringify(v));
const RECORD = { id: 7, title: '生日', target_date: '2025-06-14', recurrence: 'yearly', is_lunar: 0, pinned: 1,
  template: 'ring', color: 'red', note: 'n', remind_on_day: 1, remind_time: '08:00', remind_advance_days: 3, icon: ' 🎂 ' };

async function open({ pending, respond } = {}) {
  const bus = createBus();
  const host = createHost(bus, { results: { get_credentials: ['tok', 'http://127.0.0.1:9'] } });
  host.window = { getCurrentWindow: () => ({ close: () => { host.closed = (host.closed || 0) + 1; return Promise.resolve(); } }) };
  const requests = [];
  const page = openPage('anniversary.html', {
    host,
    storage: { lang: 'zh-CN', ...(pending ? { anniv_pending_action: pending } : {}) },
    before: (w) => {
      w.WebSocket = undefined;
      w.fetch = (url, opts = {}) => {
        const r = { url: String(url), method: opts.method || 'GET', body: opts.body ? JSON.parse(opts.body) : null };
        requests.push(r);
        const answer = respond ? respond(r, requests) : null;
        if (answer && answer.then) return answer;
        const [status, body] = answer || (r.url.endsWith('/api/anniversaries') && r.method === 'GET'
          ? [200, { items: [RECORD] }] : r.url.endsWith('/api/me/membership') ? [200, { plan_tier: 'free', limits: { anniversary_max: 5 } }] : [200, {}]);
        return Promise.resolve({ status, ok: status < 300, headers: { get: () => null }, json: () => Promise.resolve(body) });
      };
    },
  });
  await flush(20);
  return { ...page, bus, host, requests };
}
const posts = (p) => p.requests.filter((r) => r.method === 'POST' && r.url.endsWith('/api/anniversaries'));

test('a stored request older than 5 s opens the add form; a fresh one is shown', async () => {
  const stale = await open({ pending: JSON.stringify({ action: 'preview', id: 7, ts: Date.now() - 6000 }) });
  assert.equal(stale.doc.getElementById('anv-heading').textContent, '新增倒数日');
  assert.equal(stale.win.localStorage.getItem('anniv_pending_action'), null);
  const fresh = await open({ pending: JSON.stringify({ action: 'preview', id: 7, ts: Date.now() }) });
  assert.equal(fresh.doc.getElementById('anv-heading').textContent, '纪念日详情');
  assert.match(fresh.doc.getElementById('anv-detail').textContent, /提前 3 天 · 08:00/);
  // A language change keeps the face's heading.
  fresh.win.I18n.sync('en-US');
  await flush(5);
  assert.equal(fresh.doc.getElementById('anv-heading').textContent, fresh.win.I18n.t('anniv.detail.title'));
  assert.notEqual(fresh.doc.getElementById('anv-heading').textContent, '纪念日详情');
});

test('a double click sends one POST, a retry keeps the key, the note is cut, a new record is not pinned', async () => {
  let release;
  let fail = true;
  const p = await open({
    respond: (r) => {
      if (r.method !== 'POST') return null;
      if (fail) { fail = false; return [500, { detail: 'boom' }]; }
      return new Promise((res) => { release = () => res({ status: 200, ok: true, headers: { get: () => null }, json: () => Promise.resolve({}) }); });
    },
  });
  const doc = p.doc;
  doc.getElementById('anv-title').value = ' 婚礼 ';
  doc.getElementById('anv-date').value = '2026-05-01';
  doc.getElementById('anv-note').value = '😀'.repeat(120);
  doc.getElementById('anv-note').dispatchEvent(new p.win.Event('input'));
  doc.getElementById('anv-save').click();
  await flush(10);
  assert.equal(posts(p).length, 1, 'the failed save');
  const first = posts(p)[0].body;
  doc.getElementById('anv-save').click();
  doc.getElementById('anv-save').click();
  await flush(10);
  assert.equal(posts(p).length, 2, 'one more POST for the two clicks while it runs');
  release();
  await flush(10);
  const second = posts(p)[1].body;
  assert.equal(second.client_request_id, first.client_request_id);
  assert.ok(first.client_request_id);
  assert.equal(Array.from(second.note).length, 100);
  assert.equal(second.title, '婚礼');
  assert.equal(second.pinned, 0);
  assert.deepEqual(plain(p.bus.emitted.filter((e) => e.name === 'anniversary-saved').map((e) => e.payload)), [{ isEdit: false }]);
});

test('editing keeps pinned and sends no key; the reminder off still sends its time', async () => {
  const p = await open({ pending: JSON.stringify({ action: 'edit', id: 7, ts: Date.now() }) });
  p.doc.getElementById('anv-remind').checked = false;
  p.doc.getElementById('anv-remind').dispatchEvent(new p.win.Event('change'));
  p.doc.getElementById('anv-save').click();
  await flush(10);
  const put = p.requests.find((r) => r.method === 'PUT');
  assert.equal(put.url, 'http://127.0.0.1:9/api/anniversaries/7');
  assert.equal(put.body.pinned, 1);
  assert.equal(put.body.client_request_id, undefined);
  assert.deepEqual([put.body.remind_on_day, put.body.remind_time, put.body.remind_advance_days], [0, '08:00', 3]);
  assert.equal(put.body.icon, '🎂');
});

test('save errors: the quota text with a known limit, else the first 60 characters', () => {
  const p = openPage('anniversary.html', { storage: { lang: 'zh-CN' }, before: (w) => { w.fetch = () => new Promise(() => {}); } });
  const M = p.win.AnnivFormModel;
  const t = (k, v) => p.win.I18n.t(k, v);
  assert.equal(M.saveError('402 上限', { tier: 'free', max: 5 }, t), '免费版倒数日上限 5 个,已达到上限');
  const long = `已达上限${'x'.repeat(80)}`;
  assert.equal(M.saveError(long, null, t), long.slice(0, 60));
  assert.equal(M.saveError('', null, t), '保存失败');
  assert.deepEqual(plain(M.quotaLine({ plan_tier: 'basic', limits: { anniversary_max: 3 } }, 3, t)), { text: '基础版:已用 3 / 3', warn: true });
  assert.equal(M.quotaLine({ plan_tier: 'gold', limits: { anniversary_max: 3 } }, 1, t), null);
  assert.equal(M.quotaLine({ plan_tier: 'ai', limits: { anniversary_max: -1 } }, 2, t).text, 'AI 版:倒数日不限,已用 2');
});

test('a date typed into the field is saved; Save without one says so and hands the field the keys', async () => {
  const p = await open({ pending: JSON.stringify({ action: 'add', ts: Date.now() }) });
  const { doc, win } = p;
  const date = doc.getElementById('anv-date');
  doc.getElementById('anv-title').value = '圣诞';
  doc.getElementById('anv-save').click();
  await flush(5);
  assert.equal(posts(p).length, 0);
  assert.deepEqual([...doc.querySelectorAll('.ztoast-msg')].map((n) => n.textContent), ['日期不能为空']);
  assert.equal(doc.activeElement, date);
  for (const ch of '20261225') date.dispatchEvent(new win.KeyboardEvent('keydown', { key: ch, bubbles: true, cancelable: true }));
  doc.getElementById('anv-save').click();
  await flush(10);
  assert.equal(posts(p).length, 1);
  assert.equal(posts(p)[0].body.target_date, '2026-12-25');
});
