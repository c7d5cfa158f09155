'use strict';
// The account session end to end: the login page signs in against the fake
// service, the session reaches every window, logout brings the login window
// back, and the remembered password survives a restart only as ciphertext.
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { test, after } = require('node:test');
const { startProgram, until } = require('./program.js');
const { openPage } = require('./fixture.js');
const { startFakeService } = require('../../dev/local-service/server.js');

const PASSWORD = 'correct horse 9';

// One set of XDG folders for both runs, so the second start sees the first's storage.
const home = fs.mkdtempSync(path.join(os.tmpdir(), 'norlet-session-e2e-'));
const dirs = { HOME: home, TMPDIR: path.join(home, 'tmp') };
for (const name of ['XDG_DATA_HOME', 'XDG_CONFIG_HOME', 'XDG_CACHE_HOME', 'XDG_RUNTIME_DIR', 'XDG_STATE_HOME']) {
  dirs[name] = path.join(home, name.toLowerCase());
}
for (const d of Object.values(dirs)) fs.mkdirSync(d, { recursive: true, mode: 0o700 });
after(() => fs.rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 }));

const labels = async (channel) => (await channel.windows()).map((w) => w.label);
const invoke = (channel, label, cmd, args = {}) =>
  channel.eval(label, `return await __HOST__.core.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args)});`);

async function loginPageReady(channel) {
  await until(async () => (await labels(channel)).includes('login'), { what: 'login window' });
  await until(async () => {
    try {
      return await channel.eval('login', "return document.readyState === 'complete' && typeof API === 'object' && !!document.getElementById('pwdView')");
    } catch (_) {
      return false;
    }
  }, { what: 'login page' });
}

function filesContaining(root, needle) {
  const hits = [];
  const walk = (dir) => {
    let entries = [];
    try { entries = fs.readdirSync(dir, { withFileTypes: true }); } catch (_) { return; }
    for (const e of entries) {
      const p = path.join(dir, e.name);
      if (e.isDirectory()) walk(p);
      else if (e.isFile()) {
        try { if (fs.readFileSync(p).includes(needle)) hits.push(p); } catch (_) { /* vanished */ }
      }
    }
  };
  walk(root);
  return hits;
}

test('password sign-in, the shared session, logout, and the remembered password across a restart', async () => {
  // 127.0.0.2: a loopback address the installed program treats like any service address.
  const service = await startFakeService({ host: '127.0.0.2' });
  let program = await startProgram({ env: dirs });
  try {
    const { channel } = program;
    await openPage(channel, 'helper');
    await invoke(channel, 'helper', 'open_login');
    await loginPageReady(channel);

    await channel.eval('login', `
      const url = ${JSON.stringify(service.url)};
      API.setBaseURL(url);
      document.getElementById('serverUrl').value = url;
      document.querySelector('[data-tab="pwd"]').click();
      const agree = document.getElementById('agree');
      if (!agree.checked) agree.click();
      document.getElementById('account').value = 'alice';
      document.getElementById('password').value = ${JSON.stringify(PASSWORD)};
      document.getElementById('pwdSubmit').click();
      return null;`);
    await until(async () => !(await labels(channel)).includes('login'), { what: 'login window closed', timeoutMs: 15000 });
    // The day page reloads on the sign-in and stores the session it reads; let it finish before the logout below.
    await until(async () => {
      try { return await channel.eval('desktop-day', "return typeof DesktopDay === 'object' && !!API.token"); } catch (_) { return false; }
    }, { what: 'day page signed in', timeoutMs: 15000 });

    const [token, server] = await invoke(channel, 'helper', 'get_credentials');
    assert.ok(service.state.tokens.has(token), 'the token the service issued');
    assert.equal(server, service.url);
    const stored = await channel.eval('helper', "return [localStorage.getItem('last_password_enc'), localStorage.getItem('last_username')]");
    assert.ok(stored[0] && !stored[0].includes(PASSWORD));
    assert.equal(stored[1], 'alice');

    // What API._forceLogout does: the page's storage first, then every window.
    await channel.eval('helper', "localStorage.removeItem('token'); localStorage.removeItem('user_info'); return null;");
    await invoke(channel, 'helper', 'on_logout');
    await loginPageReady(channel);
    assert.deepEqual(await invoke(channel, 'helper', 'get_credentials'), ['', service.url]);
    await until(async () => (await channel.eval('login', "return document.getElementById('password').value")) === PASSWORD,
      { what: 'remembered password after logout' });
    await program.stop();
    program = null;

    // Second run on the same folders: the ciphertext is still there and still opens.
    program = await startProgram({ env: dirs });
    await openPage(program.channel, 'helper');
    const enc = await program.channel.eval('helper', "return localStorage.getItem('last_password_enc')");
    assert.equal(enc, stored[0]);
    assert.equal(await invoke(program.channel, 'helper', 'decrypt_password', { ciphertext: enc }), PASSWORD);
    await program.stop();
    program = null;
    assert.deepEqual(filesContaining(home, Buffer.from(PASSWORD)), [], 'the plain password is in no file');
  } finally {
    if (program) await program.stop();
    await service.close();
  }
});

test('a fresh start with no session shows the login window from the day widget\'s page', async () => {
  const program = await startProgram();
  try {
    await until(async () => (await labels(program.channel)).includes('login'), { what: 'login window', timeoutMs: 9000 });
    // The day widget is on screen from the start (parked, still visible), so
    // the safety net never has to step in.
    assert.ok((await labels(program.channel)).includes('desktop-day'));
    assert.equal(program.stderr().includes('[startup-safety-net]'), false, program.stderr());
  } finally {
    await program.stop();
  }
});
