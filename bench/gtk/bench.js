'use strict';
// Figures of the real backend beside the floor of the stack: the same page in
// plain WebKitGTK views (webkit_reference.cpp), with related views (one web
// process) and without (a process each). The programs run one after another,
// interleaved in every round, so that the machine's load weighs on each alike;
// the ratios are of the medians over the rounds.
//
// Figures: PSS of 1, 3 and 6 windows; start to first load; the bridge round
// trip per call: its p50, p99 and mean. The page's clock moves in whole
// milliseconds, so each call's end is stamped with it and the calls that end
// within one millisecond are spread evenly over it; a call's time is the gap
// between its end and the one before (the calls run back to back). A call
// slower than a millisecond is measured to about half a millisecond; the mean
// is exact.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const readline = require('node:readline');
const { spawn } = require('node:child_process');
const { ROOT, startProgram, until } = require(path.join(__dirname, '..', '..', 'tests', 'e2e', 'program.js'));

const PAGE = 'lib/licenses/DOMPurify-LICENSE.txt';
const PAGE_FILE = path.join(ROOT, 'node_modules', 'dompurify', 'LICENSE');
const REFERENCE = path.join(ROOT, 'build', 'bench', 'gtk', 'norlet_webkit_reference');
const ROUNDS = Number(process.env.ROUNDS || 3);
const CALLS = Number(process.env.CALLS || 5000);
// Another build of the program measured beside in every round (before and after).
const OTHER = process.env.OTHER || '';
const SETTLE_MS = 1500;
const STEP_TIMEOUT_MS = 30000;

const load = () => fs.readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
const settle = () => new Promise((r) => setTimeout(r, SETTLE_MS));
const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor((s.length - 1) / 2)]; };

function children(pid) {
  const out = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (ppid === pid) out.push(Number(entry));
    } catch (_) { /* gone */ }
  }
  return out;
}

// PSS in MiB summed over the program and every process it started, with the
// share of each. Other programs on the machine that map the same libraries
// lower PSS; the private part (USS) does not move with them.
function pss(root) {
  let total = 0;
  let uss = 0;
  const parts = [];
  const queue = [root];
  while (queue.length) {
    const pid = queue.shift();
    try {
      const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      const kib = (field) => Number((new RegExp(`^${field}:\\s+(\\d+)`, 'm').exec(rollup) || [0, 0])[1]);
      const mib = kib('Pss') / 1024;
      total += mib;
      uss += (kib('Private_Clean') + kib('Private_Dirty')) / 1024;
      parts.push(`${fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim()} ${mib.toFixed(1)}`);
    } catch (_) { /* gone */ }
    queue.push(...children(pid));
  }
  return { mib: total, uss, parts: parts.join(', ') };
}

// The same 1 KB JSON call in both programs: Norlet's through its bridge to a
// real command, the reference's straight to its message handler.
function roundTripBody(call) {
  return `
    const text = 'x'.repeat(1024 - 16);
    const call = ${call};
    for (let i = 0; i < 20; i++) await call();
    const ends = new Float64Array(${CALLS} + 1);
    ends[0] = performance.now();
    for (let i = 1; i <= ${CALLS}; i++) { await call(); ends[i] = performance.now(); }
    return Array.from(ends);`;
}

