/* DayNoteSelect: the multi-select overlay over the note icons. A card asks for it
 * ("note-select-enter"); the overlay hands back what the user did
 * ("note-select-commit"), which is applied here before the overlay closes.
 * make(D) takes the page's helpers (cmd, t) and D.deskCards for the stored
 * cards. */
(() => {
  'use strict';
  const NOTE_KEY = 'note_desktop_icons_v1';

  const int = (v) => (Number.isFinite(Number(v)) ? Math.trunc(Number(v)) : 0);
  const same = (a, b) => String(a) === String(b);
  const idsOf = (list) => (Array.isArray(list) ? list.filter((id) => typeof id === 'string' || typeof id === 'number').map(String) : []);
  const movesOf = (list) => (Array.isArray(list) ? list.filter((m) => m && (typeof m.id === 'string' || typeof m.id === 'number')
    && Number.isFinite(Number(m.x)) && Number.isFinite(Number(m.y))) : []);

  const make = (D) => {
    const self = {
      _noteSelectBusy: null,

      _listenNoteSelect() {
        const P = window.PageKit;
        P.listen('note-select-enter', () => { self._noteSelectEnter(); });
        P.listen('note-select-commit', (e) => {
          const p = P.payloadOf(e);
          self._noteSelectCommit(p && typeof p === 'object' ? p : {});
        });
      },

      // The overlay only opens over at least one pinned note.
      async _noteSelectEnter() {
        const list = D.deskCards._readCards(NOTE_KEY);
        if (!list.length) return false;
        const icons = list.map((e) => {
          const title = String((e.data && e.data.title) || '').trim();
          return { id: String(e.id), size: int(e.size) || 48, title: title || D.t('day.note_select.untitled') };
        });
        const r = await D.cmd('open_note_select_overlay', { icons: JSON.stringify(icons), scale: window.devicePixelRatio || 1 });
        return r.ok;
      },

      // Deleted cards close, moved ones keep their new place, every remaining one
      // is opened again (the overlay hid them), then the overlay goes.
      _noteSelectCommit(p) {
        const run = async () => {
          const deleted = idsOf(p.deleted);
          const moved = movesOf(p.moved);
          for (const id of deleted) await D.cmd('close_note_card', { id });
          const kept = D.deskCards._readCards(NOTE_KEY).filter((e) => !deleted.some((id) => same(id, e.id)));
          for (const m of moved) {
            const e = kept.find((x) => same(x.id, m.id));
            if (e) Object.assign(e, { x: int(m.x), y: int(m.y) });
          }
          D.deskCards._writeCards(NOTE_KEY, kept);
          for (const e of kept) {
            await D.cmd('open_note_card', { id: String(e.id), data: JSON.stringify(e.data || {}), x: int(e.x), y: int(e.y), size: int(e.size) });
          }
          await D.cmd('close_note_select_overlay', {});
        };
        // A second commit waits for the first, so the list is written in order.
        const before = self._noteSelectBusy || Promise.resolve();
        self._noteSelectBusy = before.then(run, run);
        return self._noteSelectBusy;
      },
    };
    return self;
  };

  window.DayNoteSelect = { make };
})();
