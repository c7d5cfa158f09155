'use strict';
// What the program costs while nothing happens: signed in against the stand-in
// service, the day and the month widget shown, IDLE_S seconds without any
// traffic on the test channel. The figure is CPU time (user + system, from
// /proc) of every process of the program, in percent of one core, so other
// load on the machine weighs little. The floor beside it: a bare WebKitGTK
// window on a static page (bench/gtk/webkit_reference.cpp), measured the same
// way, and the same window again with one text ticking each second, as the day
// widget's top-bar clock ticks: what a repaint a second costs this web view
// whatever the page, with the engine's default (GPU) compositing and again set
// up as the program sets up its widgets (software rendering, a transparent
// window of the day widget's size), and once more with what the program adds
// around them at the least (its own process's allocator setting and one
// 100 ms timer, as the widgets' window timers wake the main loop): the floor
// of a program built this way. After the program's idle window the day
// widget's clock is stopped for a second window: what the program costs
// without its repaint a second. Rounds interleave them.
//
//   bench/idle/run            ROUNDS=2 IDLE_S=60 by default
//   PROFILE=1 bench/idle/run  also counts, in both widget pages over the idle
//                             window, DOM mutations (each a style pass and a
//                             repaint) and the callbacks of timers and frames
//                             set during it (timers set before are not seen)
//   OTHER=<binary>            also measures that build of the program in every
//                             round (an earlier one, for before and after)
//   COMPOSITOR=1              also measures the program under xfwm4 on a
//                             display of its own, its compositor on and off,
//                             side by side in every round
const fs = require('node:fs');
const path = require('node:path');
const { spawn } = require('node:child_process');
const root = path.join(__dirname, '..', '..');
const { startProgram, until } = require(path.join(root, 'tests', 'e2e', 'program.js'));
const { startFakeService } = require(path.join(root, 'dev', 'local-service', 'server.js'));
const { startDesktop } = require(path.join(root, 'tests', 'e2e', 'real_desktop.js'));

const ROUNDS = Number(process.env.ROUNDS || 2);
const IDLE_S = Number(process.env.IDLE_S || 60);
const SETTLE_MS = Number(process.env.SETTLE_MS || 15000);
const PROFILE = process.env.PROFILE === '1';
const OTHER = process.env.OTHER || '';
const COMPOSITOR = process.env.COMPOSITOR === '1';
const REFERENCE = path.join(root, 'build', 'bench', 'gtk', 'norlet_webkit_reference');
const PAGE_FILE = path.join(root, 'node_modules', 'dompurify', 'LICENSE');
const TICK = 100; // USER_HZ on Linux

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const load = () => fs.readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor((s.length - 1) / 2)]; };

function stat(pid) {
  const text = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
  const rest = text.slice(text.lastIndexOf(')') + 2).split(' ');
  return { ppid: Number(rest[1]), ticks: Number(rest[11]) + Number(rest[12]) };
}
function comm(pid) {
  try { return fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim(); } catch (_) { return '?'; }
}

// CPU ticks of the process and of everything under it, by pid.
function treeTicks(rootPid) {
  const parent = new Map();
  const ticks = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const s = stat(Number(entry));
      parent.set(Number(entry), s.ppid);
      ticks.set(Number(entry), s.ticks);
    } catch (_) { /* gone */ }
  }
  const inTree = (pid) => { for (let p = pid, n = 0; p > 1 && n < 64; p = parent.get(p), n++) if (p === rootPid) return true; return false; };
  const out = new Map();
  for (const [pid, t] of ticks) if (inTree(pid)) out.set(pid, t);
  return out;
}

