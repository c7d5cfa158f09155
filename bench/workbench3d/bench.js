'use strict';
// The 3D workbench for teams of 5, 13 and 25 members: the page's own
// first-frame time from boot against 2,500 ms, its frame rate over the last
// samples against 30 fps (24 in the "large" tier), as ratios to target; and
// the PSS that the workbench adds in web processes against what one ordinary
// window adds.
const path = require('node:path');
const root = path.join(__dirname, '..', '..');
const { startProgram, until } = require(path.join(root, 'tests', 'e2e', 'program.js'));
const { startFakeService } = require(path.join(root, 'tests', 'fake-service', 'server.js'));
const { fillTeams3d } = require(path.join(root, 'tests', 'fake-service', 'team-3d-data.js'));
const { webProcessPssKiB: webPssKiB, sleep } = require(path.join(root, 'bench', 'pages', 'web-memory.js'));

const FIRST_FRAME_TARGET_MS = 2500;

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
    const base = webPssKiB();
    await channel.open('plain', 'lib/licenses/DOMPurify-LICENSE.txt');
    await sleep(2500);
    const ordinary = webPssKiB() - base;

    const rows = [];
    let workbenchPss = null;
    for (const size of [5, 13, 25]) {
      const team = `w${size}`;
      const before = webPssKiB();
      await invoke('helper', 'open_dispatch_3d_workbench', { teamId: team, teamName: team, theme: 'dark' });
      const ready = await until(async () => {
        try {
          return await channel.eval('dispatch-3d-workbench', `return (window.__DISPATCH_3D_CTX__.teamId === ${JSON.stringify(team)}
            && document.body.classList.contains('d3-ready') && window.__dispatch3dStats) ? { first: __dispatch3dStats.firstFrameMs, tier: __dispatch3dStats.tier } : undefined`);
        } catch (_) { return undefined; }
      }, { what: `workbench ${team}`, timeoutMs: 30000 });
      await until(async () => (await win('dispatch-3d-workbench'))?.visible, { what: 'shown' });
      await sleep(5000);
      const fps = await channel.eval('dispatch-3d-workbench', 'return __dispatch3dStats.fps');
      const last = fps.slice(-4);
      const mean = last.reduce((a, b) => a + b, 0) / Math.max(1, last.length);
      const target = ready.tier === 'large' ? 24 : 30;
      if (workbenchPss === null) workbenchPss = webPssKiB() - before;
      rows.push({ size, tier: ready.tier, first: ready.first, fps: mean, target });
    }
    for (const r of rows) {
      console.log(`team of ${r.size} (${r.tier}): first frame ${r.first} ms, ratio to ${FIRST_FRAME_TARGET_MS} ms target ${(r.first / FIRST_FRAME_TARGET_MS).toFixed(2)}; `
        + `frame rate ${r.fps.toFixed(1)} fps, ratio to ${r.target} fps target ${(r.fps / r.target).toFixed(2)}`);
    }
    console.log(`web-process PSS added: workbench ${(workbenchPss / 1024).toFixed(1)} MiB, one ordinary window ${(ordinary / 1024).toFixed(1)} MiB, `
      + `ratio ${(workbenchPss / Math.max(1, ordinary)).toFixed(1)}`);
  } finally {
    await program.stop();
    await service.close();
  }
})().catch((e) => { console.error(e); process.exit(1); });
