'use strict';
// A note zip imported through the notes page of the real program, as a user
// does it: chosen in the file input, read by read_note_zip, the note created
// and its attachment uploaded to the stand-in service.
// - a 19 MiB zip of one photo (goal: 5 s or less, 400 MiB or less in the
//   program's processes at the peak);
// - a zip over the import's 20 MiB bound (goal: refused in under a second).
// Memory is the sum of the proportional (and of the resident) sets of every
// process of the program, sampled every 50 ms, beside the same sum before the
// import, and each process's own peak; then the same while the editor window
// opens on the new note, apart.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const crypto = require('node:crypto');
const { execFileSync } = require('node:child_process');
const root = path.join(__dirname, '..', '..');
const { startProgram, until } = require(path.join(root, 'tests', 'e2e', 'program.js'));
const { openPage } = require(path.join(root, 'tests', 'e2e', 'fixture.js'));
const { startFakeService } = require(path.join(root, 'dev', 'local-service', 'server.js'));

const PHOTO = 19 * 1024 * 1024 - 4096;
const OVER = 24 * 1024 * 1024;
const load = () => fs.readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');

function tree(rootPid) {
  const parent = new Map();
  for (const e of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(e)) continue;
    try {
      const s = fs.readFileSync(`/proc/${e}/stat`, 'utf8');
      parent.set(Number(e), Number(s.slice(s.lastIndexOf(')') + 2).split(' ')[1]));
    } catch (_) { /* gone */ }
  }
  const inTree = (pid) => { for (let p = pid, n = 0; p > 1 && n < 64; p = parent.get(p), n++) if (p === rootPid) return true; return false; };
  return [...parent.keys()].filter(inTree);
}
function status(pid, field) {
  try {
    const m = new RegExp(`^${field}:\\s+(\\d+)`, 'm').exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'));
    return m ? Number(m[1]) / 1024 : 0;
  } catch (_) { return 0; }
}
const comm = (pid) => { try { return fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim(); } catch (_) { return '?'; } };
const rssNow = (pid) => tree(pid).reduce((sum, p) => sum + status(p, 'VmRSS'), 0);
// The proportional set: pages shared between the processes (the web engine's
// libraries, mapped in each) counted once in all, not once per process.
function pss(pid) {
  try {
    const m = /^Pss:\s+(\d+)/m.exec(fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'));
    return m ? Number(m[1]) / 1024 : 0;
  } catch (_) { return 0; }
}
const pssNow = (pid) => tree(pid).reduce((sum, p) => sum + pss(p), 0);

// Samples the summed resident and proportional sets until stopped; answers
// their peaks, MiB, and each process's own peaks under the role `roleOf` gives it.
function sampler(pid, roleOf) {
  let peak = 0;
  let peakPss = 0;
  const per = new Map();
  const sample = () => {
    let rss = 0;
    let ps = 0;
    for (const p of tree(pid)) {
      const r = status(p, 'VmRSS');
      const q = pss(p);
      rss += r;
      ps += q;
      const role = roleOf(p);
      const seen = per.get(role) || { rss: 0, pss: 0 };
      per.set(role, { rss: Math.max(seen.rss, r), pss: Math.max(seen.pss, q) });
    }
    peak = Math.max(peak, rss);
    peakPss = Math.max(peakPss, ps);
  };
  const timer = setInterval(sample, 50);
  return () => { clearInterval(timer); sample(); return { rss: peak, pss: peakPss, per }; };
}

(async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'norlet-zip-bench-'));
  fs.mkdirSync(path.join(dir, 'assets'));
  fs.writeFileSync(path.join(dir, 'note.md'), '# 照片\n\n一张照片\n');
  fs.writeFileSync(path.join(dir, 'assets', 'photo.jpg'), crypto.randomBytes(PHOTO));
  execFileSync('zip', ['-q', '-1', 'photo.zip', 'note.md', 'assets/photo.jpg'], { cwd: dir });
  fs.writeFileSync(path.join(dir, 'over.zip'), crypto.randomBytes(OVER));
  const zip = path.join(dir, 'photo.zip');

  const service = await startFakeService({ host: '127.0.0.10' });
  const program = await startProgram();
  const { channel } = program;
  const pid = program.child.pid;
  // A program that ends mid-run fails the bench at once, with what it said.
  program.exited.then((e) => {
    if (!stopping) {
      console.error(`[bench] the program ended (${JSON.stringify(e)}):\n${program.stderr().split('\n').slice(-30).join('\n')}`);
      process.exit(1);
    }
  });
  let stopping = false;
  try {
    service.state.tokens.set('tok-bench', service.state.users[0]);
    await openPage(channel, 'caller');
    await channel.eval('caller', `return await __HOST__.core.invoke('save_credentials', ${JSON.stringify({ token: 'tok-bench', serverUrl: service.url })});`);
    await openPage(channel, 'notes-list', 'notes-standalone.html');
    // The day widget's page, starting beside it, may still write the default
    // service address into the shared storage: the notes page is loaded again
    // until it is on the stand-in service.
    const signedIn = `return !!(window.NotesListPage && document.getElementById('nd-count') && window.API && API.token && API.baseURL === ${JSON.stringify(service.url)})`;
    for (let attempt = 1; ; attempt++) {
      try {
        await until(async () => { try { return await channel.eval('notes-list', signedIn); } catch (_) { return false; } },
          { what: 'notes page', timeoutMs: 10000 });
        break;
      } catch (e) {
        if (attempt === 3) throw e;
        await channel.eval('notes-list', 'location.reload(); return null;').catch(() => {});
      }
    }
    await new Promise((r) => setTimeout(r, 2000));

    const created = () => service.state.requests.filter((r) => r.method === 'POST' && r.path === '/api/notes').length;
    // The refusal first: the photo's import ends by opening the editor window.
    await channel.pick([path.join(dir, 'over.zip')]);
    const t1 = Date.now();
    await channel.eval('notes-list', "document.getElementById('nd-import-btn').click(); return null;");
    const text = await until(async () => channel.eval('notes-list',
      "const m = [...document.querySelectorAll('.ztoast-error .ztoast-msg')].map((n) => n.textContent).find((t) => t.includes('20')); return m || null;"),
    { what: 'refusal', timeoutMs: 60000, everyMs: 10 });
    console.log(`zip of ${OVER / 1048576} MiB: refused after ${((Date.now() - t1) / 1000).toFixed(2)} s (goal under 1 s) with "${text}"; `
      + `notes created ${created()}; load ${load()}`);

    const base = rssNow(pid);
    const basePss = pssNow(pid);
    const per = Object.fromEntries(tree(pid).map((p) => [p, status(p, 'VmHWM')]));
    const pageProcess = (await channel.windows()).find((w) => w.label === 'notes-list')?.web_process;
    const roleOf = (p) => (p === pid ? 'native' : p === pageProcess ? 'notes page web process' : `${comm(p)} ${p}`);
    const baseBy = tree(pid).map((p) => `${roleOf(p)} ${pss(p).toFixed(0)}/${status(p, 'VmRSS').toFixed(0)}`).join(', ');
    const stop = sampler(pid, roleOf);
    const before = created();
    await channel.pick([zip]);
    const t0 = Date.now();
    await channel.eval('notes-list', "document.getElementById('nd-import-btn').click(); return null;");
    await until(() => created() === before + 1, { what: 'imported note', timeoutMs: 120000, everyMs: 20 });
    const tNote = Date.now() - t0;
    const note = [...service.state.notes.values()].find((n) => n.title === '照片');
    await until(() => note && note.attachments.length === 1, { what: 'uploaded photo', timeoutMs: 120000, everyMs: 20 });
    const tDone = Date.now() - t0;
    const peak = stop();
    // Then the import opens the note in the editor window, whose page loads
    // the photo from the service: sampled apart, until it has been open 2 s.
    const stopEditor = sampler(pid, roleOf);
    const editorOpen = await until(async () => (await channel.windows()).some((w) => w.label === 'note-editor'),
      { what: 'editor window', timeoutMs: 30000 }).then(() => true, () => false);
    if (editorOpen) await new Promise((r) => setTimeout(r, 2000));
    const editor = stopEditor();
    const uploaded = service.state.attachments.get(note.attachments[0].id).bytes;
    const same = Buffer.compare(Buffer.from(uploaded), fs.readFileSync(path.join(dir, 'assets', 'photo.jpg'))) === 0;
    const hwm = tree(pid).map((p) => `${comm(p)} ${status(p, 'VmHWM').toFixed(0)}${per[p] !== undefined ? ` (was ${per[p].toFixed(0)})` : ''}`).join(', ');
    console.log(`zip of one photo, ${(fs.statSync(zip).size / 1048576).toFixed(1)} MiB: note created after ${(tNote / 1000).toFixed(2)} s, `
      + `photo uploaded after ${(tDone / 1000).toFixed(2)} s (goal 5 s), bytes ${same ? 'identical' : 'DIFFER'}; `
      + `program's processes ${peak.rss.toFixed(0)} MiB resident at the peak, ${base.toFixed(0)} MiB before (goal 400 MiB), `
      + `proportional ${peak.pss.toFixed(0)} MiB at the peak, ${basePss.toFixed(0)} MiB before; `
      + `high-water marks, MiB: ${hwm}; load ${load()}`);
    console.log(`then the editor window ${editorOpen ? 'open' : 'NOT OPEN'} on the note: program's processes ${editor.pss.toFixed(0)} MiB proportional, `
      + `${editor.rss.toFixed(0)} MiB resident at the peak (${[...editor.per].map(([role, m]) => `${role} ${m.pss.toFixed(0)}/${m.rss.toFixed(0)}`).join(', ')}); load ${load()}`);
    console.log(`by process, MiB proportional/resident: before ${baseBy}; peaks ${[...peak.per].map(([role, m]) => `${role} ${m.pss.toFixed(0)}/${m.rss.toFixed(0)}`).join(', ')}`);

  } catch (e) {
    let toasts = '';
    try { toasts = JSON.stringify(await channel.eval('notes-list', "return [...document.querySelectorAll('.ztoast-msg')].map((n) => n.textContent);")); } catch (_) { /* page gone */ }
    console.error(`[bench] toasts on the notes page: ${toasts}\n[bench] the program's last words:\n${program.stderr().split('\n').slice(-30).join('\n')}`);
    throw e;
  } finally {
    stopping = true;
    await program.stop();
    await service.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
})().catch((e) => { console.error('[bench] note zip import failed:', e.message); process.exitCode = 1; });
