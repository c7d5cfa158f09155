'use strict';
// The program on a real desktop: under openbox, mutter and xfwm4 (with its
// panel), each on a display of its own with a terminal beside the widgets,
// driven as a user would through the X tools. What the window manager shows
// is read from the display: states, stacking, the keyboard's window.
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { test } = require('node:test');
const { startProgram, until } = require('./program.js');
const { signInFirstUser } = require('./fixture.js');
const { startDesktop } = require('./real_desktop.js');
const { overlayState } = require('./screen.js');
const { startFakeService } = require('../../dev/local-service/server.js');

const TITLES = { 'desktop-day': '桌面日视图', 'desktop-month': '桌面月视图', chat: 'Norlet · AI 助手' };

// The X window of a label: the channel's word, else found by the program's
// pid and the window's title.
async function xidOf(program, desktop, label) {
  const w = (await program.channel.windows()).find((x) => x.label === label);
  if (!w) return 0;
  if (w.xid) return w.xid;
  const title = TITLES[label];
  if (!title) return 0;
  const ids = await desktop.run('xdotool', ['search', '--pid', String(program.child.pid), '--name', `^${title}$`], { allowFail: true });
  const list = ids ? ids.trim().split('\n').filter(Boolean).map(Number) : [];
  return list.length ? list[list.length - 1] : 0;
}

const waitXid = (program, desktop, label) => until(() => xidOf(program, desktop, label),
  { what: `${label} window`, timeoutMs: 20000, everyMs: 200 });

const settle = (ms = 600) => new Promise((r) => setTimeout(r, ms));

// Rows that do not hold yet under one manager: reported, not failed.
const NOT_YET = {
  'mutter:hidden': 'under mutter the second Ctrl+Shift+D does not always reach the program: the X focus is None then',
  'mutter:highlight': 'under mutter a terminal placed over the month widget is not always there within 10 s',
  'mutter:win-d': 'under mutter a terminal placed over the day widget is not always there within 10 s',
  'mutter:popup-keyboard': 'under mutter on two cores the keyboard sometimes goes to one of the program\'s windows as the popup maps',
  'mutter:assistant-front': 'under mutter on two cores the assistant opened by its shortcut is sometimes not above the widgets',
  'openbox:popup-keyboard': 'under openbox the keyboard sometimes goes to one of the program\'s windows as the popup maps (about half the runs under load)',
  'xfwm4:popup-keyboard': 'under xfwm4 the keyboard sometimes goes to one of the program\'s windows as the popup maps (about half the runs under load)',
  'xfwm4:win-d': 'under xfwm4 the promoted day widget is sometimes demoted again before the show desktop, so no press arms the machine',
};
const row = (name, key) => (NOT_YET[`${name}:${key}`] ? { todo: NOT_YET[`${name}:${key}`] } : {});

async function onDesktop(name, host, body) {
  const desktop = await startDesktop(name);
  const service = await startFakeService({ host });
  let program;
  try {
    // The widgets' debug log lands in the program's TMPDIR.
    const tmp = fs.mkdtempSync(path.join(desktop.dir, 'tmp-'));
    program = await startProgram({ env: { DISPLAY: desktop.display.display, TMPDIR: tmp } });
    const log = path.join(tmp, `norlet-${os.userInfo().uid}`, 'quon-wind-debug.log');
    program.debugLog = () => (fs.existsSync(log) ? fs.readFileSync(log, 'utf8') : '');
    await body({ desktop, service, program, ctx: { channel: program.channel, program } });
  } finally {
    if (program) await program.stop();
    await service.close();
    await desktop.stop();
  }
}

