'use strict';
// The reminder popup page on a fake bridge, a fake fetch and a fake audio
// element, with helpers to show items and read what the page did.
const { openPage, createHost, createBus, flush } = require('./helpers.js');

const SERVER = 'http://127.0.0.1:9';

// opts: storage, credentials ([token, server] or null), fetchStatus (number or fn(url, method)), data
function popup(opts = {}) {
  const bus = createBus();
  const sounds = [];
  const requests = [];
  const host = createHost(bus, {
    results: Object.assign({
      get_credentials: () => (opts.credentials === undefined ? ['tok-now', SERVER] : opts.credentials),
    }, opts.results || {}),
    failInvoke: false,
  });
  if (opts.failCommands) {
    const real = host.core.invoke;
    host.core.invoke = (cmd, args) => (opts.failCommands.includes(cmd) ? (host.calls.push({ cmd, args }), Promise.reject('no')) : real(cmd, args));
  }
  const shell = { closes: 0, drags: 0 };
  host.window = {
    getCurrentWindow: () => ({
      close() { shell.closes += 1; return Promise.resolve(); },
      startDragging() { shell.drags += 1; return Promise.resolve(); },
    }),
  };
  const w = openPage('reminder-popup.html', {
    host,
    storage: Object.assign({ lang: 'zh-CN' }, opts.storage),
    before(win) {
      if (opts.data) win.__REMINDER_DATA__ = opts.data;
      if (opts.now !== undefined) win.Date.now = () => opts.now;
      win.Audio = class {
        constructor(src) { this.src = src; this.paused = true; this.volume = 1; this.currentTime = 5; }
        play() {
          sounds.push({ src: this.src, volume: this.volume, from: this.currentTime });
          // As the media player does: the element's error and a rejected play.
          if (opts.playError) {
            this.error = { code: opts.playError.code };
            return Promise.reject(Object.assign(new Error(opts.playError.message), { name: opts.playError.name }));
          }
          this.paused = false;
          return Promise.resolve();
        }
        pause() { this.paused = true; }
        addEventListener() {}
      };
      // The alarm comes from the asset table as a blob; the service calls are recorded.
      win.URL.createObjectURL = (blob) => `blob:${blob.from}`;
      win.fetch = async (url, init = {}) => {
        if (url === 'sounds/urge_alarm.wav') {
          const s = opts.alarmStatus || 200;
          return { ok: s === 200, status: s, blob: async () => ({ from: url }) };
        }
        requests.push({ method: init.method || 'GET', url, body: init.body === undefined ? undefined : JSON.parse(init.body),
          auth: init.headers && init.headers.Authorization, keepalive: init.keepalive });
        const s = typeof opts.fetchStatus === 'function' ? opts.fetchStatus(url, init.method) : opts.fetchStatus || 200;
        if (s === 'network') throw new TypeError('Failed to fetch');
        return { ok: s >= 200 && s < 300, status: s, json: async () => ({}), text: async () => '' };
      };
    },
  });
  const cmds = (name) => host.calls.filter((c) => c.cmd === name).map((c) => JSON.parse(JSON.stringify(c.args)));
  const q = (sel) => w.doc.querySelector(sel);
  const buttons = () => [...w.doc.querySelectorAll('#card button')].filter((b) => !b.hidden && !b.closest('[hidden]')).map((b) => b.textContent);
  const press = (label) => {
    const b = [...w.doc.querySelectorAll('#card button')].find((x) => x.textContent === label && !x.hidden && !x.closest('[hidden]'));
    if (!b) throw new Error(`no button ${label}; have ${buttons().join(', ')}`);
    b.click();
  };
  // Shows an item the way the native hand-over does, then lets it reveal.
  const show = async (data) => {
    w.win.__REMINDER_DATA__ = data;
    w.win.__applyReminderData(data);
    await settle();
  };
  const settle = async () => {
    for (let i = 0; i < 4; i++) {
      await flush();
      w.clock.tick(150);
    }
    await flush();
  };
  const texts = () => ({
    title: q('.rp-title') && q('.rp-title').textContent,
    lead: q('.rp-lead') && q('.rp-lead').textContent,
    time: q('.rp-time') && q('.rp-time').textContent,
    body: q('.rp-body') && q('.rp-body').textContent,
    buttons: buttons(),
  });
  const pinLogs = () => cmds('pin_log').map((a) => a.msg);
  return Object.assign(w, { bus, host, shell, sounds, requests, cmds, q, buttons, press, show, settle, texts, pinLogs });
}

const reminder = (extra = {}) => Object.assign({
  queueKey: 'reminder:r1', queueIndex: 1, queueTotal: 1, title: '交周报', time: '2026-01-10 12:30', body: '写完发群里',
  todoId: 't1', reminderId: 'r1', token: 'tok-old', serverUrl: SERVER, theme: 'dark',
}, extra);

module.exports = { popup, reminder, SERVER };
