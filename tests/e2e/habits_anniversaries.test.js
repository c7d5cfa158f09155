'use strict';
// Anniversary cards, the anniversary window and the habit workbench in the
// real program against the fake service. Virtual clock: the cards' 100 ms
// timer runs only when the test advances it.
const assert = require('node:assert/strict');
const { execFile } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { test, before, after, afterEach } = require('node:test');
const { useProgram, channelCalls, openPage, until } = require('./fixture.js');
const { checkViews, pageReady } = require('./layout.js');
const { startFakeService } = require('../../dev/local-service/server.js');

const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAQAAAAECAIAAAAmkwkpAAAAEElEQVR4nGP4z8AARwzEcQCukw/x0F8jngAAAABJRU5ErkJggg==', 'base64');

const ctx = useProgram({ env: { NORLET_TEST_CLOCK: 'virtual' } });
let service;
before(async () => { service = await startFakeService({ host: '127.0.0.5' }); });
after(async () => { if (service) await service.close(); });

const { invoke } = channelCalls(ctx);
const inPage = (label, js, what) => until(async () => {
  try { return await ctx.channel.eval(label, js); } catch (_) { return undefined; }
}, { what: what || `script in ${label}` });
const top = async (label) => (await ctx.channel.desktop()).find((w) => w.label === label);
const placed = async (label) => (await ctx.channel.windows()).find((w) => w.label === label);
const xdo = (...args) => new Promise((resolve, reject) => {
  execFile('xdotool', args.map(String), { timeout: 15000 }, (err, out) => (err ? reject(err) : resolve(out)));
});

// Records in window `label` what the real pointer did there: the last move,
// press and release, in client pixels.
const watchPointer = (label) => ctx.channel.eval(label, `
  window.__ptr = { move: null, down: null, up: null };
  if (!window.__ptrBound) {
    window.__ptrBound = true;
    for (const [type, key] of [['mousemove', 'move'], ['mousedown', 'down'], ['mouseup', 'up']]) {
      document.addEventListener(type, (e) => { window.__ptr[key] = [e.clientX, e.clientY]; }, true);
    }
  }
  return true;`);
const pointer = (label) => ctx.channel.eval(label, 'return window.__ptr');

// Puts the real pointer at (x, y) over window `label`. A window not mapped yet,
// or a page that has not bound its handlers, sees nothing: move again (one
// pixel beside, then back) until the page has seen the pointer.
async function pointInto(label, x, y) {
  await watchPointer(label);
  let round = 0;
  await until(async () => {
    round += 1;
    await xdo('mousemove', x + (round % 2), y);
    await xdo('mousemove', x, y);
    const p = await pointer(label);
    return p.move !== null;
  }, { what: `pointer seen in ${label}`, everyMs: 150 });
}

// Presses the left button over `label` (whose page has seen the pointer) and
// waits for the page to see the press.
let held = false;
async function pressIn(label) {
  held = true;
  await xdo('mousedown', 1);
  return until(async () => (await pointer(label)).down, { what: `press seen in ${label}` });
}
async function letGo() {
  held = false;
  await xdo('mouseup', 1);
}
// A test that failed with the button held must not leave it to the next suites.
afterEach(async () => { if (held) await letGo(); });

async function signIn() {
  service.state.tokens.set('tok-habits', service.state.users[0]);
  await openPage(ctx.channel, 'caller');
  assert.equal(await invoke('caller', 'save_credentials', { token: 'tok-habits', serverUrl: service.url }), null);
}

