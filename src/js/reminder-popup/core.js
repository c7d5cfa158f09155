/* The reminder popup's shared part: the state record of the item on screen,
 * the service calls, closing a card, the sound, the reveal and the heights,
 * and the queue bar. The cards (reminder, anniversary, task) build on it. */
(() => {
  'use strict';

  const { invoke, send, host, storage } = window.PageKit;

  // The installed program's service, when neither the item nor the page storage names one.
  const DEFAULT_SERVER_URL = String(window.__NORLET_SERVICE__ || '');
  const FOLDED_HEIGHT = 200;
  const UNMEASURED_HEIGHT = 230;
  const REVEAL_FALLBACK_MS = 120;

  const freshState = () => ({
    api: '', reminderApi: '', reminderId: '', queueKey: '', token: '', serverUrl: '', todoId: '', pendingId: '',
    kind: '', voiceNoteId: '', linkedNoteId: '', isAssignment: false, isHabit: false, habitId: '', isAnniv: false,
    taskMode: '', taskApi: '', taskTeamId: '', queueIndex: 1, queueTotal: 1, navigationPending: false,
    renderSequence: 0, pendingChimeSource: '', popupHeight: FOLDED_HEIGHT, rawData: null,
  });
  const state = freshState();

  const t = (key, vars) => window.I18n.t(key, vars);
  const str = (v) => (v === undefined || v === null ? '' : String(v));
  const log = (...args) => { try { console.log('[ReminderPopup]', ...args); } catch (_) { /* no console */ } };

  // ---- DOM helpers: every service or user text goes in as text ------------

  const el = (tag, cls, text) => {
    const node = document.createElement(tag);
    if (cls) node.className = cls;
    if (text !== undefined && text !== null) node.textContent = String(text);
    return node;
  };
  const button = (cls, text, onClick) => {
    const b = el('button', cls, text);
    b.type = 'button';
    if (onClick) b.addEventListener('click', onClick);
    return b;
  };

  // ---- addresses and the token --------------------------------------------

  const serverOf = (data) => str(data && data.serverUrl) || storage.get('server_url') || DEFAULT_SERVER_URL;
  const joinUrl = (base, path) => `${str(base).replace(/\/+$/, '')}${path}`;
  const enc = (id) => encodeURIComponent(str(id));

  // The current session's token: an item queued before a renewal keeps the old
  // one, which the service no longer takes.
  const currentToken = async () => {
    try {
      const creds = await invoke('get_credentials', {});
      if (Array.isArray(creds) && creds[0]) return String(creds[0]);
    } catch (_) { /* no bridge: the page storage */ }
    return storage.get('token') || state.token;
  };

  // Starts the request (keep-alive, so it completes after the window closes)
  // and answers once it is on its way: {done} settles with the response.
  const start = async (method, url, body) => {
    const token = await currentToken();
    const init = {
      method,
      keepalive: true,
      headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` },
    };
    if (body !== undefined) init.body = JSON.stringify(body);
    let done;
    try {
      done = Promise.resolve(window.fetch(url, init));
    } catch (e) {
      done = Promise.reject(e);
    }
    return { done };
  };

  // For answers the service replays: failures are logged, 409 (handled
  // elsewhere) ignored, and the card closes anyway.
  const fire = async (method, url, body) => {
    const { done } = await start(method, url, body);
    done.then((res) => {
      if (!res.ok && res.status !== 409) log(`${method} ${url} failed: HTTP ${res.status}`);
    }, (e) => log(`${method} ${url} failed:`, e && e.message ? e.message : e));
  };

  // For answers the service does not replay: the caller learns whether it worked.
  const checked = async (method, url, body) => {
    try {
      const res = await (await start(method, url, body)).done;
      if (!res.ok) {
        log(`${method} ${url} failed: HTTP ${res.status}`);
        return false;
      }
      return true;
    } catch (e) {
      log(`${method} ${url} failed:`, e && e.message ? e.message : e);
      return false;
    }
  };

  // ---- the window -----------------------------------------------------------

  const currentWindow = () => {
    try {
      const w = host() && host().window;
      return w && typeof w.getCurrentWindow === 'function' ? w.getCurrentWindow() : null;
    } catch (_) {
      return null;
    }
  };
  const closeWindow = () => {
    const w = currentWindow();
    if (w && typeof w.close === 'function') Promise.resolve(w.close()).catch(() => window.close());
    else window.close();
  };

  // Ends this card: the queue shows the next item or hides the window.
  const closeWin = () => {
    if (!state.queueKey) {
      closeWindow();
      return;
    }
    state.navigationPending = true;
    invoke('advance_reminder_popup_queue', { queueKey: state.queueKey }).catch(() => closeWindow());
  };

  // ---- sound ----------------------------------------------------------------

  const ALARM_PATH = 'sounds/urge_alarm.wav';
  let audio = null;
  let alarmUrl = null;
  // The web view's media player has no source for the program's own scheme,
  // so the alarm's bytes are fetched from it once and played from a blob:
  // address. A failed fetch is tried again at the next sound.
  const alarmSource = () => {
    if (!alarmUrl) {
      alarmUrl = window.fetch(ALARM_PATH).then((r) => {
        if (!r.ok) throw new Error(`${ALARM_PATH} answered ${r.status}`);
        return r.blob();
      }).then((blob) => window.URL.createObjectURL(blob));
      alarmUrl.catch(() => { alarmUrl = null; });
    }
    return alarmUrl;
  };
  // The line is written once the player has started: a load or output
  // failure writes its reason instead, so the log never claims a silent play.
  const playSound = (source) => {
    if (storage.get('reminder_sound_disabled') === '1') return;
    const line = `[reminder-audio] source=${source} queueKey=${state.queueKey} kind=${state.kind || 'reminder'} ` +
      `queue=${state.queueIndex}/${state.queueTotal} visibility=${document.visibilityState}`;
    const failed = (e) => {
      const err = audio && audio.error;
      const media = err ? ` media_error=${err.code}${err.message ? ` (${err.message})` : ''}` : '';
      const reason = e && e.name ? `${e.name}: ${e.message || ''}` : String(e);
      send('pin_log', { msg: `${line} failed reason=${reason}${media}` });
    };
    alarmSource().then((url) => {
      if (!audio) {
        audio = new window.Audio(url);
        audio.volume = 0.7;
      }
      audio.currentTime = 0;
      return audio.play();
    }).then(() => send('pin_log', { msg: line }), failed);
  };

  // ---- layout, reveal, heights ------------------------------------------------

  // After the next layout: two animation frames, or 120 ms, whichever is first.
  const afterLayout = (fn) => {
    let ran = false;
    const once = () => { if (!ran) { ran = true; fn(); } };
    window.requestAnimationFrame(() => window.requestAnimationFrame(once));
    setTimeout(once, REVEAL_FALLBACK_MS);
  };
  const twoFrames = (fn) => window.requestAnimationFrame(() => window.requestAnimationFrame(fn));

  const isOverdue = () => state.kind === 'overdue';
  const revealArgs = (height) => (isOverdue()
    ? { todoId: state.todoId, queueKey: state.queueKey, height }
    : { reminderId: state.reminderId || state.queueKey || 'task', queueKey: state.queueKey, height });

  const card = () => document.getElementById('card');

  // The height the card asks for: folded 200; expanded parts measured + 2.
  const measured = () => {
    const c = card();
    const h = c ? Math.ceil(c.scrollHeight || c.getBoundingClientRect().height || 0) : 0;
    return h > 0 ? h + 2 : UNMEASURED_HEIGHT;
  };
  const snoozeHeight = () => {
    const c = card();
    const box = c ? c.getBoundingClientRect().height : 0;
    const h = Math.ceil(Math.max(c ? c.scrollHeight : 0, box));
    return h > 0 ? h + 2 : UNMEASURED_HEIGHT;
  };

  // Each card sets how its height is worked out; folded cards keep 200.
  let heightRule = () => FOLDED_HEIGHT;
  const setHeightRule = (fn) => { heightRule = fn || (() => FOLDED_HEIGHT); };
  const wantedHeight = () => {
    try { return heightRule(); } catch (_) { return FOLDED_HEIGHT; }
  };

  const resize = () => {
    const seq = state.renderSequence;
    twoFrames(() => {
      if (seq !== state.renderSequence) return;
      const height = wantedHeight();
      state.popupHeight = height;
      if (isOverdue()) send('resize_overdue_popup', { todoId: state.todoId, queueKey: state.queueKey, height });
      else send('resize_reminder_popup', { reminderId: state.reminderId || state.queueKey || 'task', queueKey: state.queueKey, height });
    });
  };

  const reveal = () => {
    const seq = state.renderSequence;
    afterLayout(() => {
      if (seq !== state.renderSequence) return;
      const height = wantedHeight();
      state.popupHeight = height;
      invoke('reveal_reminder_popup', revealArgs(height)).then(() => {
        if (seq !== state.renderSequence) return;
        const source = state.pendingChimeSource;
        state.pendingChimeSource = '';
        if (source) playSound(source);
      }, (e) => {
        state.pendingChimeSource = '';
        log('reveal failed:', e && e.message ? e.message : e);
      });
    });
  };

  // ---- queue bar ----------------------------------------------------------------

  const updateQueueBar = (index, total) => {
    state.queueIndex = Math.max(1, Number(index) || 1);
    state.queueTotal = Math.max(1, Number(total) || 1);
    const bar = document.getElementById('queueBar');
    if (!bar) return;
    bar.hidden = state.queueTotal <= 1;
    document.getElementById('queuePrev').hidden = state.queueIndex <= 1;
    document.getElementById('queueNext').hidden = state.queueIndex >= state.queueTotal;
    const vars = { current: state.queueIndex, total: state.queueTotal };
    const text = window.I18n && window.I18n.has('reminder.queue.position') ? t('reminder.queue.position', vars) : `${vars.current} / ${vars.total}`;
    document.getElementById('queueText').textContent = text;
  };

  const page = (direction) => {
    if (state.queueTotal <= 1) return;
    state.navigationPending = true;
    invoke('navigate_reminder_popup_queue', { direction }).catch(() => { state.navigationPending = false; });
  };

  const resetState = () => {
    const keep = { renderSequence: state.renderSequence, navigationPending: state.navigationPending };
    Object.assign(state, freshState(), keep);
  };

  window.ReminderPopup = Object.assign(window.ReminderPopup || {}, {
    state, t, str, log, el, button, serverOf, joinUrl, enc, currentToken, fire, checked, closeWin, closeWindow,
    currentWindow, playSound, afterLayout, twoFrames, reveal, resize, measured, snoozeHeight, setHeightRule,
    wantedHeight, updateQueueBar, page, resetState, card, FOLDED_HEIGHT, UNMEASURED_HEIGHT,
  });
})();
