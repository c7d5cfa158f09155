'use strict';
// The 3D workbench for teams of 5, 13 and 25 members: the page's own
// first-frame time from boot against 2,500 ms, its frame rate over the last
// samples against 30 fps (24 in the "large" tier), as ratios to target; and
// the PSS that the workbench adds in web processes against what one ordinary
// window adds; what one frame draws (draw calls, triangles, shader programs,
// textures); the CPU one frame costs in each thread of the workbench's web
// process and of the program; and twenty re-targets of the shown workbench to the 25-member
// team, each of which must reach its first frame without its web process
// going down. Run it under `taskset -c 2-5` for four cores.
const fs = require('node:fs');
const path = require('node:path');
const root = path.join(__dirname, '..', '..');
const { startProgram, until } = require(path.join(root, 'tests', 'e2e', 'program.js'));
const { startFakeService } = require(path.join(root, 'dev', 'local-service', 'server.js'));
const { fillTeams3d, teamId3d } = require(path.join(root, 'dev', 'local-service', 'team-3d-data.js'));
const { sleep } = require(path.join(root, 'bench', 'pages', 'web-memory.js'));

const FIRST_FRAME_TARGET_MS = 2500;
// WORKBENCH3D_RETARGETS=<n> runs fewer (to compare settings quickly).
const RETARGETS = Number(process.env.WORKBENCH3D_RETARGETS || 20);

