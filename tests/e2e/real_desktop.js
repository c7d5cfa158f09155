'use strict';
// A real desktop for end-to-end tests: an X display of its own with one of
// Debian's window managers on it, other programs' windows, and the X tools
// a user's desktop answers to (xprop, xwininfo, wmctrl, xdotool, import).
const { execFile, spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { until } = require('./program.js');

const TOOL_TIMEOUT_MS = 15000;

// The managers as a user starts them; each keeps the EWMH check window.
const MANAGERS = {
  openbox: { command: 'openbox', args: ['--sm-disable'] },
  mutter: { command: 'mutter', args: ['--x11', '--replace', '--sm-disable'] },
  // The compositor off here; bench/idle measures it on and off.
  xfwm4: { command: 'xfwm4', args: ['--compositor=off', '--sm-client-disable'], panel: true },
  'xfwm4-compositing': { command: 'xfwm4', args: ['--compositor=on', '--sm-client-disable'], panel: true },
};

function run(display, command, args, { allowFail = false } = {}) {
  return new Promise((resolve, reject) => {
    execFile(command, args, { env: Object.assign({}, process.env, { DISPLAY: display }), timeout: TOOL_TIMEOUT_MS,
      encoding: 'utf8' }, (err, stdout, stderr) => {
      if (err && !allowFail) return reject(new Error(`${command} ${args.join(' ')}: ${err.message}\n${stderr}`));
      resolve(err ? null : stdout);
    });
  });
}

// Starts `command` on the display; stop() ends it by its own pid.
function startChild(display, command, args, logFile) {
  const out = fs.openSync(logFile, 'a');
  const child = spawn(command, args, { env: Object.assign({}, process.env, { DISPLAY: display }), stdio: ['ignore', out, out] });
  fs.closeSync(out);
  const exited = new Promise((resolve) => child.on('exit', resolve));
  return {
    child,
    async stop() {
      if (child.exitCode !== null || child.signalCode !== null) return;
      child.kill('SIGTERM');
      const timer = setTimeout(() => child.kill('SIGKILL'), 3000);
      await exited;
      clearTimeout(timer);
    },
  };
}

// An Xvfb display of its own: it picks a free number itself.
async function startDisplay(dir) {
  const fdFile = path.join(dir, 'display');
  const fd = fs.openSync(fdFile, 'w');
  const log = fs.openSync(path.join(dir, 'xvfb.log'), 'w');
  const child = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1920x1080x24', '-nolisten', 'tcp'],
    { stdio: ['ignore', log, log, fd] });
  fs.closeSync(fd);
  fs.closeSync(log);
  const number = await until(() => {
    const text = fs.readFileSync(fdFile, 'utf8');
    return /\n/.test(text) ? text.trim() : null;
  }, { what: 'Xvfb display', timeoutMs: 15000 });
  const exited = new Promise((resolve) => child.on('exit', resolve));
  return {
    display: `:${number}`,
    async stop() {
      if (child.exitCode !== null || child.signalCode !== null) return;
      child.kill('SIGTERM');
      await exited;
    },
  };
}

class Desktop {
  constructor(name, dir, display) {
    this.name = name;
    this.dir = dir;
    this.display = display;
    this.children = [];
  }

  run(command, args, options) { return run(this.display.display, command, args, options); }
  start(command, args, tag) {
    const c = startChild(this.display.display, command, args, path.join(this.dir, `${tag}.log`));
    this.children.push(c);
    return c;
  }

  // The manager named in MANAGERS, running once its check window is up.
  async startManager() {
    const m = MANAGERS[this.name];
    this.manager = this.start(m.command, m.args, this.name);
    await until(async () => (await this.run('wmctrl', ['-m'], { allowFail: true })) !== null,
      { what: `${this.name} running`, timeoutMs: 60000, everyMs: 250 });
    if (m.panel) {
      this.start('xfce4-panel', ['--disable-wm-check'], 'panel');
      // The panel's tray registers itself as the session's status-notifier host.
      await until(async () => /true/.test(await this.watcher('IsStatusNotifierHostRegistered') || ''),
        { what: 'the panel\'s status-notifier host', timeoutMs: 60000, everyMs: 500 });
    }
    // Two workspaces, so a switch can be checked.
    await this.run('wmctrl', ['-n', '2'], { allowFail: true });
  }