// Per-call times in ms from the coarse end stamps (see the top).
function callTimes(ends) {
  const at = new Array(ends.length);
  for (let i = 0; i < ends.length;) {
    let j = i;
    while (j < ends.length && ends[j] === ends[i]) j++;
    // ends[i..j) share one stamp: spread over the millisecond after it.
    for (let k = i; k < j; k++) at[k] = ends[i] + (k - i + 1) / (j - i + 1);
    i = j;
  }
  at[0] = ends[0];  // the start stamp itself
  const times = [];
  for (let i = 1; i < at.length; i++) times.push(Math.max(0, at[i] - at[i - 1]));
  return times;
}
function quantile(xs, q) { const s = [...xs].sort((a, b) => a - b); return s[Math.min(s.length - 1, Math.floor(q * s.length))]; }
function callFigures(ends) {
  const times = callTimes(ends);
  return { p50: quantile(times, 0.5), p99: quantile(times, 0.99), max: Math.max(...times),
    mean: (ends[ends.length - 1] - ends[0]) / (ends.length - 1), over1: times.filter((t) => t > 1).length, n: times.length };
}
const NORLET_CALL = "() => __HOST__.core.invoke('save_user_info', { userInfo: text })";
const REFERENCE_CALL = `async () => JSON.parse(await window.webkit.messageHandlers.ref.postMessage(
  JSON.stringify({ cmd: 'save_user_info', args: { userInfo: text }, key: 'k'.repeat(20), token: 't'.repeat(32) })))`;
const LOADED_AT = "const n = performance.getEntriesByType('navigation')[0]; return performance.timeOrigin + n.loadEventEnd;";

function removeHome(home) {
  try {
    fs.rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  } catch (_) { /* a cache still being written; the system's temp cleaning takes it */ }
}

function freshHome() {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'norlet-bench-'));
  const env = { HOME: home, TMPDIR: home };
  for (const name of ['XDG_DATA_HOME', 'XDG_CONFIG_HOME', 'XDG_CACHE_HOME', 'XDG_RUNTIME_DIR', 'XDG_STATE_HOME']) {
    env[name] = path.join(home, name.toLowerCase());
    fs.mkdirSync(env[name], { mode: 0o700 });
  }
  return { home, env };
}

// The reference program, driven over its stdin and stdout.
async function runReference(mode, round) {
  const { home, env } = freshHome();
  const spawnedAt = Date.now();
  const child = spawn(REFERENCE, [mode, PAGE_FILE], { env: Object.assign({}, process.env, env), stdio: ['pipe', 'pipe', 'ignore'] });
  const lines = [];
  let wake = null;
  readline.createInterface({ input: child.stdout }).on('line', (l) => { lines.push(l); if (wake) wake(); });
  // The first line that starts with one of `prefixes`, as [prefix, rest].
  const next = async (...prefixes) => {
    const end = Date.now() + STEP_TIMEOUT_MS;
    for (;;) {
      for (const [i, l] of lines.entries()) {
        const prefix = prefixes.find((p) => l.startsWith(p));
        if (prefix !== undefined) return [prefix, lines.splice(i, 1)[0].slice(prefix.length)];
      }
      if (Date.now() > end) throw new Error(`reference: no ${prefixes.join(' or ')} in ${STEP_TIMEOUT_MS} ms`);
      await new Promise((r) => { wake = r; setTimeout(r, 200); });
    }
  };
  const evaluate = async (body) => {
    child.stdin.write(`eval 0 ${body.replace(/\n/g, ' ')}\n`);
    const [kind, rest] = await next('result ', 'error ');
    if (kind === 'error ') throw new Error(`reference: ${rest}`);
    return JSON.parse(rest);
  };
  const out = { name: `reference, ${mode} views`, round };
  try {
    await next('loaded 0');
    out.firstLoad = { ms: (await evaluate(LOADED_AT)) - spawnedAt, load: load() };
    if (mode === 'related') out.roundTrip = Object.assign(callFigures(await evaluate(roundTripBody(REFERENCE_CALL))), { load: load() });
    let open = 1;
    for (const want of [1, 3, 6]) {
      for (; open < want; open++) {
        child.stdin.write('open\n');
        await next(`loaded ${open}`);
      }
      await settle();
      out[`pss${want}`] = Object.assign(pss(child.pid), { load: load() });
    }
  } finally {
    const helpers = children(child.pid);
    child.stdin.end('quit\n');
    await new Promise((r) => { if (child.exitCode !== null) r(); else child.on('exit', r); setTimeout(() => { child.kill('SIGKILL'); r(); }, 5000); });
    // Its web and network processes end by themselves once it is gone.
    await until(() => helpers.every((pid) => { try { process.kill(pid, 0); return false; } catch (_) { return true; } }),
      { timeoutMs: 5000, what: 'reference helpers gone' }).catch(() => {});
    removeHome(home);
  }
  return out;
}

