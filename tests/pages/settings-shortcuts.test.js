'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { flush, key } = require('./helpers');
const { settingsPage } = require('./settings-fixture');

const open = async (opts = {}) => {
  const page = await settingsPage(Object.assign({ query: '?section=shortcuts' }, opts));
  await flush(10);
  const row = (action) => page.$(`.shortcut-row[data-action="${action}"]`);
  const status = () => page.$('.shortcut-status').textContent;
  const record = async (action, k) => {
    const btn = row(action).querySelector('.shortcut-change');
    btn.click();
    key(page.win, btn, k.key, k);
    return btn;
  };
  return Object.assign(page, { row, status, record });
};

test('bindings come from the service, else from get_shortcuts, else the defaults', async (t) => {
  const cases = [
    { name: 'service', routes: { 'GET /api/me/shortcuts': { bindings: { 'toggle-day': 'Alt+1' } } }, native: { 'toggle-day': 'Alt+2' }, day: 'Alt+1' },
    { name: 'native', routes: { 'GET /api/me/shortcuts': { bindings: {} } }, native: { 'toggle-day': 'Alt+2' }, day: 'Alt+2' },
    { name: 'defaults', routes: {}, native: {}, day: 'Ctrl+Shift+D' },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const page = await open({ routes: c.routes, results: { get_shortcuts: c.native } });
      assert.equal(page.row('toggle-day').querySelector('.shortcut-key').textContent, c.day);
      assert.equal(page.row('screenshot').querySelector('.shortcut-key').textContent, 'Ctrl+Shift+S');
      assert.equal(page.$$('.shortcut-row').length, 6);
      assert.equal(page.requests[0].headers.Authorization, 'Bearer T1');
    });
  }
});

test('capture: modifier order, the main-key rules and the Apple name of Meta', async (t) => {
  const cases = [
    { press: { key: 'k', code: 'KeyK', shiftKey: true, ctrlKey: true }, status: '新组合键:Ctrl+Shift+K,点击别处保存', button: 'Ctrl+Shift+K' },
    { press: { key: 'F5', code: 'F5', altKey: true, metaKey: true }, status: '新组合键:Alt+Win+F5,点击别处保存', button: 'Alt+Win+F5' },
    { press: { key: '7', code: 'Digit7', metaKey: true }, platform: 'MacIntel', status: '新组合键:Cmd+7,点击别处保存', button: 'Cmd+7' },
    { press: { key: ' ', code: 'Space', shiftKey: true }, status: '无法识别此键, 主键只能是 字母/数字/F1-F12', button: '按下新组合键...' },
    { press: { key: 'F13', code: 'F13', ctrlKey: true }, status: '无法识别此键, 主键只能是 字母/数字/F1-F12', button: '按下新组合键...' },
    { press: { key: 'k', code: 'KeyK' }, status: '至少需要一个修饰键 (Ctrl / Shift / Alt)', button: '按下新组合键...' },
    { press: { key: 'Shift', code: 'ShiftLeft', shiftKey: true }, status: '正在为「截图」录制快捷键,按 Esc 取消', button: '按下新组合键...' },
  ];
  for (const c of cases) {
    await t.test(c.button + ' ' + c.press.code, async () => {
      const page = await open({ platform: c.platform });
      const btn = await page.record('screenshot', c.press);
      assert.equal(page.status(), c.status);
      assert.equal(btn.textContent, c.button);
      assert.ok(btn.classList.contains('capturing'));
    });
  }
});

test('committing: service first, then update_shortcut; 409 stops before it; a refusal puts the old value back', async (t) => {
  const press = { key: 'k', code: 'KeyK', ctrlKey: true, shiftKey: true };
  const cases = [
    { name: 'accepted', put: { ok: true }, native: null, status: '「截图」已改为 Ctrl+Shift+K', shown: 'Ctrl+Shift+K',
      puts: ['Ctrl+Shift+K'], updates: 1 },
    { name: '409', put: [409, { detail: '组合键已被占用' }], native: null, status: 'Error: 组合键已被占用', shown: 'Ctrl+Shift+S',
      puts: ['Ctrl+Shift+K'], updates: 0 },
    { name: '500 without detail', put: [500, {}], native: null, status: 'Error: HTTP 500', shown: 'Ctrl+Shift+S', puts: ['Ctrl+Shift+K'], updates: 0 },
    { name: 'refused natively', put: { ok: true }, native: () => Promise.reject('shortcut Ctrl+Shift+K is held by toggle-day'),
      status: 'shortcut Ctrl+Shift+K is held by toggle-day', shown: 'Ctrl+Shift+S', puts: ['Ctrl+Shift+K', 'Ctrl+Shift+S'], updates: 1 },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const page = await open({ routes: { 'PUT /api/me/shortcuts/screenshot': c.put }, results: { update_shortcut: c.native } });
      const btn = await page.record('screenshot', press);
      btn.blur();
      assert.equal(btn.textContent, '更改');
      assert.equal(page.status(), '正在保存 Ctrl+Shift+K…');
      await flush(10);
      assert.equal(page.status(), c.status);
      assert.equal(page.row('screenshot').querySelector('.shortcut-key').textContent, c.shown);
      assert.deepEqual(page.requests.filter((r) => r.key.startsWith('PUT')).map((r) => r.body.key_combo), c.puts);
      assert.equal(page.calls('update_shortcut').length, c.updates);
      if (c.updates) assert.deepEqual({ ...page.calls('update_shortcut')[0].args }, { action: 'screenshot', key: 'Ctrl+Shift+K' });
    });
  }
});

test('Escape ends a capture without a change; a press on the button commits and starts no new capture', async () => {
  const page = await open({ routes: { 'PUT /api/me/shortcuts/bookmark': { ok: true } } });
  const btn = await page.record('bookmark', { key: 'Escape', code: 'Escape' });
  assert.equal(btn.classList.contains('capturing'), false);
  assert.equal(page.status(), '');
  assert.equal(page.requests.filter((r) => r.key.startsWith('PUT')).length, 0);

  await page.record('bookmark', { key: 'b', code: 'KeyB', altKey: true });
  btn.dispatchEvent(new page.win.MouseEvent('mousedown', { bubbles: true }));
  btn.click();
  assert.equal(btn.classList.contains('capturing'), false);
  await flush(10);
  assert.equal(page.row('bookmark').querySelector('.shortcut-key').textContent, 'Alt+B');
});