  // An xterm at `geometry` (columns x rows + x + y) whose typed lines go to `file`.
  async openTerminal(geometry, file, title) {
    fs.writeFileSync(file, '');
    this.start('xterm', ['-T', title, '-geometry', geometry, '-e', 'sh', '-c', `cat > '${file}'`], `xterm-${title}`);
    return until(async () => {
      const found = await this.run('xdotool', ['search', '--name', `^${title}$`], { allowFail: true });
      const ids = found ? found.trim().split('\n').filter(Boolean).map(Number) : [];
      return ids.length ? ids[ids.length - 1] : null;
    }, { what: `terminal ${title}`, timeoutMs: 20000, everyMs: 200 });
  }

  // A property of the session's status-notifier watcher, as dbus-send prints it; null without one.
  watcher(property) {
    return this.run('dbus-send', ['--session', '--print-reply', '--dest=org.kde.StatusNotifierWatcher',
      '/StatusNotifierWatcher', 'org.freedesktop.DBus.Properties.Get', 'string:org.kde.StatusNotifierWatcher',
      `string:${property}`], { allowFail: true });
  }

  // _NET_WM_STATE atoms without their prefix, e.g. ['STICKY', 'BELOW'].
  async wmState(xid) {
    const out = await this.run('xprop', ['-id', String(xid), '_NET_WM_STATE'], { allowFail: true });
    const m = out && out.match(/=\s*(.*)$/m);
    return m ? m[1].split(',').map((s) => s.trim().replace(/^_NET_WM_STATE_/, '')).filter(Boolean) : [];
  }

  // The workspace property: 0xFFFFFFFF (sticky) is -1 here as wmctrl shows it.
  async workspaceOf(xid) {
    const out = await this.run('xprop', ['-id', String(xid), '_NET_WM_DESKTOP'], { allowFail: true });
    const m = out && out.match(/=\s*(\d+)/);
    if (!m) return null;
    const n = Number(m[1]);
    return n === 0xFFFFFFFF ? -1 : n;
  }

  // The manager's stacking list, bottom first.
  async stacking() {
    const out = await this.run('xprop', ['-root', '_NET_CLIENT_LIST_STACKING']);
    return (out.match(/0x[0-9a-f]+/g) || []).map((h) => parseInt(h, 16));
  }

  // Map state and the frame's place on the root, as xwininfo reports them.
  async geometry(xid) {
    const out = await this.run('xwininfo', ['-id', String(xid)], { allowFail: true });
    if (!out) return null;
    const num = (label) => Number((out.match(new RegExp(`${label}:\\s*(-?\\d+)`)) || [])[1]);
    return {
      viewable: /Map State:\s*IsViewable/.test(out),
      x: num('Absolute upper-left X'), y: num('Absolute upper-left Y'), width: num('Width'), height: num('Height'),
    };
  }

  // True when any part of the window is viewable inside the screen.
  async onScreen(xid) {
    const g = await this.geometry(xid);
    return !!g && g.viewable && g.x < 1920 && g.y < 1080 && g.x + g.width > 0 && g.y + g.height > 0;
  }

  async focus() { return Number((await this.run('xdotool', ['getwindowfocus'])).trim()); }
  key(keys) { return this.run('xdotool', ['key', '--clearmodifiers', keys]); }
  type(text) { return this.run('xdotool', ['type', '--delay', '30', text]); }
  activate(xid) { return this.run('xdotool', ['windowactivate', '--sync', String(xid)], { allowFail: true }); }
  showDesktop(on) { return this.run('wmctrl', ['-k', on ? 'on' : 'off']); }
  workspace(n) { return this.run('wmctrl', ['-s', String(n)]); }
  async screenshot(name) {
    const file = path.join(process.env.NORLET_E2E_SHOTS || this.dir, `${this.name}-${name}.png`);
    // For looking at, not a check: a failed capture on a loaded machine is logged.
    if ((await this.run('import', ['-window', 'root', file], { allowFail: true })) === null) {
      process.stderr.write(`[real-desktop] no screenshot ${name} under ${this.name}\n`);
    }
    return file;
  }

  async stop() {
    for (const c of this.children.reverse()) await c.stop();
    this.children = [];
    await this.display.stop();
  }
}

async function startDesktop(name) {
  const dir = fs.mkdtempSync(path.join(process.env.TMPDIR || os.tmpdir(), `norlet-${name}-`));
  const display = await startDisplay(dir);
  const desktop = new Desktop(name, dir, display);
  try {
    await desktop.startManager();
  } catch (err) {
    await desktop.stop();
    throw err;
  }
  return desktop;
}

module.exports = { startDesktop, MANAGERS };