async function ready(channel, label) {
  await until(async () => {
    try { return await channel.eval(label, "return document.readyState === 'complete' && typeof __HOST__ === 'object'"); } catch (_) { return false; }
  }, { timeoutMs: STEP_TIMEOUT_MS, everyMs: 10, what: label });
}

async function runNorlet(round, command) {
  const { home, env } = freshHome();
  const spawnedAt = Date.now();
  const program = await startProgram(Object.assign({ env: { TMPDIR: env.TMPDIR } }, command ? { command } : {}));
  const { channel } = program;
  const out = { name: command ? `Norlet ${command}` : 'Norlet', round };
  try {
    await channel.open('bench-1', PAGE);
    await ready(channel, 'bench-1');
    out.firstLoad = { ms: (await channel.eval('bench-1', LOADED_AT)) - spawnedAt, load: load() };
    out.roundTrip = Object.assign(callFigures(await channel.eval('bench-1', roundTripBody(NORLET_CALL), 120000)), { load: load() });
    let open = 1;
    for (const want of [1, 3, 6]) {
      for (; open < want; open++) await channel.open(`bench-${open + 1}`, PAGE);
      for (let i = 1; i <= want; i++) await ready(channel, `bench-${i}`);
      await settle();
      out[`pss${want}`] = Object.assign(pss(program.child.pid), { load: load() });
    }
    const pids = new Set((await channel.windows()).map((w) => w.web_process));
    out.webProcesses = pids.size;
  } finally {
    await program.stop();
    // The start-up timeline the program wrote to its debug log.
    const log = path.join(home, `norlet-${process.getuid()}`, 'quon-wind-debug.log');
    out.timeline = fs.existsSync(log) ? fs.readFileSync(log, 'utf8').split('\n').filter((l) => l.includes('[startup]')) : [];
    removeHome(home);
  }
  return out;
}

function report(run) {
  const lines = [`-- ${run.name}, round ${run.round}`];
  if (run.firstLoad) lines.push(`   start to first load: ${run.firstLoad.ms.toFixed(0)} ms (load ${run.firstLoad.load})`);
  if (run.roundTrip) {
    const r = run.roundTrip;
    lines.push(`   round trip, 1 KB call, ${r.n} calls: p50 ${r.p50.toFixed(3)} ms, p99 ${r.p99.toFixed(3)} ms, mean ${r.mean.toFixed(3)} ms,` +
      ` slowest ${r.max.toFixed(2)} ms, ${r.over1} over 1 ms (load ${r.load})`);
  }
  for (const n of [1, 3, 6]) {
    const p = run[`pss${n}`];
    if (p) lines.push(`   PSS, ${n} window(s): ${p.mib.toFixed(1)} MiB (${p.parts}); USS ${p.uss.toFixed(1)} MiB (load ${p.load})`);
  }
  if (run.webProcesses) lines.push(`   web processes of the 6 windows: ${run.webProcesses}`);
  for (const l of run.timeline || []) lines.push(`   ${l}`);
  console.log(lines.join('\n'));
}