// Voluntary context switches (a thread going to sleep, so one per wake-up)
// of every thread of the given processes, keyed "process/thread:tid".
function threadSwitches(pids) {
  const out = new Map();
  for (const pid of pids) {
    const name = comm(pid);
    let tasks = [];
    try { tasks = fs.readdirSync(`/proc/${pid}/task`); } catch (_) { continue; }
    for (const tid of tasks) {
      try {
        const status = fs.readFileSync(`/proc/${pid}/task/${tid}/status`, 'utf8');
        const n = Number((/^voluntary_ctxt_switches:\s+(\d+)/m.exec(status) || [0, 0])[1]);
        const thread = (/^Name:\s+(.*)$/m.exec(status) || [0, '?'])[1];
        out.set(`${name}/${thread}:${tid}`, n);
      } catch (_) { /* gone */ }
    }
  }
  return out;
}

// Wake-ups a second per thread name (threads of one name summed), busiest first.
function wakeRates(before, after, seconds) {
  const rates = {};
  for (const [key, n] of after) {
    const name = key.slice(0, key.lastIndexOf(':'));
    rates[name] = (rates[name] || 0) + (n - (before.get(key) || 0)) / seconds;
  }
  return Object.entries(rates).filter(([, v]) => v >= 0.05).sort((a, b) => b[1] - a[1]);
}

// Percent of one core over the window, per process name and in all, and the
// wake-ups a second of each thread.
async function idleCpu(rootPid) {
  const before = treeTicks(rootPid);
  const switchesBefore = threadSwitches(before.keys());
  const t0 = process.hrtime.bigint();
  await sleep(IDLE_S * 1000);
  const after = treeTicks(rootPid);
  const switchesAfter = threadSwitches(after.keys());
  const seconds = Number(process.hrtime.bigint() - t0) / 1e9;
  const parts = {};
  let total = 0;
  for (const [pid, t] of after) {
    const used = (t - (before.get(pid) || 0)) / TICK;
    total += used;
    const name = comm(pid);
    parts[name] = (parts[name] || 0) + used;
  }
  const pct = (s) => (100 * s) / seconds;
  const wakes = wakeRates(switchesBefore, switchesAfter, seconds);
  return { total: pct(total), parts: Object.fromEntries(Object.entries(parts).map(([k, v]) => [k, pct(v)])), wakes, load: load() };
}

const fmt = (r) => `${r.total.toFixed(2)}% (${Object.entries(r.parts).filter(([, v]) => v > 0.005).map(([k, v]) => `${k} ${v.toFixed(2)}`).join(', ') || 'nothing'}; load ${r.load})`
  + `\n    wake-ups/s: ${r.wakes.map(([k, v]) => `${k} ${v.toFixed(1)}`).join(', ') || 'none'}`;

// A seconds clock like the day widget's, started from the next whole second.
const CLOCK = `const c = document.body.appendChild(document.createElement('div'));
  const pad = (n) => String(n).padStart(2, '0');
  const tick = () => { const n = new Date(); c.textContent = pad(n.getHours()) + ':' + pad(n.getMinutes()) + ':' + pad(n.getSeconds()); };
  tick(); setTimeout(() => { tick(); setInterval(tick, 1000); }, 1000 - (Date.now() % 1000)); return true;`;

async function floorRound(withClock, setUp = '') {
  const child = spawn(REFERENCE, ['related', PAGE_FILE, ...(setUp ? [setUp] : [])], { stdio: ['pipe', 'pipe', 'ignore'] });
  try {
    await new Promise((resolve, reject) => {
      let out = '';
      child.stdout.on('data', (c) => { out += c; if (out.includes('loaded 0')) resolve(); });
      child.on('exit', () => reject(new Error('reference ended')));
      setTimeout(() => reject(new Error('reference did not load')), 30000);
    });
    if (withClock) {
      await new Promise((resolve, reject) => {
        let out = '';
        child.stdout.on('data', (c) => { out += c; if (/result true|error/.test(out)) (out.includes('result true') ? resolve() : reject(new Error(out.trim()))); });
        child.stdin.write(`eval 0 ${CLOCK.replace(/\n\s*/g, ' ')}\n`);
      });
    }
    await sleep(SETTLE_MS);
    return await idleCpu(child.pid);
  } finally {
    child.stdin.end('quit\n');
    child.kill('SIGTERM');
  }
}