test('a card is a desk widget above the desktop and sinks under a covering application', async () => {
  await signIn();
  const data = JSON.stringify({ id: 'c1', title: '生日', template: 'ring', target_date: '2030-05-01', recurrence: 'yearly' });
  assert.equal(await invoke('caller', 'open_anniv_card', { id: 'c1', data, x: -1, y: -1 }), null);
  let w = await top('anniv-card-c1');
  assert.ok(w, 'the card window exists');
  assert.equal(w.visible, true);
  assert.ok(w.props.includes('QuonDeskWidget'));
  assert.ok(w.props.includes('_anniv_oldwp_v1'));
  await inPage('anniv-card-c1', "return document.querySelector('#anniv-stage .ac-ring') ? true : undefined", 'ring drawn');

  const { left: x, top: y } = w.rect;
  const app = (await ctx.channel.foregroundApp([x - 10, y - 10, x + 400, y + 400])).handle;
  await ctx.channel.advanceClock(100);
  w = await until(async () => {
    const c = await top('anniv-card-c1');
    return c && c.topmost === false ? c : undefined;
  }, { what: 'card sunk' });
  const order = (await ctx.channel.desktop()).map((v) => v.handle);
  assert.ok(order.indexOf(app) < order.indexOf(w.handle), 'below the application');
  await ctx.channel.closeApp(app);
  assert.equal(await invoke('caller', 'close_anniv_card', { id: 'c1' }), null);
});

// The ring card's caption (title · recurrence · calendar · date) under the
// ring: whole, and when it takes two lines, no line of one character.
test('the ring card lays out its caption whole, with no lone character on a line', async () => {
  const titles = ['生日', '妈妈的生日', '结婚纪念日快乐', 'Graduation', 'First day at work'];
  const found = [];
  try {
    for (const [i, title] of titles.entries()) {
      const id = `r${i}`;
      const data = JSON.stringify({ id, title, template: 'ring', target_date: '2030-05-01', recurrence: 'yearly' });
      assert.equal(await invoke('caller', 'open_anniv_card', { id, data, x: 200, y: 200 }), null);
      await inPage(`anniv-card-${id}`, "return document.querySelector('#anniv-stage .ac-caption') && typeof I18n === 'object' ? true : undefined", 'ring drawn');
      for (const lang of ['zh-CN', 'en-US']) {
        const lines = await ctx.channel.eval(`anniv-card-${id}`, `I18n.sync(${JSON.stringify(lang)});
          await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
          const cap = document.querySelector('#anniv-stage .ac-caption');
          const rows = new Map();
          const walker = document.createTreeWalker(cap, NodeFilter.SHOW_TEXT);
          for (let n = walker.nextNode(); n; n = walker.nextNode()) {
            for (let k = 0; k < n.length; k++) {
              if (!/\S/.test(n.data[k])) continue;
              const r = document.createRange(); r.setStart(n, k); r.setEnd(n, k + 1);
              const top = Math.round(r.getBoundingClientRect().top);
              rows.set(top, (rows.get(top) || '') + n.data[k]);
            }
          }
          return [...rows.values()];`);
        if (!lines.every((l) => [...l].length > 1)) found.push(`${lang} "${title}": ${JSON.stringify(lines)}`);
      }
      found.push(...await checkViews(ctx.channel, `anniv-card-${id}`, [{ name: `ring ${i}`, show: '0' }]));
      assert.equal(await invoke('caller', 'close_anniv_card', { id }), null);
    }
  } finally {
    // The language the checks switched to stays for the next test otherwise.
    await ctx.channel.eval('caller', "localStorage.setItem('lang', 'zh-CN'); return null;");
  }
  assert.deepEqual(found, []);
});

const RING = (id) => JSON.stringify({ id, title: '生日', template: 'ring', target_date: '2030-05-01', recurrence: 'yearly' });
const heard = (name) => ctx.channel.eval('caller', `window.__heard = window.__heard || {};
  if (!window.__heard[${JSON.stringify(name)}]) {
    window.__heard[${JSON.stringify(name)}] = [];
    await __HOST__.event.listen(${JSON.stringify(name)}, (e) => window.__heard[${JSON.stringify(name)}].push(e.payload));
  }
  return window.__heard[${JSON.stringify(name)}];`);