(async () => {
  if (!fs.existsSync(REFERENCE)) throw new Error(`${REFERENCE} is missing: build first`);
  const runs = { related: [], separate: [], norlet: [], other: [] };
  for (let round = 1; round <= ROUNDS; round++) {
    for (const [key, run] of [['related', () => runReference('related', round)], ['norlet', () => runNorlet(round)],
      ...(OTHER ? [['other', () => runNorlet(round, OTHER)]] : []), ['separate', () => runReference('separate', round)]]) {
      const result = await run();
      report(result);
      runs[key].push(result);
    }
  }
  const med = (list, pick) => median(list.map(pick));
  const fig = (key, pick) => med(runs[key], pick);
  const ratio = (a, b) => `${(a / b).toFixed(2)}x`;
  const n = { pss1: fig('norlet', (r) => r.pss1.mib), pss3: fig('norlet', (r) => r.pss3.mib), pss6: fig('norlet', (r) => r.pss6.mib),
    first: fig('norlet', (r) => r.firstLoad.ms), rtt: fig('norlet', (r) => r.roundTrip.mean),
    p50: fig('norlet', (r) => r.roundTrip.p50), p99: fig('norlet', (r) => r.roundTrip.p99) };
  const rel = { pss1: fig('related', (r) => r.pss1.mib), pss3: fig('related', (r) => r.pss3.mib), pss6: fig('related', (r) => r.pss6.mib),
    first: fig('related', (r) => r.firstLoad.ms), rtt: fig('related', (r) => r.roundTrip.mean),
    p50: fig('related', (r) => r.roundTrip.p50), p99: fig('related', (r) => r.roundTrip.p99) };
  const sep = { pss3: fig('separate', (r) => r.pss3.mib), pss6: fig('separate', (r) => r.pss6.mib), first: fig('separate', (r) => r.firstLoad.ms) };
  const firstRef = median([...runs.related, ...runs.separate].map((r) => r.firstLoad.ms));
  console.log(`\n== medians over ${ROUNDS} round(s); load now ${load()}`);
  console.log(`PSS, 1 window:  Norlet ${n.pss1.toFixed(1)} MiB, reference ${rel.pss1.toFixed(1)} MiB: ${ratio(n.pss1, rel.pss1)}`);
  console.log(`PSS, 3 windows: Norlet ${n.pss3.toFixed(1)} MiB, reference related ${rel.pss3.toFixed(1)} MiB: ${ratio(n.pss3, rel.pss3)},` +
    ` separate ${sep.pss3.toFixed(1)} MiB: ${ratio(n.pss3, sep.pss3)}`);
  console.log(`PSS, 6 windows: Norlet ${n.pss6.toFixed(1)} MiB, reference related ${rel.pss6.toFixed(1)} MiB: ${ratio(n.pss6, rel.pss6)},` +
    ` separate ${sep.pss6.toFixed(1)} MiB; against the reference's 1 window: ${ratio(n.pss6, rel.pss1)}`);
  console.log(`start to first load: Norlet ${n.first.toFixed(0)} ms, reference ${firstRef.toFixed(0)} ms: ${ratio(n.first, firstRef)}`);
  console.log(`bridge round trip, mean of a 1 KB call: Norlet ${n.rtt.toFixed(3)} ms, reference ${rel.rtt.toFixed(3)} ms: ${ratio(n.rtt, rel.rtt)}`);
  if (OTHER) {
    const o = { rtt: fig('other', (r) => r.roundTrip.mean), p50: fig('other', (r) => r.roundTrip.p50), p99: fig('other', (r) => r.roundTrip.p99) };
    console.log(`bridge round trip of ${OTHER}: mean ${o.rtt.toFixed(3)} ms (${ratio(o.rtt, rel.rtt)}), p50 ${o.p50.toFixed(3)} ms,` +
      ` p99 ${o.p99.toFixed(3)} ms (${ratio(o.p99, rel.p99)})`);
  }
  console.log(`bridge round trip, p50: Norlet ${n.p50.toFixed(3)} ms, reference ${rel.p50.toFixed(3)} ms: ${ratio(n.p50, rel.p50)};` +
    ` p99: Norlet ${n.p99.toFixed(3)} ms, reference ${rel.p99.toFixed(3)} ms: ${ratio(n.p99, rel.p99)}`);
})().catch((e) => { console.error(e); process.exit(1); });