// Counters injected into a page: timer and frame callbacks, and DOM mutations
// (each one a style recalculation and a repaint of what it touched).
const COUNTERS = `
  if (!window.__idleCounts) {
    const c = window.__idleCounts = { timeout: 0, interval: 0, raf: 0, mutations: 0, sites: {} };
    const site = () => { const s = (new Error().stack || '').split('\\n')[3] || ''; return s.trim().slice(0, 120); };
    const wrap = (name, kind) => { const orig = window[name]; window[name] = function (fn, ...rest) {
      const where = site();
      if (typeof fn !== 'function') return orig.call(window, fn, ...rest);
      return orig.call(window, function (...a) { c[kind]++; c.sites[kind + ' ' + where] = (c.sites[kind + ' ' + where] || 0) + 1; return fn.apply(this, a); }, ...rest);
    }; };
    wrap('setTimeout', 'timeout'); wrap('setInterval', 'interval'); wrap('requestAnimationFrame', 'raf');
    new MutationObserver((list) => { c.mutations += list.length; }).observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
  }
  window.__idleCounts.start = JSON.parse(JSON.stringify(window.__idleCounts));
  return true;`;
const COUNTS = `const c = window.__idleCounts; if (!c) return null; const d = {};
  for (const k of ['timeout', 'interval', 'raf', 'mutations']) d[k] = c[k] - c.start[k];
  d.sites = Object.entries(c.sites).map(([k, v]) => [k, v - (c.start.sites[k] || 0)]).filter(([, v]) => v > 0).sort((a, b) => b[1] - a[1]).slice(0, 8);
  return d;`;

