'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { makeWindow, createHost, flush } = require('./helpers');

// A Web Audio stand-in that records every tone: type, frequency, start and
// the gain automation of the gain node it feeds.
function fakeAudio(win, log) {
  const recorder = (list) => ({
    setValueAtTime(v, t) { list.push(['set', v, t]); },
    linearRampToValueAtTime(v, t) { list.push(['lin', v, t]); },
    exponentialRampToValueAtTime(v, t) { list.push(['exp', v, t]); },
  });
  win.AudioContext = class {
    constructor() { this.state = 'suspended'; this.currentTime = 10; this.destination = {}; log.contexts += 1; }
    resume() { this.state = 'running'; log.resumes += 1; return Promise.resolve(); }
    suspend() { log.last = this; log.suspends += 1; return (log.suspendWith || ((ctx) => { ctx.state = 'suspended'; return Promise.resolve(); }))(this); }
    createOscillator() {
      const rec = { type: '', freq: [], gain: [], start: null };
      log.tones.push(rec);
      return {
        set type(v) { rec.type = v; },
        frequency: recorder(rec.freq),
        connect(g) { rec.gain = g.list; },
        start(t) { rec.start = t; },
        stop(t) { rec.stop = t; },
      };
    }
    createGain() {
      const list = [];
      return { list, gain: recorder(list), connect() {} };
    }
  };
}

// A Date that reads a settable instant, so the watcher sees chosen wall times.
function fakeNow(win) {
  const RealDate = win.Date;
  const box = { now: new RealDate(2026, 0, 1, 9, 0, 0).getTime() };
  class FakeDate extends RealDate {
    constructor(...a) { if (a.length) super(...a); else super(box.now); }
    static now() { return box.now; }
  }
  win.Date = FakeDate;
  return {
    set(y, mo, d, h, mi, s) { box.now = new RealDate(y, mo, d, h, mi, s).getTime(); },
    add(ms) { box.now += ms; },
  };
}

function chimeWindow(opts = {}) {
  const log = { contexts: 0, resumes: 0, suspends: 0, tones: [] };
  let now;
  const host = createHost(null, opts.hostOpts);
  const w = makeWindow({
    host,
    storage: Object.assign({ lang: 'zh-CN' }, opts.storage),
    before(win) { fakeAudio(win, log); now = fakeNow(win); },
    scripts: (opts.lunar ? ['lunar'] : []).concat(['js/i18n/chime.js', 'js/i18n.js', 'js/second-tick.js', 'js/chime.js']),
  });
  return Object.assign(w, { host, log, now, Chime: w.win.Chime });
}

test('settings merge over the defaults and older layout ids map through one table', () => {
  const { win, Chime } = chimeWindow();
  assert.deepEqual({ ...Chime.loadSettings() }, {
    hourly: true, halfHour: false, showCard: true, playSound: true, sound: 'bell',
    cardStyle: 'glow-vertical', cardPersona: 'glow-vertical',
  });
  const cases = [
    ['capsule-lines', 'capsule-lines'],
    ['watchface-compact', 'watchface-compact'],
    ['glass', 'glow-vertical'],
    ['top-label', 'capsule-lines'],
    ['date-split', 'calendar-side'],
    ['calendar-work', 'calendar-left'],
    ['calendar-left', 'calendar-left'],
    ['no-such-layout', 'glow-vertical'],
    ['', 'glow-vertical'],
    [42, 'glow-vertical'],
  ];
  for (const [stored, want] of cases) assert.equal(Chime.personaFromStyle(stored), want, String(stored));

  const saved = Chime.saveSettings({ halfHour: true, cardStyle: 'top-label', extra: 1 });
  assert.equal(saved.cardStyle, 'capsule-lines');
  assert.equal(saved.cardPersona, 'glow-vertical');
  const stored = JSON.parse(win.localStorage.getItem('chime_settings_v1'));
  assert.equal(stored.halfHour, true);
  assert.equal(stored.hourly, true);
  assert.equal(stored.cardStyle, 'capsule-lines');
  win.localStorage.setItem('chime_settings_v1', '{not json');
  assert.equal(Chime.loadSettings().sound, 'bell');

  assert.deepEqual([...Chime.CARD_STYLES.map((s) => s.key)],
    ['glow-vertical', 'capsule-lines', 'calendar-side', 'pc-info-bar', 'watchface-compact']);
  assert.equal(Chime.stylesForTheme(), Chime.CARD_STYLES);
  for (const s of Chime.CARD_STYLES) {
    assert.equal(s.persona, s.key);
    assert.notEqual(s.label, `chime.style.${s.key}`, `text for ${s.key}`);
    assert.notEqual(s.target, `chime.style.${s.key}_target`);
  }
  assert.deepEqual([...Chime.SOUNDS.map((s) => s.key)], ['bell', 'chime', 'beep']);
  for (const s of Chime.SOUNDS) assert.notEqual(s.label, `chime.sound.${s.key}`);
  win.I18n.set('en-US');
  assert.equal(Chime.SOUNDS[0].label === Chime.SOUNDS[1].label, false);
});