// PSS in KiB of this program's own web-engine helpers (not the network one),
// by process id: other programs on the machine do not count.
function helperPss(programPid) {
  const parent = new Map();
  const out = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try { parent.set(Number(entry), Number(fs.readFileSync(`/proc/${entry}/stat`, 'utf8').split(') ')[1].split(' ')[1])); } catch (_) { /* gone */ }
  }
  const ours = (pid) => { for (let p = pid, n = 0; p > 1 && n < 64; p = parent.get(p), n += 1) if (p === programPid) return true; return false; };
  for (const pid of parent.keys()) {
    try {
      const comm = fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
      if (!comm.startsWith('WebKit') || comm.startsWith('WebKitNetwork') || !ours(pid)) continue;
      out.set(pid, Number((/^Pss:\s+(\d+)/m.exec(fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8')) || [0, 0])[1]));
    } catch (_) { /* gone */ }
  }
  return out;
}
const total = (m) => [...m.values()].reduce((a, b) => a + b, 0);

// CPU time in ms by process and thread name (numbers dropped, so the four
// rasteriser threads add up) of the given processes.
function threadCpu(pids) {
  const tick = 1000 / 100;
  const out = new Map();
  for (const pid of pids) {
    let comm;
    try { comm = fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim(); } catch (_) { continue; }
    let tasks = [];
    try { tasks = fs.readdirSync(`/proc/${pid}/task`); } catch (_) { continue; }
    for (const t of tasks) {
      try {
        const st = fs.readFileSync(`/proc/${pid}/task/${t}/stat`, 'utf8');
        const name = st.slice(st.indexOf('(') + 1, st.lastIndexOf(')')).replace(/\d+$/, '#');
        const f = st.slice(st.lastIndexOf(')') + 2).split(' ');
        const key = `${comm.replace(/^WebKit/, '')}/${name}`;
        out.set(key, (out.get(key) || 0) + (Number(f[11]) + Number(f[12])) * tick);
      } catch (_) { /* gone */ }
    }
  }
  return out;
}

(async () => {
  const service = await startFakeService({ host: '127.0.0.7' });
  const program = await startProgram();
  const { channel } = program;
  const invoke = (label, cmd, args) => channel.eval(label, `return await __HOST__.core.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args)});`);
  const win = async (label) => (await channel.windows()).find((w) => w.label === label);
  try {
    fillTeams3d(service.state);
    service.state.tokens.set('tok-bench', service.state.users[0]);
    await channel.open('helper', 'lib/licenses/DOMPurify-LICENSE.txt');
    await until(async () => { try { return await channel.eval('helper', "return typeof __HOST__ === 'object'"); } catch (_) { return false; } }, { what: 'helper' });
    await invoke('helper', 'save_credentials', { token: 'tok-bench', serverUrl: service.url });
    await sleep(2000);
    const pid = program.child.pid;
    const base = total(helperPss(pid));
    await channel.open('plain', 'lib/licenses/DOMPurify-LICENSE.txt');
    await sleep(2500);
    const ordinary = total(helperPss(pid)) - base;

    const rows = [];
    let workbenchPss = null;
    let workbenchPids = [];
    // WORKBENCH3D_SIZES=25 measures one size only (the re-targets still run).
    const sizes = (process.env.WORKBENCH3D_SIZES || '5,13,25').split(',').map(Number);
    for (const size of sizes) {
      const team = String(teamId3d(size));
      const before = helperPss(pid);
      await invoke('helper', 'open_dispatch_3d_workbench', { teamId: team, teamName: team, theme: 'dark' });
      const ready = await until(async () => {
        try {
          // The page's own state, read at its load: the re-target sets the global in the old page first.
          return await channel.eval('dispatch-3d-workbench', `return (window.Dispatch3dPage && Dispatch3dPage.state.teamId === ${JSON.stringify(team)}
            && document.body.classList.contains('d3-ready') && window.__dispatch3dStats) ? { first: __dispatch3dStats.firstFrameMs, render: __dispatch3dStats.firstRenderMs, tier: __dispatch3dStats.tier } : undefined`);
        } catch (_) { return undefined; }
      }, { what: `workbench ${team}`, timeoutMs: 30000 });
      await until(async () => (await win('dispatch-3d-workbench'))?.visible, { what: 'shown' });
      await sleep(3000);
      // Where a frame's time goes: CPU of the workbench's web process and of
      // the program (which shows its frames), per frame drawn, over 4 s.
      // The first size starts the workbench's processes; the others re-target them.
      const fresh = [...helperPss(pid).keys()].filter((p) => !before.has(p));
      if (fresh.length) workbenchPids = fresh;
      const watched = [pid, ...workbenchPids];
      const framesAt = async () => channel.eval('dispatch-3d-workbench', 'return window.__dispatch3dStats ? __dispatch3dStats.frames : 0').catch(() => 0);
      const cpu0 = threadCpu(watched);
      const f0 = await framesAt();
      const t0 = Date.now();
      await sleep(4000);
      const cpu1 = threadCpu(watched);
      const frames = Math.max(1, (await framesAt()) - f0);
      const wall = Date.now() - t0;
      const perFrame = [...cpu1].map(([k, v]) => [k, (v - (cpu0.get(k) || 0)) / frames]).filter(([, v]) => v >= 0.5).sort((a, b) => b[1] - a[1]);
      const cpu = { frameMs: wall / frames, threads: perFrame };
      const fps = await until(async () => {
        try { return await channel.eval('dispatch-3d-workbench', 'return window.__dispatch3dStats && __dispatch3dStats.fps.length ? __dispatch3dStats.fps : undefined'); } catch (_) { return undefined; }
      }, { what: 'frame-rate samples', timeoutMs: 20000 });
      const reloaded = await channel.eval('dispatch-3d-workbench', 'return __dispatch3dStats.firstFrameMs');
      if (reloaded !== ready.first) ready.first = reloaded;
      const draw = await until(async () => {
        try {
          return await channel.eval('dispatch-3d-workbench', `const r = Dispatch3dPage.scene && Dispatch3dPage.scene.renderer;
            if (!r) return null;
            const i = r.info;
            return { calls: i.render.calls, triangles: i.render.triangles, programs: (i.programs || []).length, textures: i.memory.textures,
              geometries: i.memory.geometries, pixelRatio: r.getPixelRatio(), stages: Dispatch3dBoot.stages.map((st) => ({ percent: st.percent, at: st.at })) }`);
        } catch (_) { return null; }
      }, { what: 'draw figures', timeoutMs: 20000 });
      const last = fps.slice(-4);
      const mean = last.reduce((a, b) => a + b, 0) / Math.max(1, last.length);
      const target = ready.tier === 'large' ? 24 : 30;
      // The workbench's processes are the ones that were not there before it.
      if (workbenchPss === null) workbenchPss = total(new Map([...helperPss(pid)].filter(([p]) => !before.has(p))));
      rows.push({ size, tier: ready.tier, first: ready.first, render: ready.render, fps: mean, target, draw, cpu });
    }
    for (const r of rows) {
      console.log(`team of ${r.size} (${r.tier}): first frame ${r.first} ms (its drawing ${r.render ?? '-'} ms), ratio to ${FIRST_FRAME_TARGET_MS} ms target ${(r.first / FIRST_FRAME_TARGET_MS).toFixed(2)}; `
        + `frame rate ${r.fps.toFixed(1)} fps, ratio to ${r.target} fps target ${(r.fps / r.target).toFixed(2)}`);
      const d = r.draw;
      console.log(`  one frame: ${d.calls} draw calls, ${d.triangles} triangles, ${d.programs} shader programs, ${d.geometries} geometries, `
        + `${d.textures} textures, pixel ratio ${d.pixelRatio}; stages at ${d.stages.map((st) => `${st.percent}%:${st.at}`).join(' ')} ms`);
      console.log(`  CPU per frame (one frame every ${r.cpu.frameMs.toFixed(1)} ms): `
        + r.cpu.threads.map(([k, v]) => `${k} ${v.toFixed(1)} ms`).join(', '));
    }
    // Re-targets of the shown workbench to the 25-member team: each reloads
    // the page in the same web process, which must not go down.
    const crashes = () => (program.stderr().match(/web process of \d+ window\(s\) (crashed|exceeded its memory limit|ended)/g) || []).length;
    const crashedBefore = crashes();
    const firsts = [];
    const renders = [];
    let failures = 0;
    for (let n = 0; n < RETARGETS; n += 1) {
      const mark = `r${n}`;
      await channel.eval('dispatch-3d-workbench', `window.__benchMark = ${JSON.stringify(mark)}; return true`).catch(() => {});
      await invoke('helper', 'open_dispatch_3d_workbench', { teamId: String(teamId3d(25)), teamName: '25', theme: 'dark' });
      try {
        const first = await until(async () => {
          try {
            return await channel.eval('dispatch-3d-workbench', `return (window.__benchMark === undefined && window.Dispatch3dPage
              && document.body.classList.contains('d3-ready') && window.__dispatch3dStats && __dispatch3dStats.frames > 2)
              ? { first: __dispatch3dStats.firstFrameMs, render: __dispatch3dStats.firstRenderMs } : undefined`);
          } catch (_) { return undefined; }
        }, { what: `re-target ${n + 1}`, timeoutMs: 30000 });
        firsts.push(first.first);
        renders.push(first.render);
      } catch (e) {
        failures += 1;
        const why = await channel.eval('dispatch-3d-workbench', `return { body: document.body.id || document.body.className, failed: window.Dispatch3dBoot?.failed,
          error: document.getElementById('d3-error')?.hidden === false ? document.getElementById('d3-error-detail').textContent : null,
          stages: window.Dispatch3dBoot?.stages.map((st) => st.percent + '%:' + st.at).join(' ') }`).catch((err) => String(err.message || err));
        console.log(`re-target ${n + 1}: ${e.message}: ${JSON.stringify(why)}`);
        const said = program.stderr().split('\n').filter((l) => /\[gtk\]|crash|signal|WebGL|GL_|EGL|llvm/i.test(l)).slice(-6);
        if (said.length) console.log(`  the program said:\n    ${said.join('\n    ')}`);
      }
      await until(async () => !(await win('dispatch-3d-launcher')), { what: 'launcher closed', timeoutMs: 15000 }).catch(() => {});
      await sleep(300);
    }
    const crashed = crashes() - crashedBefore;
    firsts.sort((a, b) => a - b);
    renders.sort((a, b) => a - b);
    console.log(`${RETARGETS} re-targets to the 25-member team: ${crashed} web-process crash(es), ${failures} without a first frame; `
      + `first frame median ${firsts[Math.floor(firsts.length / 2)] ?? '-'} ms (its drawing ${renders[Math.floor(renders.length / 2)] ?? '-'} ms), `
      + `worst ${firsts.at(-1) ?? '-'} ms; `
      + `workbench PSS after them ${(total(helperPss(pid)) / 1024).toFixed(1)} MiB in all web processes`);
    console.log(`web-process PSS: the workbench's own processes ${(workbenchPss / 1024).toFixed(1)} MiB, one more ordinary window ${(ordinary / 1024).toFixed(1)} MiB, `
      + `ratio ${(workbenchPss / Math.max(1, ordinary)).toFixed(1)}`);
  } finally {
    const gone = program.stderr().split('\n').filter((l) => /web process of \d+ window/.test(l));
    if (gone.length) console.log(`the program said:\n  ${gone.join('\n  ')}`);
    await program.stop();
    await service.close();
  }
})().catch((e) => { console.error(e); process.exit(1); });
