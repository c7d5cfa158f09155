'use strict';
// Starts in hostile folders: a temp folder that is full, or whose private
// name another user took, must not stop the program; the data folder that
// holds the session token is the user's alone.
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { test } = require('node:test');
const { startProgram, until, BINARY } = require('./program.js');

const uid = process.getuid();
const isRoot = uid === 0;

// Starts the program with TMPDIR at `tmp` and waits for the day widget and
// the login window, the first windows of every start.
async function startsIn(tmp) {
  const program = await startProgram({ env: { TMPDIR: tmp } });
  try {
    await until(async () => {
      const labels = (await program.channel.windows()).map((w) => w.label);
      return labels.includes('desktop-day') && labels.includes('login');
    }, { what: 'the first windows', timeoutMs: 20000 });
    await new Promise((r) => setTimeout(r, 500));  // past the setup step's end
    assert.equal(program.child.exitCode, null, program.stderr());
    assert.equal(program.child.signalCode, null, program.stderr());
    const data = path.join(program.home, 'xdg_data_home', 'app.norlet.desktop');
    return { stderr: program.stderr(), data, program };
  } catch (e) {
    await program.stop();
    throw e;
  }
}

test('a private temp name taken by another user: the program starts in a fresh private folder', async () => {
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'norlet-tmp-'));
  const taken = path.join(tmp, `norlet-${uid}`);
  if (isRoot) {
    fs.mkdirSync(taken, { mode: 0o700 });
    fs.chownSync(taken, 65534, 65534);
  } else {
    fs.writeFileSync(taken, 'not a folder');  // another user's folder cannot be made without root
  }
  const { stderr, data, program } = await startsIn(tmp);
  try {
    assert.match(stderr, new RegExp(`\\[folders\\] .*norlet-${uid} .*; using .*norlet-${uid}-\\w{6} instead`));
    const fresh = fs.readdirSync(tmp).filter((n) => n.startsWith(`norlet-${uid}-`));
    assert.equal(fresh.length, 1);
    const info = fs.statSync(path.join(tmp, fresh[0]));
    assert.equal(info.mode & 0o777, 0o700);
    assert.equal(info.uid, uid);
    // The data folder and the web view's storage with the token: only the user may enter.
    await until(() => fs.existsSync(path.join(data, 'webview')), { what: 'web view storage' });
    assert.equal(fs.statSync(data).mode & 0o777, 0o700);
    assert.equal(fs.statSync(path.join(data, 'webview')).mode & 0o777, 0o700);
  } finally {
    await program.stop();
    fs.rmSync(tmp, { recursive: true, force: true });
  }
});

test('a full temp folder: the program starts and its tray icon image lives in the data folder', async (t) => {
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'norlet-full-'));
  const mounted = spawnSync('mount', ['-t', 'tmpfs', '-o', 'size=64k,mode=1777', 'tmpfs', tmp]).status === 0;
  if (!mounted) {
    fs.rmSync(tmp, { recursive: true, force: true });
    t.skip('mounting a small file system needs root');
    return;
  }
  let program;
  try {
    // Fill it to the last block.
    const fd = fs.openSync(path.join(tmp, 'filler'), 'w');
    try { for (;;) fs.writeSync(fd, Buffer.alloc(4096)); } catch (e) { assert.equal(e.code, 'ENOSPC'); }
    fs.closeSync(fd);
    let started;
    ({ program, ...started } = await startsIn(tmp));
    assert.ok(fs.statSync(path.join(started.data, 'tray', 'tray-norlet.png')).size > 0, started.stderr);
  } finally {
    if (program) await program.stop();
    spawnSync('umount', [tmp]);
    fs.rmSync(tmp, { recursive: true, force: true });
  }
});

// The suites nest their folders under TMPDIR, and a long one makes the
// single-instance socket's path pass the socket-address limit.
test('a runtime folder past the socket-address limit: the program starts, a second launch hands over, and quit_app through a page ends it', async () => {
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'norlet-long-'));
  const runtime = path.join(tmp, 'r'.repeat(60), 'u'.repeat(60));
  fs.mkdirSync(runtime, { recursive: true, mode: 0o700 });
  assert.ok(path.join(runtime, 'app.norlet.desktop.instance.sock').length > 108);
  const program = await startProgram({ env: { XDG_RUNTIME_DIR: runtime } });
  try {
    await until(async () => (await program.channel.windows()).some((w) => w.label === 'desktop-day'),
      { what: 'the day widget', timeoutMs: 20000 });
    assert.ok(fs.existsSync(path.join(runtime, 'app.norlet.desktop.instance.sock')), program.stderr());
    const env = Object.assign({}, process.env, {
      HOME: program.home, XDG_RUNTIME_DIR: runtime, NORLET_TEST_CHANNEL: '',
    });
    for (const name of ['XDG_DATA_HOME', 'XDG_CONFIG_HOME', 'XDG_CACHE_HOME', 'XDG_STATE_HOME']) {
      env[name] = path.join(program.home, name.toLowerCase());
    }
    const second = spawnSync(BINARY, [], { env, timeout: 20000, encoding: 'utf8' });
    assert.equal(second.status, 0, second.stderr);
    assert.doesNotMatch(second.stderr, /socket path too long/);
    assert.equal(program.child.exitCode, null, 'the first instance runs on');

    await program.channel.open('caller', 'lib/licenses/DOMPurify-LICENSE.txt');
    await until(async () => {
      try { return await program.channel.eval('caller', "return typeof window.__HOST__ === 'object'"); } catch (_) { return false; }
    }, { what: 'page in caller' });
    await program.channel.eval('caller', "__HOST__.core.invoke('quit_app'); return true;").catch(() => null);
    const end = await Promise.race([program.exited, new Promise((r) => setTimeout(() => r('still running'), 10000))]);
    assert.deepEqual(end, { code: 0, signal: null }, program.stderr().slice(-2000));
  } finally {
    await program.stop();
    fs.rmSync(tmp, { recursive: true, force: true });
  }
});