test('a card dragged with the real pointer moves with it, and its page reports the new place', async () => {
  // Bottom left: clear of the caller and login windows in the middle.
  assert.equal(await invoke('caller', 'open_anniv_card', { id: 'm1', data: RING('m1'), x: 60, y: 640 }), null);
  await inPage('anniv-card-m1', "return document.querySelectorAll('#anniv-handles .anniv-handle').length === 8 && document.querySelector('#anniv-stage .ac-ring') ? true : undefined", 'card drawn');
  await heard('anniv-card-moved');
  const from = await placed('anniv-card-m1');
  const x = from.x + Math.round(from.width / 2);
  const y = from.y + Math.round(from.height / 2);
  await pointInto('anniv-card-m1', x, y);
  await pressIn('anniv-card-m1');
  // Past 3 px the page asks for the window drag; the drag follows the moves
  // after it starts, so the pointer goes to the end point again until the window is there.
  await xdo('mousemove', x + 10, y + 6);
  const to = { x: from.x + 300, y: from.y - 120 };
  let round = 0;
  await until(async () => {
    round += 1;
    await xdo('mousemove', x + 300 + (round % 2), y - 120);
    await xdo('mousemove', x + 300, y - 120);
    const w = await placed('anniv-card-m1');
    return w.x === to.x && w.y === to.y;
  }, { what: 'card window at the release point', everyMs: 150 });
  await letGo();
  const moved = await until(async () => {
    const m = await heard('anniv-card-moved');
    const last = m[m.length - 1];
    return last && last.x === to.x && last.y === to.y ? last : undefined;
  }, { what: 'new place reported' });
  assert.equal(moved.id, 'm1');
  const w = await top('anniv-card-m1');
  assert.deepEqual([w.rect.left, w.rect.top], [to.x, to.y]);
  assert.equal(await invoke('caller', 'close_anniv_card', { id: 'm1' }), null);
});

// The drag thread polls on the virtual clock: each turn is one 16 ms step.
const stepUntil = (what, check) => until(async () => {
  await ctx.channel.advanceClock(16);
  return check();
}, { what });

test('pulled out of the day widget with the real pointer, a card drops on the desktop, and goes back when released over the widget', async () => {
  service.state.anniversaries.push({ id: 52, title: '相识', target_date: '2030-06-01', recurrence: 'yearly', is_lunar: 0,
    template: 'ring', remind_on_day: 0 });
  await until(async () => (await placed('desktop-day')) || undefined, { what: 'day widget open' });
  await inPage('desktop-day', "return window.DesktopDay && document.getElementById('annivView') ? true : undefined", 'day page');
  await ctx.channel.eval('desktop-day', "DesktopDay.anniversaries = null; DesktopDay.setViewMode('anniv'); return true;");
  const item = await inPage('desktop-day', `const c = document.querySelector('#annivView .da-item[data-id="52"]');
    if (!c) return undefined;
    c.scrollIntoView({ block: 'center' });
    const r = c.getBoundingClientRect();
    return { x: Math.round(r.left + 20), y: Math.round(r.top + 20), left: Math.round(r.left), top: Math.round(r.top) };`, 'countdown card');
  const day = await placed('desktop-day');
  const drops = await heard('anniv-card-dropped');
  const before = drops.length;
  // The press 20 px into the countdown card is where the desktop card is held.
  const grip = { x: 20, y: 20 };

  // Past 8 px the day page asks for the drag; the press window keeps the
  // pointer while the button is down, wherever it goes.
  const drag = async () => {
    await pointInto('desktop-day', day.x + item.x, day.y + item.y);
    await pressIn('desktop-day');
    await xdo('mousemove', day.x + item.x - 20, day.y + item.y + 10);
    await inPage('anniv-card-52', "return document.querySelector('#anniv-stage .ac-ring') ? true : undefined", 'card drawn');
    // After 40 ms the card rides above everything while the button is held.
    await stepUntil('card raised for the drag', async () => (await top('anniv-card-52')).topmost);
  };
  const follow = async (x, y) => {
    await xdo('mousemove', x, y);
    await stepUntil('card under the pointer', async () => {
      const r = (await top('anniv-card-52')).rect;
      return r.left === x - grip.x && r.top === y - grip.y;
    });
  };
  const release = async () => {
    await letGo();
    await until(async () => (await pointer('desktop-day')).up, { what: 'release seen in the day widget' });
  };

  await drag();
  await follow(900, 500);
  await release();
  const dropped = await stepUntil('card dropped', async () => (await heard('anniv-card-dropped'))[before]);
  assert.deepEqual(dropped, { id: '52', x: 900 - grip.x, y: 500 - grip.y });
  let card = await top('anniv-card-52');
  assert.deepEqual([card.rect.left, card.rect.top, card.topmost, card.visible], [880, 480, false, true]);

  // Again, but let go over the day widget, on its left edge: the card goes back.
  await drag();
  await follow(1100, 300);
  await follow(day.x, day.y + 300);
  await release();
  card = await stepUntil('card put back', async () => {
    const c = await top('anniv-card-52');
    return c.rect.left === 880 && c.rect.top === 480 && !c.topmost ? c : undefined;
  });
  assert.equal(card.visible, true);
  assert.equal((await heard('anniv-card-dropped')).length, before + 1, 'no drop for a cancelled drag');
  assert.equal(await invoke('caller', 'close_anniv_card', { id: '52' }), null);
  await ctx.channel.eval('desktop-day', "DesktopDay.setViewMode('day'); return true;");
});

