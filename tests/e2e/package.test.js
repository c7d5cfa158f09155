'use strict';
// The Debian package of the build: made into the build folder (never
// installed), its files, entry, metainfo and icons checked, and the program
// from the package's own unpacked tree started under this display.
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { test, before, after } = require('node:test');
const { startProgram, until, ROOT } = require('./program.js');

const BUILD = path.join(ROOT, 'build');
const ID = 'app.norlet.desktop';
const ENTRY = `usr/share/applications/${ID}.desktop`;
const METAINFO = `usr/share/metainfo/${ID}.metainfo.xml`;
const ICONS = { '32x32': 32, '128x128': 128, '128x128@2': 256 };
const WANTED = [
  'usr/bin/norlet',
  'usr/lib/norlet/libonnxruntime.so.1',
  ENTRY,
  METAINFO,
  'usr/share/doc/norlet/copyright',
  'usr/share/doc/norlet/changelog.gz',
  ...Object.keys(ICONS).map((folder) => `usr/share/icons/hicolor/${folder}/apps/${ID}.png`),
];

const run = (cmd, args, options = {}) => execFileSync(cmd, args, { encoding: 'utf8', ...options });
let deb;
let tree;

before(() => {
  const version = JSON.parse(fs.readFileSync(path.join(ROOT, 'package.json'), 'utf8')).version;
  deb = path.join(BUILD, `norlet_${version}_amd64.deb`);
  fs.rmSync(deb, { force: true });
  // cpack installs what the build made into its staging folder: nothing is compiled.
  run('cpack', ['-G', 'DEB'], { cwd: BUILD, timeout: 240000 });
  assert.ok(fs.existsSync(deb), `${deb} was made`);
  tree = fs.mkdtempSync(path.join(os.tmpdir(), 'norlet-package-'));
  run('dpkg-deb', ['-x', deb, tree]);
});

after(() => { if (tree) fs.rmSync(tree, { recursive: true, force: true }); });

test('the package holds the program, its runtime, entry, metainfo, icons and licences, owned by root', () => {
  const rows = run('dpkg-deb', ['--contents', deb]).trim().split('\n');
  const files = new Map(rows.map((row) => {
    const cols = row.split(/\s+/);
    return [cols.slice(5).join(' ').replace(/^\.\//, ''), { mode: cols[0], owner: cols[1] }];
  }));
  for (const file of WANTED) assert.ok(files.has(file), `${file} in ${[...files.keys()].join(', ')}`);
  for (const [file, { owner }] of files) assert.equal(owner, 'root/root', file);
  assert.match(files.get('usr/bin/norlet').mode, /^-rwxr-xr-x$/);
  // Test aids stay out: the web extension only test runs load.
  assert.ok(![...files.keys()].some((f) => /web-extensions|process_probe/.test(f)));

  const field = (name) => run('dpkg-deb', ['-f', deb, name]).trim();
  assert.equal(field('Package'), 'norlet');
  assert.equal(field('Architecture'), 'amd64');
  const depends = field('Depends');
  for (const lib of ['libwebkit2gtk-4.1-0', 'libgtk-3-0', 'libc6']) assert.match(depends, new RegExp(`\\b${lib}\\b`));
  assert.doesNotMatch(depends, /-dev\b/, 'run-time libraries, not the build\'s');
});

test('the menu entry and the metainfo pass their validators', () => {
  run('desktop-file-validate', [path.join(tree, ENTRY)]);
  run('appstreamcli', ['validate', '--no-net', path.join(tree, METAINFO)]);
  const entry = fs.readFileSync(path.join(tree, ENTRY), 'utf8');
  for (const line of ['Exec=norlet', `Icon=${ID}`, 'Categories=Office;Calendar;', 'Name=Norlet', 'StartupWMClass=Norlet']) {
    assert.ok(entry.split('\n').includes(line), `${line} in\n${entry}`);
  }
  assert.match(fs.readFileSync(path.join(tree, METAINFO), 'utf8'), new RegExp(`<launchable type="desktop-id">${ID}.desktop<`));
});

test('each icon is a PNG of the size its folder names', () => {
  for (const [folder, size] of Object.entries(ICONS)) {
    const png = fs.readFileSync(path.join(tree, `usr/share/icons/hicolor/${folder}/apps/${ID}.png`));
    assert.equal(png.subarray(0, 8).toString('hex'), '89504e470d0a1a0a', `${folder} is a PNG`);
    assert.equal(png.subarray(12, 16).toString('latin1'), 'IHDR');
    assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [size, size], folder);
  }
});

test('the unpacked program starts, shows its first window under the entry\'s class and names itself in its autostart entry', async () => {
  const binary = path.join(tree, 'usr/bin/norlet');
  const program = await startProgram({ command: binary });
  try {
    const shown = await until(async () => (await program.channel.windows()).find((w) => w.visible && w.url), {
      what: 'a visible window', timeoutMs: 30000,
    });
    await until(async () => {
      try {
        return await program.channel.eval(shown.label, "return document.readyState === 'complete'");
      } catch (_) {
        return false;
      }
    }, { what: `page in ${shown.label}`, timeoutMs: 30000 });
    const shot = path.join(program.home, 'first-window.png');
    await program.channel.screenshot(shown.label, shot);
    assert.ok(fs.statSync(shot).size > 0);

    // The menu entry's StartupWMClass is the class the windows carry.
    const ids = run('xdotool', ['search', '--pid', String(program.child.pid)]).trim().split('\n');
    const classes = ids.map((id) => run('xprop', ['-id', id, 'WM_CLASS']).trim());
    assert.ok(classes.some((c) => c.endsWith('"norlet", "Norlet"')), classes.join('\n'));

    // The first run's autostart entry starts this program, found by itself.
    const file = path.join(program.home, 'xdg_config_home/autostart/Norlet.desktop');
    await until(() => fs.existsSync(file), { what: 'the autostart entry' });
    const lines = () => fs.readFileSync(file, 'utf8').split('\n');
    assert.ok(lines().includes(`Exec="${binary}"`), lines().join('\n'));
    assert.ok(lines().includes(`TryExec=${binary}`), lines().join('\n'));

    // Replaced while it runs (an upgrade): a new enable still names the path.
    fs.copyFileSync(binary, `${binary}.new`);
    fs.renameSync(`${binary}.new`, binary);
    await program.channel.eval(shown.label, "return await __HOST__.core.invoke('set_autostart_enabled', { enabled: true });");
    assert.ok(lines().includes(`Exec="${binary}"`), lines().join('\n'));
    assert.ok(lines().includes(`TryExec=${binary}`), lines().join('\n'));
  } finally {
    await program.stop();
  }
});
