'use strict';
// WebDriver reaches the program only when NORLET_AUTOMATION=1 asks for it.
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const { after, before, test } = require('node:test');
const { BINARY, until } = require('./program.js');

let driver;
let base;
let home;

async function call(method, route, body) {
  const response = await fetch(base + route, {
    method,
    headers: { 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(30000),
  });
  return (await response.json()).value;
}

before(async () => {
  const port = await new Promise((resolve) => {
    const s = net.createServer().listen(0, '127.0.0.1', () => { const p = s.address().port; s.close(() => resolve(p)); });
  });
  home = fs.mkdtempSync(path.join(os.tmpdir(), 'norlet-wd-'));
  const env = Object.assign({}, process.env, {
    NORLET_AUTOMATION: '1', XDG_RUNTIME_DIR: home, XDG_DATA_HOME: path.join(home, 'data'), HOME: home,
  });
  driver = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], { env, stdio: 'ignore' });
  base = `http://127.0.0.1:${port}`;
  await until(async () => {
    try { return (await call('GET', '/status')).ready; } catch (_) { return false; }
  }, { what: 'WebDriver ready' });
});

after(() => {
  if (driver) driver.kill('SIGKILL');
  try { fs.rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 }); } catch (_) { /* best effort */ }
});

test('a WebDriver session drives a page of the program', async () => {
  const session = await call('POST', '/session', {
    capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: BINARY, args: [] } } },
  });
  const id = session.sessionId;
  assert.ok(id, JSON.stringify(session));
  try {
    await call('POST', `/session/${id}/url`, { url: 'norlet://localhost/lib/licenses/DOMPurify-LICENSE.txt' });
    const got = await call('POST', `/session/${id}/execute/async`, {
      script: "const done = arguments[0]; __HOST__.core.invoke('get_app_version').then((v) => done([typeof __HOST__, v[0]]));",
      args: [],
    });
    assert.deepEqual(got, ['object', '1.2.20']);
  } finally {
    await call('DELETE', `/session/${id}`);
  }
});