test('the anniversary window ignores a request 6 s old and shows a fresh one', async () => {
  service.state.anniversaries.push({ id: 41, title: '纪念', target_date: '2026-08-01', recurrence: 'none', is_lunar: 0,
    template: 'pass', remind_on_day: 0 });
  const store = (ts) => ctx.channel.eval('caller',
    `localStorage.setItem('anniv_pending_action', JSON.stringify({ action: 'preview', id: 41, ts: ${ts} })); return true;`);
  const now = await ctx.channel.eval('caller', 'return Date.now()');
  await store(now - 6000);
  assert.equal(await invoke('caller', 'open_anniversary_window'), null);
  const heading = () => inPage('anniversary',
    "const h = document.getElementById('anv-heading'); return h && !document.getElementById('anv-panel').hidden ? h.textContent : undefined",
    'anniversary face');
  assert.equal(await heading(), '新增倒数日');
  await ctx.channel.eval('caller', "__HOST__.event.emit('anniv-pending-action', { action: 'preview', id: 41 }); return true;");
  await until(async () => (await heading()) === '纪念日详情', { what: 'preview face' });
});

// The real keys into the real date field: this web view's own date field
// showed a date while its value stayed empty and took no typed digits.
test('an anniversary is created from the keyboard in English: Save without a date says so, typed digits and an arrow step are saved', async () => {
  assert.equal(await invoke('caller', 'open_anniversary_window'), null);
  await pageReady(ctx.channel, 'anniversary', 'AnniversaryPage');
  await ctx.channel.eval('anniversary', `I18n.sync('en-US'); await AnniversaryPage.handleRequest({ action: 'add' }); return true;`);
  // The add face puts the keys in its title a moment after it opens; a Save
  // before that (a loaded machine) saw that focus land after its own.
  await inPage('anniversary', "return document.activeElement && document.activeElement.id === 'anv-title' || undefined", 'the title focused');
  await ctx.channel.eval('anniversary', `
    const title = document.getElementById('anv-title'); title.value = 'Christmas'; title.dispatchEvent(new Event('input'));
    document.getElementById('anv-save').click(); return true;`);
  const said = await inPage('anniversary', `const t = [...document.querySelectorAll('.ztoast-msg')].map((n) => n.textContent);
    return t.length ? [t, document.activeElement && document.activeElement.id] : undefined;`, 'the missing date said');
  assert.deepEqual(said, [['The date cannot be empty'], 'anv-date']);
  const before = service.state.anniversaries.length;

  const win = await placed('anniversary');
  const box = await ctx.channel.eval('anniversary', `const r = document.getElementById('anv-date').getBoundingClientRect();
    return [Math.round(r.left + 12), Math.round(r.top + r.height / 2)];`);
  await pointInto('anniversary', win.x + box[0], win.y + box[1]);
  await xdo('click', 1);
  await inPage('anniversary', "return document.activeElement && document.activeElement.id === 'anv-date' || undefined", 'the date field focused');
  await xdo('type', '--delay', '40', '12252026');
  const typed = await inPage('anniversary', `const d = document.getElementById('anv-date');
    return d.value.startsWith('2026') ? [d.value, Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').get.call(d)] : undefined;`, 'typed date');
  assert.deepEqual(typed, ['2026-12-25', '12/25/2026']);
  await xdo('key', 'Up');
  await inPage('anniversary', "return document.getElementById('anv-date').value === '2027-12-25' || undefined", 'the year stepped');
  await ctx.channel.eval('anniversary', "document.getElementById('anv-save').click(); return true;");
  const made = await until(() => service.state.anniversaries.length > before && service.state.anniversaries.at(-1), { what: 'anniversary created' });
  assert.equal(made.title, 'Christmas');
  assert.equal(made.target_date, '2027-12-25');
  await until(async () => !(await ctx.channel.windows()).some((w) => w.label === 'anniversary'), { what: 'window closed after the save' });
});

