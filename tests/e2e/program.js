'use strict';
// Client library for end-to-end tests: starts the real program with the
// loopback test channel and talks to it one JSON line at a time.
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');

const ROOT = path.resolve(__dirname, '..', '..');
const BINARY = process.env.NORLET_BINARY || path.join(ROOT, 'build', 'norlet');
const START_TIMEOUT_MS = 20000;
const REQUEST_TIMEOUT_MS = 30000;

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

function withTimeout(promise, ms, what) {
  let timer;
  return Promise.race([
    promise,
    new Promise((_, reject) => { timer = setTimeout(() => reject(new Error(`${what}: no answer in ${ms} ms`)), ms); }),
  ]).finally(() => clearTimeout(timer));
}

class Channel {
  constructor(socket) {
    this.socket = socket;
    this.buffer = '';
    this.waiting = [];
    socket.setEncoding('utf8');
    socket.on('data', (chunk) => {
      this.buffer += chunk;
      let nl;
      while ((nl = this.buffer.indexOf('\n')) >= 0) {
        const line = this.buffer.slice(0, nl);
        this.buffer = this.buffer.slice(nl + 1);
        const next = this.waiting.shift();
        if (next) next.resolve(JSON.parse(line));
      }
    });
    const failAll = (err) => { for (const w of this.waiting.splice(0)) w.reject(err); };
    socket.on('error', failAll);
    socket.on('close', () => failAll(new Error('test channel closed')));
  }

  // Sends one request; resolves with the whole answer object.
  request(message, timeoutMs = REQUEST_TIMEOUT_MS) {
    const answer = new Promise((resolve, reject) => this.waiting.push({ resolve, reject }));
    this.socket.write(JSON.stringify(message) + '\n');
    return withTimeout(answer, timeoutMs, message.op);
  }

  // Like request, but resolves with the value and rejects with the error text.
  async value(message, timeoutMs) {
    const answer = await this.request(message, timeoutMs);
    if (!answer.ok) throw new Error(String(answer.error));
    return answer.value;
  }

  windows() { return this.value({ op: 'windows' }); }
  open(label, url, extra = {}) { return this.value(Object.assign({ op: 'open', label, url }, extra)); }
  // Runs `js` as the body of an async function in window `label`.
  eval(label, js, timeoutMs) { return this.value({ op: 'eval', label, js }, timeoutMs); }
  screenshot(label, file) { return this.value({ op: 'screenshot', label, path: file }); }

  // Queues answers for the next native file dialogs, one each, in order: a
  // list of paths (open), one path (save) or null (cancel).
  pick(...answers) { return this.value({ op: 'pick', answers }); }
  // What each dialog asked for: kind, title, filters, default_name, owner, answer.
  picked() { return this.value({ op: 'picked' }); }
  // The desktop model's top-level windows, top of the z-order first.
  desktop() { return this.value({ op: 'desktop' }); }
  // Plays a scenario of the simulated shell; answers the z-order before and
  // after and the created, destroyed and changed windows.
  shell(action, extra = {}) { return this.value(Object.assign({ op: 'shell', action }, extra)); }
  showDesktop() { return this.shell('show-desktop'); }
  foregroundApp(rect, extra = {}) { return this.shell('foreground-app', Object.assign({ rect }, extra)); }
  closeApp(handle) { return this.shell('close-app', handle === undefined ? {} : { handle }); }
  click(x, y, button = 'left') { return this.shell('click', { x, y, button }); }
  // A button held down until release(): pollers of the button state see it.
  press(x, y, button = 'left') { return this.shell('press', { x, y, button }); }
  release(x, y, button = 'left') { return this.shell('release', { x, y, button }); }
  // The pointer travels to (x, y), with a button held when a press came before.
  move(x, y) { return this.shell('move', { x, y }); }
  // `vk` is a virtual-key code or one character; modifiers: ctrl, shift, alt, win.
  key(vk, modifiers = []) { return this.shell('key', { vk, modifiers }); }
  // A model timer on the channel's hidden probe window; 0 kills it.
  timer(id, periodMs) { return this.value({ op: 'timer', id, period_ms: periodMs }); }
  // Advances the virtual clock (NORLET_TEST_CLOCK=virtual) through every
  // deadline on the way; answers { now_ms, unix_ms, steps, fired }.
  advanceClock(ms) { return this.value({ op: 'clock', advance_ms: ms }); }

  close() { this.socket.destroy(); }
}

// Polls `check` (an async predicate) every `everyMs` until it holds; bounded.
async function until(check, { timeoutMs = 10000, everyMs = 50, what = 'condition' } = {}) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const result = await check();
    if (result) return result;
    if (Date.now() > end) throw new Error(`${what} not met within ${timeoutMs} ms`);
    await new Promise((r) => setTimeout(r, everyMs));
  }
}

// Starts the program in fresh XDG folders of its own (so instances never meet
// through the single-instance socket or share storage).
// `command` starts it through another command (scripts/run) that execs or
// starts the binary with the same environment.
let started = 0;

async function startProgram({ env = {}, command = BINARY } = {}) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'norlet-e2e-'));
  const dirs = {};
  for (const name of ['XDG_DATA_HOME', 'XDG_CONFIG_HOME', 'XDG_CACHE_HOME', 'XDG_RUNTIME_DIR', 'XDG_STATE_HOME']) {
    dirs[name] = path.join(home, name.toLowerCase());
    fs.mkdirSync(dirs[name], { mode: 0o700 });
  }
  const port = await freePort();
  const child = spawn(command, [], {
    env: Object.assign({}, process.env, dirs, { HOME: home, NORLET_TEST_CHANNEL: `127.0.0.1:${port}` }, env),
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  let stdout = '';
  child.stdout.setEncoding('utf8');
  child.stdout.on('data', (c) => { stdout += c; });
  child.stderr.setEncoding('utf8');
  // scripts/e2e keeps this folder when the suite fails: the whole stderr,
  // where a failure message holds only its end.
  if (process.env.NORLET_E2E_LOGS) {
    fs.mkdirSync(process.env.NORLET_E2E_LOGS, { recursive: true });
    const file = path.join(process.env.NORLET_E2E_LOGS, `program-${++started}-${child.pid}.stderr`);
    const log = fs.createWriteStream(file);
    child.stderr.on('data', (c) => log.write(c));
    child.stderr.on('end', () => log.end());
  }
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  const listening = new Promise((resolve, reject) => {
    child.stderr.on('data', (chunk) => {
      stderr += chunk;
      if (stderr.includes('[test-channel] listening')) resolve();
    });
    exited.then((e) => reject(new Error(`program ended before the test channel opened (${JSON.stringify(e)}):\n${stderr}`)));
  });
  await withTimeout(listening, START_TIMEOUT_MS, 'program start');
  const socket = net.connect(port, '127.0.0.1');
  await withTimeout(new Promise((resolve, reject) => { socket.once('connect', resolve); socket.once('error', reject); }),
    START_TIMEOUT_MS, 'connect');
  const channel = new Channel(socket);

  return {
    channel,
    child,
    home,
    stderr: () => stderr,
    stdout: () => stdout,
    exited,
    async stop() {
      channel.close();
      if (child.exitCode === null && child.signalCode === null) {
        child.kill('SIGTERM');
        const timer = setTimeout(() => child.kill('SIGKILL'), 3000);
        await exited;
        clearTimeout(timer);
      }
      // The web processes may still be writing their caches for a moment;
      // whatever is left goes with the suite's temporary folder.
      try {
        fs.rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
      } catch (_) { /* best effort */ }
    },
  };
}

module.exports = { startProgram, until, Channel, ROOT, BINARY };