test('the three tones follow their recipes; an unknown name rings the bell', () => {
  const close = (a, b) => Math.abs(a - b) < 1e-9;
  const expectTone = (tone, type, freq, start, peak, attack, decay) => {
    assert.equal(tone.type, type);
    assert.equal(tone.freq.length, 1);
    assert.ok(tone.freq[0][1] === freq && close(tone.freq[0][2], start), JSON.stringify(tone.freq));
    assert.ok(close(tone.start, start), `${tone.start} vs ${start}`);
    const [set, lin, exp] = tone.gain;
    assert.ok(set[0] === 'set' && set[1] === 0 && close(set[2], start), JSON.stringify(set));
    assert.ok(lin[0] === 'lin' && close(lin[1], peak) && close(lin[2], start + attack), JSON.stringify(lin));
    assert.ok(exp[0] === 'exp' && close(exp[2], start + attack + decay), JSON.stringify(exp));
  };
  const recipes = {
    bell: [['sine', 220, 10, 0.25, 0.02, 3], ['sine', 440, 10, 0.125, 0.02, 3], ['sine', 660, 10, 0.25 / 3, 0.02, 3]],
    chime: [['triangle', 880, 10, 0.15, 0.01, 0.6], ['triangle', 1108, 10.08, 0.15, 0.01, 0.6],
      ['triangle', 1318, 10.16, 0.15, 0.01, 0.6]],
    beep: [['sine', 660, 10, 0.25, 0.01, 0.25]],
    organ: null,
  };
  for (const [name, want] of Object.entries(recipes)) {
    const { Chime, log } = chimeWindow();
    assert.equal(Chime.playSound(name), true);
    const expected = want || recipes.bell;
    assert.equal(log.tones.length, expected.length, name);
    expected.forEach((w, i) => expectTone(log.tones[i], ...w));
    assert.equal(log.resumes, 1);
  }
});

test('the date line: Chinese with the lunar date when the library is there, English short forms', () => {
  const cases = [
    { lunar: true, lang: 'zh-CN', date: [2026, 1, 17], want: '2月17日 周二 · 农历正月初一' },
    { lunar: false, lang: 'zh-CN', date: [2026, 1, 17], want: '2月17日 周二' },
    { lunar: true, lang: 'en-US', date: [2026, 11, 6], want: 'Dec 6 Sun' },
  ];
  for (const c of cases) {
    const { win, Chime } = chimeWindow({ lunar: c.lunar, storage: { lang: c.lang } });
    assert.equal(Chime.buildSubText(new win.Date(...c.date, 8, 0, 0)), c.want, JSON.stringify(c));
  }
});

async function watch(opts) {
  const w = chimeWindow(opts);
  w.now.set(...opts.start);
  assert.equal(w.Chime.startWatcher(), true);
  assert.equal(w.Chime.startWatcher(), false);
  return w;
}

function chimes(host) { return host.calls.filter((c) => c.cmd === 'show_chime_popup'); }

test('the watcher chimes once in the first seconds of a chiming minute', async () => {
  const settings = (s) => ({ chime_settings_v1: JSON.stringify(s) });
  const cases = [
    { name: 'hourly at :00', storage: {}, start: [2026, 0, 1, 9, 59, 58], want: ['10:00'] },
    { name: 'half hour off', storage: {}, start: [2026, 0, 1, 9, 29, 58], want: [] },
    { name: 'half hour on, hourly off', storage: settings({ hourly: false, halfHour: true }),
      start: [2026, 0, 1, 9, 29, 58], want: ['09:30'] },
    { name: 'both off', storage: settings({ hourly: false, halfHour: false }), start: [2026, 0, 1, 9, 59, 58], want: [] },
    { name: 'debug key', storage: { chime_debug_every_min: '1' }, start: [2026, 0, 1, 9, 14, 58], want: ['09:15', '09:16'] },
  ];
  for (const c of cases) {
    const { clock, now, host } = await watch({ storage: c.storage, start: c.start });
    // Two minutes of ticks, the clock and the wall time moving together.
    for (let i = 0; i < 120; i++) { now.add(1000); clock.tick(1000); }
    await flush();
    assert.deepEqual(chimes(host).map((x) => x.args.time), c.want, c.name);
  }
});

test('a chime sends the card with the layout and the date line, reports the outcome and plays', async () => {
  const storage = { chime_settings_v1: JSON.stringify({ cardStyle: 'top-label', sound: 'beep' }) };
  const failing = { results: { show_chime_popup: () => Promise.reject(new Error('no window')) } };
  for (const hostOpts of [undefined, failing]) {
    const { clock, now, host, log } = await watch({ storage, start: [2026, 0, 1, 9, 59, 59], hostOpts });
    now.add(1000);
    clock.tick(1000);
    await flush();
    const [call] = chimes(host);
    assert.deepEqual({ ...call.args }, { time: '10:00', sub: '1月1日 周四', style: 'capsule-lines' });
    const debug = host.calls.filter((c) => c.cmd === 'chime_debug').map((c) => c.args.msg);
    if (hostOpts) assert.ok(debug.some((m) => m === 'show_chime_popup failed: no window'), debug.join('|'));
    else assert.ok(debug.some((m) => m.startsWith('show_chime_popup ok')), debug.join('|'));
    assert.deepEqual(log.tones.map((x) => x.freq[0][1]), [660]);
  }
});