test('the workbench opens in both modes and a check-in reaches the service and the other windows', async () => {
  service.state.habits.push({ id: 501, title: '喝水', icon: '💧', checkin_mode: 'once', target_count: 1, today_done: false });
  await ctx.channel.eval('caller', `window.__seen = [];
    __HOST__.event.listen('habit-state-changed', (e) => window.__seen.push(e.payload)); return true;`);
  assert.equal(await invoke('caller', 'open_habit_workbench', { sourceView: 'desktop-day', theme: 'light' }), null);
  await inPage('habit-workbench', "return document.querySelector('[data-checkin=\"501\"]') ? true : undefined", 'timeline');
  // The open window is re-targeted: the same document, now on the check-in card.
  await ctx.channel.eval('habit-workbench', 'window.__sameDocument = true; return true;');
  assert.equal(await invoke('caller', 'open_habit_workbench', { habitId: '501', directCheckin: true }), null);
  await inPage('habit-workbench', "return document.getElementById('hw-save') && document.documentElement.hasAttribute('data-direct-checkin') ? true : undefined", 'check-in card');
  assert.equal(await ctx.channel.eval('habit-workbench', 'return window.__sameDocument === true'), true, 'not reloaded');

  // A photo chosen through the native chooser is compressed and uploaded, then sent with the check-in.
  const png = path.join(ctx.program.home, 'dot.png');
  fs.writeFileSync(png, PNG);
  await ctx.channel.pick([png]);
  await ctx.channel.eval('habit-workbench', "document.getElementById('hw-add-photo').click(); return true;");
  await inPage('habit-workbench', "return document.querySelector('#hw-photos .hw-photo img') ? true : undefined", 'photo shown');
  const asked = await ctx.channel.picked();
  assert.equal(asked[asked.length - 1].owner_label, 'habit-workbench');
  assert.deepEqual(service.state.logImages.map((i) => [i.name, i.type.split(';')[0]]), [['dot.jpg', 'multipart/form-data']]);
  await ctx.channel.eval('habit-workbench', "document.getElementById('hw-save').click(); return true;");
  await until(async () => service.state.checkins.length === 1, { what: 'check-in sent' });
  assert.deepEqual(service.state.checkins[0].images, ['/uploads/habit-1.jpg']);
  const seen = await until(async () => {
    const s = await ctx.channel.eval('caller', 'return window.__seen');
    return s && s.length ? s : undefined;
  }, { what: 'habit-state-changed heard' });
  assert.deepEqual(seen[0], { habitId: '501', source: 'habit-workbench' });
  await until(async () => !(await ctx.channel.windows()).some((w) => w.label === 'habit-workbench'), { what: 'workbench closed' });
});

