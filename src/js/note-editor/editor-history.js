/* NoteHistory: the editor's snapshot undo. At most 12 snapshots, undo and
 * redo together, and 6 MiB estimated at 2 bytes a character; the oldest go
 * first. A snapshot is {html, sections, title}. */
(() => {
  'use strict';

  const LIMIT = 12;
  const BYTES = 6 * 1024 * 1024;
  const sizeOf = (s) => 2 * (String(s.html || '').length + (s.sections || []).reduce((n, x) => n + String(x || '').length, 0)
    + String(s.title || '').length);
  const same = (a, b) => !!a && !!b && a.html === b.html && a.title === b.title && (a.sections || []).join('\u0000') === (b.sections || []).join('\u0000');

  const make = ({ limit = LIMIT, bytes = BYTES } = {}) => {
    let list = [];
    let at = -1;
    const trim = () => {
      let total = list.reduce((n, s) => n + sizeOf(s), 0);
      while (list.length > 1 && (list.length > limit || total > bytes)) {
        // Redo entries beyond the current one go before undo history does.
        if (at === 0) {
          total -= sizeOf(list.pop());
        } else {
          total -= sizeOf(list.shift());
          at -= 1;
        }
      }
    };
    return {
      reset(snap) { list = snap ? [snap] : []; at = list.length - 1; },
      push(snap) {
        if (same(list[at], snap)) return false;
        list = list.slice(0, at + 1);
        list.push(snap);
        at = list.length - 1;
        trim();
        return true;
      },
      undo() { if (at <= 0) return null; at -= 1; return list[at]; },
      redo() { if (at >= list.length - 1) return null; at += 1; return list[at]; },
      get size() { return list.length; },
      get index() { return at; },
    };
  };

  window.NoteHistory = { make, sizeOf, LIMIT, BYTES };
})();
