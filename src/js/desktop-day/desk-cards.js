/* DayDeskCards: the lists of things pinned to the desktop (countdown cards, note
 * icons, reminder cards), kept per user in local storage. The native side only
 * opens, closes and moves their windows. make(D) takes the page's helpers (cmd,
 * t, toast, warn, errText, storage), the user and the members (_myUserId,
 * _membersByUid) and the anniversaries. */
(() => {
  'use strict';
  const L = window.DayLayout;
  const ANNIV_KEY = 'anniv_desktop_cards_v1';
  const NOTE_KEY = 'note_desktop_icons_v1';
  const REMINDER_KEY = 'reminder_desktop_cards_v1';
  const ANNIV_MAX = 3;
  const SYNC_MS = 400;

  const int = (v) => (Number.isFinite(Number(v)) ? Math.trunc(Number(v)) : 0);
  const same = (a, b) => String(a) === String(b);
  const listOf = (body, ...fields) => {
    if (Array.isArray(body)) return body;
    for (const f of fields) if (body && Array.isArray(body[f])) return body[f];
    return [];
  };

  const make = (D) => {
    const self = {
      _NOTE_CARDS_MAX: 12,
      _annivSyncTimer: null,
      _noteSyncTimer: null,

      // ---- storage: per user, empty and unwritten without one ---------------------------

      _cardKey(base) {
        try { return window.API.migrateUserScopedStorage(base); } catch (_) { return null; }
      },

      _readCards(base) {
        const key = self._cardKey(base);
        if (!key) return [];
        try {
          const v = JSON.parse(D.storageGet(key) || '[]');
          return Array.isArray(v) ? v.filter((x) => x && typeof x === 'object') : [];
        } catch (_) {
          return [];
        }
      },

      _writeCards(base, list) {
        const key = self._cardKey(base);
        if (key) D.storageSet(key, JSON.stringify(list));
      },

      _updateCard(base, id, fields) {
        const list = self._readCards(base);
        const e = list.find((x) => same(x.id, id));
        if (!e) return;
        Object.assign(e, fields);
        self._writeCards(base, list);
      },

      _dropCard(base, id) {
        const list = self._readCards(base);
        const kept = list.filter((x) => !same(x.id, id));
        if (kept.length !== list.length) self._writeCards(base, kept);
      },

      _listenCardEvents() {
        const P = window.PageKit;
        const on = (name, fn) => P.listen(name, (e) => { const p = P.payloadOf(e); if (p && typeof p === 'object') fn(p); });
        on('anniv-card-moved', (p) => self._updateCard(ANNIV_KEY, p.id, { x: int(p.x), y: int(p.y) }));
        on('anniv-card-resized', (p) => self._updateCard(ANNIV_KEY, p.id, { w: int(p.w), h: int(p.h) }));
        on('anniv-card-closed', (p) => self._dropCard(ANNIV_KEY, p.id));
        on('anniv-card-dropped', (p) => self._annivDropped(p));
        on('note-card-moved', (p) => self._updateCard(NOTE_KEY, p.id, { x: int(p.x), y: int(p.y) }));
        on('note-card-resized', (p) => self._updateCard(NOTE_KEY, p.id, { size: int(p.size) }));
        on('note-card-closed', (p) => self._dropCard(NOTE_KEY, p.id));
        on('reminder-card-moved', (p) => self._updateCard(REMINDER_KEY, p.id, { x: int(p.x), y: int(p.y) }));
        on('reminder-card-closed', (p) => self._dropCard(REMINDER_KEY, p.id));
        on('todo-edit-saved', (p) => self._reminderCardOnTodoEvent('todo_updated', p));
      },

      restoreDesktopCards() {
        for (const e of self._readCards(ANNIV_KEY)) {
          const args = { id: String(e.id), data: JSON.stringify(e.data || {}), x: int(e.x), y: int(e.y) };
          if (e.w && e.h) Object.assign(args, { w: int(e.w), h: int(e.h) });
          D.cmd('open_anniv_card', args);
        }
        for (const e of self._readCards(NOTE_KEY)) {
          D.cmd('open_note_card', { id: String(e.id), data: JSON.stringify(e.data || {}), x: int(e.x), y: int(e.y), size: int(e.size) });
        }
        for (const e of self._readCards(REMINDER_KEY)) {
          D.cmd('open_reminder_card', { id: String(e.id), data: JSON.stringify(e.data || {}), x: int(e.x), y: int(e.y) });
        }
      },

      // ---- countdown cards -----------------------------------------------------------------

      _annivCardPayload(a) {
        const days = Number(a.days_left);
        return {
          id: a.id, title: a.title || '', target_date: a.target_date || '', is_lunar: Number(a.is_lunar) === 1 ? 1 : 0,
          lunar_date: a.lunar_date || '', next_occurrence: a.next_occurrence || a.target_date || '',
          days_left: a.days_left !== null && a.days_left !== '' && Number.isFinite(days) ? days : null,
          recurrence: a.recurrence || 'none', template: a.template || 'pass', color: a.color || '', icon: a.icon || '', note: a.note || '',
        };
      },

      _isAnnivOnDesktop(id) { return self._readCards(ANNIV_KEY).some((x) => same(x.id, id)); },

      async _annivToggleDesktop(a) {
        if (self._isAnnivOnDesktop(a.id)) {
          await D.cmd('close_anniv_card', { id: String(a.id) });
          self._dropCard(ANNIV_KEY, a.id);
          return;
        }
        const list = self._readCards(ANNIV_KEY);
        if (list.length >= ANNIV_MAX) { D.toast('warn', D.t('day.anniv.card_limit')); return; }
        const data = self._annivCardPayload(a);
        const r = await D.cmd('open_anniv_card', { id: String(a.id), data: JSON.stringify(data), x: -1, y: -1 });
        if (!r.ok) { D.toast('error', D.t('day.desk.pin_failed')); return; }
        const now = self._readCards(ANNIV_KEY);
        if (!now.some((x) => same(x.id, a.id))) { now.push({ id: a.id, x: -1, y: -1, data }); self._writeCards(ANNIV_KEY, now); }
      },

      _annivDropped(p) {
        const a = (D.anniversaries || []).find((x) => same(x.id, p.id));
        if (!a) return;
        const list = self._readCards(ANNIV_KEY);
        const e = list.find((x) => same(x.id, p.id));
        const data = self._annivCardPayload(a);
        if (e) Object.assign(e, { x: int(p.x), y: int(p.y), data });
        else if (list.length >= ANNIV_MAX) {
          D.toast('warn', D.t('day.anniv.card_limit'));
          D.cmd('close_anniv_card', { id: String(p.id) });
          return;
        } else list.push({ id: a.id, x: int(p.x), y: int(p.y), data });
        self._writeCards(ANNIV_KEY, list);
      },

      _scheduleAnnivCardSync() {
        if (!self._readCards(ANNIV_KEY).length) return;
        clearTimeout(self._annivSyncTimer);
        self._annivSyncTimer = setTimeout(() => { self._annivSyncTimer = null; self._syncAnnivCards(); }, SYNC_MS);
      },

      async _syncAnnivCards() {
        let items;
        try { items = listOf(await window.API.request('GET', '/api/anniversaries'), 'items'); } catch (e) {
          D.warn('anniversary card sync failed:', D.errText(e));
          return;
        }
        const kept = [];
        for (const e of self._readCards(ANNIV_KEY)) {
          const a = items.find((x) => same(x.id, e.id));
          if (!a) { D.cmd('close_anniv_card', { id: String(e.id) }); continue; }
          const next = Object.assign({}, e, { data: self._annivCardPayload(a) });
          const args = { id: String(e.id), data: JSON.stringify(next.data), x: int(e.x), y: int(e.y) };
          if (e.w && e.h) Object.assign(args, { w: int(e.w), h: int(e.h) });
          D.cmd('open_anniv_card', args);
          kept.push(next);
        }
        self._writeCards(ANNIV_KEY, kept);
      },

      // ---- note icons --------------------------------------------------------------------------

      _noteCardPayload(n) {
        const title = String(n.title || '').trim();
        const untitled = D.t('notes.untitled');
        return { id: n.id, title: title || untitled, color: n.color || '' };
      },

      _isNoteOnDesktop(id) { return self._readCards(NOTE_KEY).some((x) => same(x.id, id)); },

      async _noteToggleDesktop(n) {
        if (!n) return;
        if (self._isNoteOnDesktop(n.id)) {
          await D.cmd('close_note_card', { id: String(n.id) });
          self._dropCard(NOTE_KEY, n.id);
          D.toast('success', D.t('day.note_card.removed'));
          return;
        }
        if (self._readCards(NOTE_KEY).length >= self._NOTE_CARDS_MAX) { D.toast('warn', D.t('day.note_card.limit')); return; }
        const data = self._noteCardPayload(n);
        const r = await D.cmd('open_note_card', { id: String(n.id), data: JSON.stringify(data), x: -1, y: -1, size: 0 });
        if (!r.ok) { D.toast('error', D.t('day.desk.pin_failed')); return; }
        const list = self._readCards(NOTE_KEY);
        if (!list.some((x) => same(x.id, n.id))) { list.push({ id: n.id, x: -1, y: -1, size: 0, data }); self._writeCards(NOTE_KEY, list); }
        D.toast('success', D.t('day.note_card.added'));
      },

      _scheduleNoteCardSync() {
        if (!self._readCards(NOTE_KEY).length) return;
        clearTimeout(self._noteSyncTimer);
        self._noteSyncTimer = setTimeout(() => { self._noteSyncTimer = null; self._syncNoteCards(); }, SYNC_MS);
      },

      async _syncNoteCards() {
        let notes;
        try { notes = listOf(await window.API.request('GET', '/api/notes'), 'items', 'notes'); } catch (e) {
          D.warn('note card sync failed:', D.errText(e));
          return;
        }
        const kept = [];
        for (const e of self._readCards(NOTE_KEY)) {
          const n = notes.find((x) => same(x.id, e.id));
          if (!n) { D.cmd('close_note_card', { id: String(e.id) }); continue; }
          const next = Object.assign({}, e, { data: self._noteCardPayload(n) });
          D.cmd('open_note_card', { id: String(e.id), data: JSON.stringify(next.data), x: int(e.x), y: int(e.y), size: int(e.size) });
          kept.push(next);
        }
        self._writeCards(NOTE_KEY, kept);
      },

      // ---- reminder cards ---------------------------------------------------------------------

      _reminderCardData(t) {
        const peer = L.teamPeer(t, D._myUserId, D._membersByUid);
        const data = Object.assign({}, t);
        delete data._instanceKey;
        data.__reminder_source = peer ? peer.kind : 'personal';
        data.__reminder_peer_name = (peer && peer.name) || '';
        return data;
      },

      _isReminderCardPinned(id) { return self._readCards(REMINDER_KEY).some((x) => same(x.id, id)); },

      async _reminderCardPin(t) {
        if (self._isReminderCardPinned(t.id)) return;
        const data = self._reminderCardData(t);
        const r = await D.cmd('open_reminder_card', { id: String(t.id), data: JSON.stringify(data), x: -1, y: -1 });
        if (!r.ok) { D.toast('error', D.t('day.desk.pin_failed')); return; }
        const list = self._readCards(REMINDER_KEY);
        list.push({ id: t.id, x: -1, y: -1, data });
        self._writeCards(REMINDER_KEY, list);
        D.toast('success', D.t('day.reminder_desktop.added'));
      },

      async _reminderCardUnpin(id) {
        await D.cmd('close_reminder_card', { id: String(id) });
        self._dropCard(REMINDER_KEY, id);
        D.toast('success', D.t('day.reminder_desktop.removed'));
      },

      // After each load: cards of loaded to-dos get fresh data.
      _reconcileReminderCards(todos) {
        const list = self._readCards(REMINDER_KEY);
        let changed = false;
        for (const e of list) {
          const t = todos.find((x) => same(x.id, e.id));
          if (!t) continue;
          e.data = self._reminderCardData(t);
          changed = true;
          D.cmd('open_reminder_card', { id: String(e.id), data: JSON.stringify(e.data), x: int(e.x), y: int(e.y) });
        }
        if (changed) self._writeCards(REMINDER_KEY, list);
      },

      _reminderCardOnTodoEvent(event, d) {
        const id = d && (d.id ?? d.todo_id);
        if (id === undefined || id === null) return;
        const list = self._readCards(REMINDER_KEY);
        const e = list.find((x) => same(x.id, id));
        if (!e) return;
        if (event === 'todo_deleted') {
          D.cmd('close_reminder_card', { id: String(id) });
          self._writeCards(REMINDER_KEY, list.filter((x) => x !== e));
          return;
        }
        const merged = Object.assign({}, e.data || {}, d, { id: e.id });
        e.data = self._reminderCardData(merged);
        self._writeCards(REMINDER_KEY, list);
        D.cmd('open_reminder_card', { id: String(e.id), data: JSON.stringify(e.data), x: int(e.x), y: int(e.y) });
      },
    };
    return self;
  };

  window.DayDeskCards = { make };
})();