test('the watcher says it is alive every 30th tick and unlocks the audio on the first input', async () => {
  const { clock, now, host, log, doc, win } = await watch({ storage: {}, start: [2026, 0, 1, 9, 10, 0] });
  for (let i = 0; i < 60; i++) { now.add(1000); clock.tick(1000); }
  await flush();
  const alive = host.calls.filter((c) => c.cmd === 'chime_debug').map((c) => c.args.msg);
  assert.deepEqual(alive, ['alive tick=30 hourly=true halfHour=false sound=bell',
    'alive tick=60 hourly=true halfHour=false sound=bell']);
  assert.equal(log.resumes, 0);
  doc.body.dispatchEvent(new win.MouseEvent('click', { bubbles: true }));
  doc.body.dispatchEvent(new win.KeyboardEvent('keydown', { bubbles: true }));
  assert.equal(log.contexts, 1);
  assert.equal(log.resumes, 1);
});

test('the output rests 4 s after it was unlocked or last played, and wakes for the next sound', async () => {
  const { clock, log, doc, win, Chime } = await watch({ storage: {}, start: [2026, 0, 1, 9, 10, 0] });
  const state = () => log.last && log.last.state;
  doc.body.dispatchEvent(new win.MouseEvent('click', { bubbles: true }));
  await flush();
  assert.equal(log.resumes, 1);
  clock.tick(3900);
  assert.equal(log.suspends, 0);
  clock.tick(200);
  await flush();
  assert.deepEqual([log.suspends, state()], [1, 'suspended']);

  // A sound wakes it; a second one before the rest moves the rest on.
  assert.equal(Chime.playSound('beep'), true);
  await flush();
  assert.deepEqual([log.resumes, state(), log.tones.length], [2, 'running', 1]);
  clock.tick(2000);
  Chime.playSound('beep');
  await flush();
  clock.tick(3000);
  assert.equal(log.suspends, 1);
  clock.tick(1100);
  await flush();
  assert.deepEqual([log.suspends, state()], [2, 'suspended']);

  // Asked for while the output is on its way to rest: it comes back after.
  Chime.playSound('beep');
  await flush();
  assert.equal(log.resumes, 3);
  let settle;
  log.suspendWith = (ctx) => new Promise((r) => { settle = () => { ctx.state = 'suspended'; r(); }; });
  clock.tick(4100);
  assert.equal(log.suspends, 3);
  Chime.playSound('chime');
  await flush();
  assert.equal(log.resumes, 3);
  settle();
  await flush();
  assert.deepEqual([log.resumes, state()], [4, 'running']);
});

test('an output that stays suspended after an input is tried again at the next one', async () => {
  const { log, doc, win } = await watch({ storage: {}, start: [2026, 0, 1, 9, 10, 0] });
  let refuse = true;
  const resume = win.AudioContext.prototype.resume;
  win.AudioContext.prototype.resume = function () {
    if (!refuse) return resume.call(this);
    log.resumes += 1;
    return Promise.reject(new Error('not allowed'));
  };
  doc.body.dispatchEvent(new win.MouseEvent('click', { bubbles: true }));
  await flush();
  refuse = false;
  doc.body.dispatchEvent(new win.KeyboardEvent('keydown', { bubbles: true }));
  await flush();
  doc.body.dispatchEvent(new win.MouseEvent('click', { bubbles: true }));
  await flush();
  // Refused, then running; once running nothing more is asked.
  assert.equal(log.resumes, 2);
});

test('the watcher parses its settings only when their stored text changed, and a change applies at the next tick', async () => {
  const { clock, now, host, win } = await watch({ storage: {}, start: [2026, 0, 1, 9, 29, 50] });
  const parse = win.JSON.parse;
  let parses = 0;
  win.JSON.parse = (...a) => { parses += 1; return parse(...a); };
  win.localStorage.setItem('chime_settings_v1', JSON.stringify({ hourly: true, halfHour: true }));
  for (let i = 0; i < 10; i++) { now.add(1000); clock.tick(1000); }
  await flush();
  assert.equal(parses, 1);
  assert.deepEqual(chimes(host).map((x) => x.args.time), ['09:30']);
  // Turned off again just before the hour: no chime at 10:00.
  for (let i = 0; i < 29 * 60 + 40; i++) { now.add(1000); clock.tick(1000); }
  win.localStorage.setItem('chime_settings_v1', JSON.stringify({ hourly: false }));
  for (let i = 0; i < 30; i++) { now.add(1000); clock.tick(1000); }
  await flush();
  assert.equal(parses, 2);
  assert.deepEqual(chimes(host).map((x) => x.args.time), ['09:30']);
});
