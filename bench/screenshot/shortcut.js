'use strict';
// Ctrl+Shift+S to the overlay on the X screen, through the real program with
// the day widget shown and signed in: the time from the key press (xdotool)
// to the overlay mapped, which is after the day widget is off the screen and
// the monitor captured. Median of RUNS, next to a bare xdotool run.
// NORLET_BINARY picks the program (e.g. an older build to compare).
const path = require('node:path');
const { execFile } = require('node:child_process');
const { startProgram, until } = require(path.join(__dirname, '..', '..', 'tests', 'e2e', 'program.js'));
const { startFakeService } = require(path.join(__dirname, '..', '..', 'dev', 'local-service', 'server.js'));

const RUNS = Number(process.env.RUNS || 15);
const PARK = [5, 1075];
const xdo = (...args) => new Promise((resolve, reject) => {
  execFile('xdotool', args.map(String), { timeout: 15000 }, (err, out) => (err ? reject(err) : resolve(out)));
});
const median = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const now = () => Number(process.hrtime.bigint()) / 1e6;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

(async () => {
  const program = await startProgram();
  const { channel } = program;
  const service = await startFakeService({ host: '127.0.0.7' });
  const invoke = (label, cmd, args) =>
    channel.eval(label, `return await __HOST__.core.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args)})`);
  const overlay = () => channel.value({ op: 'screenshot_overlay' });
  const day = async () => (await channel.windows()).find((w) => w.label === 'desktop-day');
  try {
    await until(() => program.stderr().includes('[desktop-day] close via OFFSCREEN-MOVE'), { timeoutMs: 20000, what: 'day page' });
    const user = service.state.users[0];
    service.state.tokens.set('tok-bench', user);
    await channel.open('bench', 'lib/licenses/DOMPurify-LICENSE.txt');
    await until(async () => {
      try { return await channel.eval('bench', "return typeof window.__HOST__ === 'object'"); } catch (_) { return false; }
    }, { what: 'bench page' });
    await invoke('bench', 'save_credentials', { token: 'tok-bench', serverUrl: service.url });
    await invoke('bench', 'save_user_info', { userInfo: JSON.stringify({ user_id: user.user_id, username: user.username }) });
    await invoke('bench', 'on_login_success', {});
    const shown = async () => {
      const w = await day();
      return !!w && w.visible && w.x >= 0 && w.x < 1920 && w.y >= 0 && w.y < 1080;
    };
    await until(shown, { timeoutMs: 20000, what: 'day widget on screen' });
    await sleep(1500);  // its page painted

    const bare = [];
    for (let i = 0; i < RUNS; i += 1) {
      const t0 = now();
      await xdo('key', '--delay', '0', 'shift');
      bare.push(now() - t0);
    }
    const times = [];
    for (let i = 0; i < RUNS; i += 1) {
      await xdo('mousemove', ...PARK);
      const t0 = now();
      await xdo('key', '--delay', '0', 'ctrl+shift+s');
      // Polled as fast as the channel answers.
      await until(async () => (await overlay()).mapped, { everyMs: 0, timeoutMs: 10000, what: 'overlay mapped' });
      times.push(now() - t0);
      await until(async () => (await overlay()).grabbed, { timeoutMs: 10000, what: 'overlay grab' });
      await xdo('key', 'Escape');
      await until(async () => { const s = await overlay(); return !s.visible && !s.grabbed; }, { what: 'overlay closed' });
      await until(shown, { timeoutMs: 10000, what: 'day widget back' });
      await sleep(500);
    }
    const fmt = (xs) => xs.map((x) => x.toFixed(1)).join(' ');
    console.log(`Ctrl+Shift+S to the overlay mapped, day widget shown (${RUNS} runs)`);
    console.log(`  median ${median(times).toFixed(1)} ms  [${fmt(times)}]`);
    console.log(`  a bare xdotool key run: median ${median(bare).toFixed(1)} ms (inside the figure above)`);
    const waited = program.stderr().split('\n').filter((l) => l.includes('still on the screen')).length;
    if (waited) console.log(`  the off-screen wait hit its bound ${waited} times`);
  } finally {
    await service.close();
    await program.stop();
  }
})().catch((e) => { console.error(e); process.exit(1); });