test('the workbench lays out cleanly and reads in both languages and every palette', async () => {
  service.state.habits.push(
    { id: 502, title: '喝八杯水，一杯一杯慢慢来', icon: '🥛', checkin_mode: 'accumulate', target_count: 8, target_unit: '杯', today_count_value: 3, today_done: false },
    { id: 503, title: '晚上十点前放下手机去读书', icon: '📖', checkin_mode: 'once', target_count: 1, today_done: false });
  assert.equal(await invoke('caller', 'open_habit_workbench', { sourceView: 'desktop-day', theme: 'dark' }), null);
  await pageReady(ctx.channel, 'habit-workbench', 'HabitWorkbench');
  await inPage('habit-workbench', "return document.querySelector('[data-checkin=\"503\"]') ? true : undefined", 'timeline');
  const H = 'HabitWorkbench';
  const habit = (id) => `${H}.state.habits.find((h) => h.id === ${JSON.stringify(id)})`;
  const readOnly = `HabitCheckinCard.open({ habit: ${habit(502)}, readOnly: true, date: '2026-12-15',
    log: { count_value: 3, mood_emoji: '🙂', note: '上午两杯，下午一杯', images: [], checked_at: '2026-12-15T09:30:00' },
    onSave() {}, onClose() {}, toast() {} })`;
  let problems = await checkViews(ctx.channel, 'habit-workbench', [
    { name: 'timeline', show: `${H}.render()` },
    { name: 'no habits', show: `const keep = ${H}.state.habits; ${H}.state.habits = []; ${H}.render(); ${H}.state.habits = keep` },
    { name: 'load error', show: `${H}.state.loadError = '无法连接服务器'; ${H}.render(); ${H}.state.loadError = null` },
    { name: 'check-in card', show: `await ${H}.openCheckinModal('502')` },
    { name: 'recorded check-in', show: readOnly },
  ], { palettes: 'all', reset: `HabitCheckinCard.close(); document.querySelectorAll('.ztoast-msg').forEach((t) => t.remove())` });
  assert.deepEqual(problems, []);

  // Check-in mode: the window fitted to one card.
  assert.equal(await invoke('caller', 'open_habit_workbench', { habitId: '502', directCheckin: true }), null);
  await inPage('habit-workbench', "return document.getElementById('hw-save') ? true : undefined", 'check-in card');
  problems = await checkViews(ctx.channel, 'habit-workbench', [
    { name: 'check-in mode', show: `await ${H}.openCheckinModal('502')` },
    { name: 'check-in mode, recorded', show: readOnly },
  ], { palettes: 'all', reset: 'HabitCheckinCard.close()' });
  assert.deepEqual(problems, []);
  assert.equal(await invoke('caller', 'close_habit_workbench'), null);
});

test('the anniversary window lays out cleanly and reads in both languages and every palette', async () => {
  assert.equal(await invoke('caller', 'open_anniversary_window'), null);
  await pageReady(ctx.channel, 'anniversary', 'AnniversaryPage');
  await inPage('anniversary', "return document.getElementById('anv-panel').hidden ? undefined : true", 'anniversary face');
  const A = 'AnniversaryPage';
  const problems = await checkViews(ctx.channel, 'anniversary', [
    { name: 'add', show: `await ${A}.handleRequest({ action: 'add' })` },
    { name: 'add, sections open', show: `await ${A}.handleRequest({ action: 'add' });
      document.getElementById('anv-note-section').open = true; document.getElementById('anv-remind-section').open = true` },
    { name: 'detail', show: `await ${A}.handleRequest({ action: 'preview', id: '41' })` },
    { name: 'edit', show: `await ${A}.handleRequest({ action: 'edit', id: '41' })` },
  ], { palettes: 'all', reset: "document.querySelectorAll('.ztoast-msg').forEach((t) => t.remove())" });
  assert.deepEqual(problems, []);
});