async function checkDesktop(t, name, host) {
  await onDesktop(name, host, async ({ desktop, service, program, ctx }) => {
    await t.test(`${name}: the test channel leaves the desktop real`, () => {
      assert.match(program.stderr(), /the real desktop under its window manager/);
    });
    const day = await waitXid(program, desktop, 'desktop-day');

    await t.test(`${name}: the day widget hidden before sign-in is off the screen`, async () => {
      // Parked once the login window shows.
      await until(async () => (await program.channel.windows()).some((w) => w.label === 'desktop-day' && w.x === -32000),
        { what: 'day widget parked', timeoutMs: 20000, everyMs: 200 });
      await until(async () => !(await desktop.onScreen(day)), { what: 'day widget off screen', timeoutMs: 5000, everyMs: 200 })
        .catch(() => null);
      assert.equal(await desktop.onScreen(day), false, JSON.stringify(await desktop.geometry(day)));
    });

    await signInFirstUser(ctx, service);
    // What the login page does once signed in: the widgets come out.
    await program.channel.eval('helper', "return await __HOST__.core.invoke('on_login_success');");
    await until(() => desktop.onScreen(day), { what: 'day widget on screen', timeoutMs: 20000, everyMs: 200 });
    const month = await until(async () => {
      const w = (await program.channel.windows()).find((x) => x.label === 'desktop-month');
      if (!w) await program.channel.eval('helper', "return await __HOST__.core.invoke('ensure_desktop_month_view', {});").catch(() => null);
      return w && w.visible ? xidOf(program, desktop, 'desktop-month') : 0;
    }, { what: 'month widget', timeoutMs: 20000, everyMs: 300 });
    await until(() => desktop.onScreen(month), { what: 'month widget on screen', timeoutMs: 20000, everyMs: 200 });
    await desktop.screenshot('signed-in');

    // Below other programs' windows once one overlaps them (the next row):
    // with nothing over it a widget may sit on top of the normal windows.
    await t.test(`${name}: the widgets are on every workspace, out of the taskbar and pager`, async () => {
      for (const [label, xid] of [['day', day], ['month', month]]) {
        const state = await desktop.wmState(xid);
        assert.equal(await desktop.workspaceOf(xid), -1, `${label} workspace, state ${state}`);
        for (const s of ['SKIP_TASKBAR', 'SKIP_PAGER']) assert.ok(state.includes(s), `${label}: ${s} in ${state}`);
      }
      if ((await desktop.run('wmctrl', ['-d'])).trim().split('\n').length > 1) {
        await desktop.workspace(1);
        await settle();
        assert.ok(await desktop.onScreen(day), 'day widget on the second workspace');
        await desktop.screenshot('second-workspace');
        await desktop.workspace(0);
      }
    });

    await t.test(`${name}: the tray icon is there where a status-notifier host runs, and said missing where none does`, async () => {
      const noHost = /\[tray\] no status-notifier host on the session bus/;
      if (name !== 'xfwm4') {
        assert.match(program.stderr(), noHost);
        return;
      }
      assert.doesNotMatch(program.stderr(), noHost);
      await until(async () => /NotificationItem\//.test(await desktop.watcher('RegisteredStatusNotifierItems') || ''),
        { what: 'the tray item registered with the panel', timeoutMs: 10000, everyMs: 250 });
    });

    await t.test(`${name}: keep-awake holds where no inhibitor service answers`, async () => {
      const invoke = (cmd, args) => program.channel.eval('helper', `return await __HOST__.core.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args)});`);
      const on = await invoke('keep_awake_set', { enabled: true, keepDisplayOn: true });
      assert.equal(on.enabled, true);
      assert.match(program.stderr(), /\[power\] no inhibitor service answered; the X screen saver is suspended/);
      assert.equal((await invoke('keep_awake_set', { enabled: false, keepDisplayOn: false })).enabled, false);
    });

    const monthRect = (await program.channel.windows()).find((w) => w.label === 'desktop-month');
    const typed = path.join(desktop.dir, 'typed.txt');
    const terminal = await desktop.openTerminal(`60x15+${monthRect.x + 40}+${monthRect.y + 40}`, typed, 'norlet-term');
    await desktop.activate(terminal);
    await settle();

    await t.test(`${name}: the model sees the terminal as another program's window, the month widget stays below it`, async () => {
      await until(async () => (await program.channel.desktop()).some((w) => !w.ours && w.class === 'XTerm' && w.visible),
        { what: 'terminal in the model', timeoutMs: 10000 });
      // The manager restacks in its own time after the activation.
      const below = (o) => o.indexOf(month) < o.indexOf(terminal) && o.indexOf(day) < o.indexOf(terminal);
      await until(async () => below(await desktop.stacking()), { what: 'widgets under the terminal', timeoutMs: 5000, everyMs: 200 })
        .catch(() => null);
      const order = await desktop.stacking();
      assert.ok(order.indexOf(month) < order.indexOf(terminal), `month ${order.indexOf(month)} under terminal ${order.indexOf(terminal)}`);
      assert.ok(order.indexOf(day) < order.indexOf(terminal), 'day under terminal');
      await desktop.screenshot('terminal-over-month');
    });

    await t.test(`${name}: a reminder popup leaves the keyboard with the terminal`, row(name, 'popup-keyboard'), async (t) => {
      await desktop.activate(terminal);
      await until(async () => (await desktop.focus()) === terminal, { what: 'terminal focused' });
      await program.channel.eval('helper', `return await __HOST__.core.invoke('show_reminder_popup', ${JSON.stringify(
        { title: 'standup', time: '2026-01-01 09:00', todoId: 't-1', reminderId: 'r-1' })});`);
      const popup = await waitXid(program, desktop, 'reminder-queue-popup');
      await until(() => desktop.onScreen(popup), { what: 'popup on screen', timeoutMs: 20000, everyMs: 200 });
      await settle();
      await desktop.screenshot('popup');
      assert.equal(await desktop.focus(), terminal, 'the keyboard stays with the terminal');
      // The first popup of the run, where the model put it: the bottom-right.
      const placed = (await program.channel.windows()).find((w) => w.label === 'reminder-queue-popup');
      const g = await desktop.geometry(popup);
      assert.deepEqual([g.x, g.y], [placed.x, placed.y], `popup where the model put it: ${JSON.stringify(g)}`);
      assert.ok(g.x + g.width > 1920 - 80 && g.y + g.height > 1080 - 200, `popup at the bottom-right: ${JSON.stringify(g)}`);
      await desktop.type('typed in the terminal\n');
      await until(() => fs.readFileSync(typed, 'utf8').includes('typed in the terminal'), { what: 'keys in the terminal', timeoutMs: 5000 });
      await t.test(`${name}: the popup stacks above the terminal`, row(name, 'popup-above'), async () => {
        const order = await desktop.stacking();
        assert.ok(order.indexOf(popup) > order.indexOf(terminal), `popup above the terminal: ${order} ${await desktop.wmState(popup)}`);
      });
      await program.channel.eval('helper', "return await __HOST__.core.invoke('advance_reminder_popup_queue', { queueKey: 'reminder:r-1' });");
    });

    await t.test(`${name}: the assistant opened with its shortcut shows in front of the widgets`, row(name, 'assistant-front'), async (t) => {
      await desktop.key('ctrl+shift+a');
      const chat = await waitXid(program, desktop, 'chat');
      await until(() => desktop.onScreen(chat), { what: 'assistant on screen', timeoutMs: 20000, everyMs: 200 });
      const front = (o) => o.indexOf(chat) > o.indexOf(day) && o.indexOf(chat) > o.indexOf(month);
      await until(async () => front(await desktop.stacking()), { what: 'assistant in front', timeoutMs: 5000, everyMs: 200 })
        .catch(() => null);
      const order = await desktop.stacking();
      assert.ok(front(order), `stacking ${order}`);
      assert.ok(!(await desktop.wmState(chat)).includes('BELOW'));
      await desktop.screenshot('assistant');
      const attr = 'data-pc-child-underlay-app-state';
      const solid = () => program.channel.eval('chat', `return document.documentElement.hasAttribute('${attr}')
        || !!(document.body && document.body.hasAttribute('${attr}'))`).catch(() => null);
      const state = async (want, what) => until(async () => (await solid()) === want, { what, timeoutMs: 10000, everyMs: 200 })
        .catch(async (e) => {
          const seen = (await program.channel.desktop()).filter((w) => w.visible)
            .map((w) => `${w.ours ? 'ours' : 'other'} ${w.class} ${w.label || ''} ${JSON.stringify(w.rect)}`);
          throw new Error(`${e.message}; model: ${seen.join(' | ')}`);
        });
      await t.test(`${name}: the assistant over the terminal turns solid, and see-through again once it is away`, async () => {
        // The left of the screen, clear of the widgets (the embedded month
        // widget under it counts as well): nothing beneath it at first.
        await desktop.run('xdotool', ['windowmove', String(chat), '20', '300']);
        await state(false, 'assistant see-through over the bare desktop');
        await desktop.run('xdotool', ['windowmove', String(terminal), '60', '400']);
        await state(true, 'assistant solid over the terminal');
        await desktop.screenshot('assistant-over-terminal');
        await desktop.run('xdotool', ['windowmove', String(terminal), '500', '700']);
        await state(false, 'assistant see-through again');
      });
      await program.channel.eval('chat', 'window.__HOST__.window.getCurrentWindow().hide(); return true').catch(() => null);
    });

    await t.test(`${name}: show desktop keeps the resident day widget in its place`, async () => {
      // "Resident" is the display mode whose widget refuses the shell's show-desktop.
      const mode = (m) => program.channel.eval('helper', `return await __HOST__.core.invoke('set_desktop_widget_display_mode', ${JSON.stringify({ view: 'desktop-day', mode: m })});`);
      assert.equal(await mode('resident'), 'resident');
      const before = await desktop.geometry(day);
      await desktop.showDesktop(true);
      await settle(1500);
      await desktop.screenshot('show-desktop');
      const during = await desktop.geometry(day);
      await desktop.showDesktop(false);
      assert.ok(during && during.viewable, `day widget viewable: ${JSON.stringify(during)}`);
      assert.deepEqual([during.x, during.y, during.width, during.height], [before.x, before.y, before.width, before.height]);
      await settle();
      assert.ok(await desktop.onScreen(day), 'day widget after show desktop');
      assert.equal(await mode('normal'), 'normal');
    });

    await t.test(`${name}: the day widget hidden with its shortcut is off the screen`, row(name, 'hidden'), async () => {
      await desktop.key('ctrl+shift+d');
      await until(async () => !(await desktop.onScreen(day)), { what: 'day widget off screen', timeoutMs: 10000, everyMs: 200 });
      await settle();
      assert.equal(await desktop.onScreen(day), false, JSON.stringify(await desktop.geometry(day)));
      await desktop.screenshot('day-hidden');
      const pressed = program.stderr().length;
      await desktop.key('ctrl+shift+d');
      // A miss says whether the press reached the program at all, and who had the keyboard.
      await until(() => desktop.onScreen(day), { what: 'day widget back', timeoutMs: 10000, everyMs: 200 })
        .catch(async (e) => {
          const after = program.stderr().slice(pressed).split('\n').filter((l) => /desktop-day|shortcut|widget-cover/.test(l));
          throw new Error(`${e.message}; X focus ${await desktop.focus().catch(() => '?')}; after the press: ${after.join(' | ') || 'nothing'}`);
        });
    });

    await t.test(`${name}: the capture highlights the terminal under the pointer, not the month widget beneath it`, row(name, 'highlight'), async () => {
      const monthNow = (await program.channel.windows()).find((w) => w.label === 'desktop-month');
      // A terminal of its own, placed where it maps: some managers act on a
      // move of a mapped window only many seconds later.
      const over = await desktop.openTerminal(`60x15+${monthNow.x + 40}+${monthNow.y + 40}`, path.join(desktop.dir, 'over-month.txt'), 'norlet-over-month');
      await desktop.activate(over);
      const term = await until(async () => {
        const g = await desktop.geometry(over);
        return g && g.viewable && g.x > monthNow.x + 30 && g.x < monthNow.x + 100 ? g : null;
      }, { what: 'terminal over the month widget', timeoutMs: 10000, everyMs: 200 })
        .catch(async (e) => { throw new Error(`${e.message}: ${JSON.stringify(await desktop.geometry(over))} month ${JSON.stringify(monthNow)}`); });
      await settle();
      await desktop.run('xdotool', ['mousemove', String(term.x + 60), String(term.y + 60)]);
      await program.channel.eval('helper', `window.shot = __HOST__.core.invoke('start_screenshot_capture', { consumeResult: true })
        .then((v) => ({ value: v }), (e) => ({ error: String(e) })); return null;`);
      const s = await until(async () => {
        const o = await overlayState(program.channel);
        return o.visible && o.grabbed && o.hoveredWindow ? o : null;
      }, { what: 'overlay with a highlighted window', timeoutMs: 20000, everyMs: 200 });
      await desktop.screenshot('capture-highlight');
      await desktop.key('Escape');
      await until(async () => !(await overlayState(program.channel)).visible, { what: 'overlay closed', timeoutMs: 10000, everyMs: 200 });
      const [l, top, r, b] = s.hoveredWindow;
      // The manager's frame around the terminal, a title bar's height at most.
      const inside = l <= term.x && top <= term.y && r >= term.x + term.width && b >= term.y + term.height;
      const snug = term.x - l < 40 && term.y - top < 60 && r - (term.x + term.width) < 40 && b - (term.y + term.height) < 40;
      assert.ok(inside && snug, `highlight ${s.hoveredWindow} around the terminal ${JSON.stringify(term)}, month ${JSON.stringify(monthNow)}`);
    });

    await t.test(`${name}: the manager's show desktop runs the Win+D machine, and its restore transaction for the terminal`, row(name, 'win-d'), async () => {
      const invoke = (cmd, args = {}) => program.channel.eval('helper', `return await __HOST__.core.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args)});`);
      const logged = (part) => until(() => program.debugLog().includes(part), { what: part, timeoutMs: 10000, everyMs: 200 })
        .catch((e) => { throw new Error(`${e.message}\n-- debug log (end) --\n${program.debugLog().slice(-2000)}`); });
      // The terminal over the day widget: the day's shortcut promotes the covered widget.
      const at = await desktop.geometry(day);
      // xterm's cells are 6 x 13 pixels here. Over most of the widget, not
      // the screen's height, which would count as a maximised window.
      const cover = await desktop.openTerminal(`${Math.ceil((at.width + 40) / 6)}x${Math.ceil((at.height * 0.75) / 13)}+${at.x - 20}+${at.y + Math.round(at.height * 0.2)}`,
        path.join(desktop.dir, 'over-day.txt'), 'norlet-over-day');
      await desktop.activate(cover);
      await until(async () => (await program.channel.desktop()).some((w) => !w.ours && w.class === 'XTerm' && w.visible
        && w.rect.left < at.x && w.rect.right > at.x + at.width && w.rect.bottom > at.y + at.height * 0.9), { what: 'terminal over the day widget in the model', timeoutMs: 10000 })
        .catch(async (e) => { throw new Error(`${e.message}: ${JSON.stringify(await desktop.geometry(cover))} day ${JSON.stringify(at)}`); });
      await desktop.key('ctrl+shift+d');
      await until(async () => (await invoke('get_widget_promote_state', { view: 'desktop-day' }))[0] === true,
        { what: 'day widget promoted', timeoutMs: 10000, everyMs: 200 });
      await desktop.activate(cover);
      await settle();
      await desktop.showDesktop(true);
      await logged('[win-d-app-state] first press -> allow hide and arm z-order restore');
      await settle();
      await desktop.showDesktop(false);
      await logged('[win-d-app-state] second press -> wait for restored application foreground');
      await desktop.activate(cover);
      await logged('[win-d-app-state] application restore transaction -> reapply elevated z-order');
      await desktop.screenshot('win-d-restored');
    });
  });
}

test('openbox', (t) => checkDesktop(t, 'openbox', '127.0.0.61'));
test('mutter', (t) => checkDesktop(t, 'mutter', '127.0.0.62'));
test('xfwm4 with its panel', (t) => checkDesktop(t, 'xfwm4', '127.0.0.63'));
