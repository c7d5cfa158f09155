/* The note editor's snapshot undo: a snapshot of the body, the attachment
 * sections and the title shortly after each change, and undo and redo over them. */
(() => {
  'use strict';

  const { SNAPSHOT_MS } = window.NoteToolDefs;
  const attach = (ctx) => {
    const { app, $, content, sections, history } = ctx;
    const refreshOutline = (...a) => ctx.refreshOutline(...a);
    let snapTimer = 0;
    const snapshot = () => ({ html: content.innerHTML, sections: sections().map((s) => s.innerHTML), title: $('ne-title').value });
    const reset = () => {
      window.clearTimeout(snapTimer);
      history.reset(snapshot());
      refreshOutline();
    };
    const changed = () => {
      window.clearTimeout(snapTimer);
      snapTimer = window.setTimeout(() => history.push(snapshot()), SNAPSHOT_MS);
      refreshOutline();
    };
    const restore = (snap) => {
      if (!snap) return false;
      content.innerHTML = snap.html;
      sections().forEach((s, i) => { s.innerHTML = snap.sections[i] || ''; });
      $('ne-title').value = snap.title;
      for (const card of document.querySelectorAll('figure.ne-att-card')) app.attachments.decorate(card);
      app.attachments.counts();
      window.clearTimeout(snapTimer);
      app.markDirty();
      refreshOutline();
      return true;
    };
    const undo = () => {
      window.clearTimeout(snapTimer);
      history.push(snapshot());
      return restore(history.undo());
    };
    const redo = () => restore(history.redo());

    Object.assign(ctx, { snapshot, reset, changed, restore, undo, redo });
  };

  window.NoteToolHistory = { attach };
})();