async function programRound(command, env) {
  const service = await startFakeService({ host: '127.0.0.9' });
  const program = await startProgram(Object.assign(command ? { command } : {}, env ? { env } : {}));
  const { channel } = program;
  const day = (js) => channel.eval('desktop-day', js);
  try {
    const user = service.state.users[0];
    const d = new Date();
    const date = `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
    for (let i = 0; i < 8; i++) {
      service.state.todos.push({ id: i + 1, title: `Item ${i}`, start_time: `${date}T${String(8 + i).padStart(2, '0')}:00:00`,
        status: 'pending', created_by_id: user.user_id });
    }
    const login = await (await fetch(`${service.url}/api/auth/login`, { method: 'POST', headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ username: user.username, password: user.password }) })).json();
    await until(async () => (await channel.windows()).some((w) => w.label === 'desktop-day'), { timeoutMs: 30000, what: 'day widget' });
    await until(async () => { try { return await day("return typeof __HOST__ === 'object' && typeof DesktopDay === 'object'"); } catch (_) { return false; } },
      { timeoutMs: 30000, what: 'day page bridge' });
    await day(`await __HOST__.core.invoke('save_credentials', ${JSON.stringify({ token: login.token, serverUrl: service.url })});
      await __HOST__.core.invoke('save_user_info', { userInfo: ${JSON.stringify(JSON.stringify({ user_id: user.user_id }))} });
      location.reload(); return true`);
    await until(async () => { try { return await day('return !!(window.DesktopDay && DesktopDay.ws && DesktopDay.ws.readyState === 1)'); } catch (_) { return false; } },
      { timeoutMs: 30000, what: 'day page socket' });
    await day("await __HOST__.core.invoke('ensure_desktop_month_view'); return true");
    await until(async () => { const w = (await channel.windows()).find((x) => x.label === 'desktop-month'); return w && w.visible; },
      { timeoutMs: 30000, what: 'month widget shown' });
    await until(async () => { try { return await channel.eval('desktop-month', "return document.readyState === 'complete'"); } catch (_) { return false; } },
      { timeoutMs: 30000, what: 'month page' });
    await sleep(SETTLE_MS);
    if (PROFILE) for (const label of ['desktop-day', 'desktop-month']) await channel.eval(label, COUNTERS);
    const reqBefore = service.state.requests.length;
    const cpu = await idleCpu(program.child.pid);
    cpu.requests = service.state.requests.length - reqBefore;
    if (PROFILE) {
      cpu.counts = {};
      for (const label of ['desktop-day', 'desktop-month']) cpu.counts[label] = await channel.eval(label, COUNTS);
    }
    await day(`const T = DesktopDay._timers; clearTimeout(T.clockAlign); clearInterval(T.clock);
      if (DesktopDay._clockTick) SecondTick.stop(DesktopDay._clockTick); return true`);
    await sleep(3000);
    cpu.noClock = await idleCpu(program.child.pid);
    return cpu;
  } finally {
    await program.stop();
    await service.close();
  }
}

(async () => {
  const ours = [];
  const other = [];
  const floor = [];
  const clock = [];
  const widgetClock = [];
  const programClock = [];
  const composited = {};
  for (let r = 0; r < ROUNDS; r++) {
    const f = await floorRound(false);
    console.log(`round ${r + 1} floor: ${fmt(f)}`);
    floor.push(f);
    const c = await floorRound(true);
    console.log(`round ${r + 1} floor with a seconds clock: ${fmt(c)}`);
    clock.push(c);
    const w = await floorRound(true, 'widget');
    console.log(`round ${r + 1} floor with a seconds clock, set up as a widget: ${fmt(w)}`);
    widgetClock.push(w);
    const a = await floorRound(true, 'program');
    console.log(`round ${r + 1} floor with a seconds clock, set up as the program's widget: ${fmt(a)}`);
    programClock.push(a);
    if (OTHER) {
      const o = await programRound(OTHER);
      console.log(`round ${r + 1} ${OTHER}: ${fmt(o)}; service requests ${o.requests}`);
      if (o.counts) console.log(JSON.stringify(o.counts));
      other.push(o);
    }
    const p = await programRound();
    console.log(`round ${r + 1} program: ${fmt(p)}; service requests ${p.requests}`);
    if (p.counts) console.log(JSON.stringify(p.counts));
    console.log(`round ${r + 1} program, its clock stopped: ${fmt(p.noClock)}`);
    ours.push(p);
    if (COMPOSITOR) {
      for (const manager of ['xfwm4-compositing', 'xfwm4']) {
        const desktop = await startDesktop(manager);
        try {
          const q = await programRound(undefined, { DISPLAY: desktop.display.display });
          console.log(`round ${r + 1} program under ${manager === 'xfwm4' ? 'xfwm4, compositor off' : 'xfwm4, compositor on'}: ${fmt(q)}`);
          (composited[manager] = composited[manager] || []).push(q);
        } finally {
          await desktop.stop();
        }
      }
    }
  }
  const m = (xs) => median(xs.map((x) => x.total)).toFixed(2);
  console.log(`idle ${IDLE_S} s, median of ${ROUNDS}: program ${m(ours)}% of one core `
    + `(goal 0.5%)${OTHER ? `, ${OTHER} ${m(other)}%` : ''}, the program with its clock stopped ${m(ours.map((x) => x.noClock))}%, `
    + `bare WebKitGTK floor ${m(floor)}%, the same with a seconds clock ${m(clock)}%, `
    + `set up as a widget ${m(widgetClock)}%, and as the program's widget ${m(programClock)}%`
    + (COMPOSITOR ? `; under xfwm4 with its compositor ${m(composited['xfwm4-compositing'])}%, without ${m(composited.xfwm4)}%` : ''));
  console.log(`ratio: program / floor set up as the program's widget = ${(m(ours) / m(programClock)).toFixed(2)}x `
    + `(goal 1.3x or less; load now ${load()})`);
})().catch((e) => { console.error('[bench] idle failed:', e.message); process.exitCode = 1; });
