/* The notes list's drawing: note cards, the empty state, the note menu and
 * where it opens. Texts from the service are set as text, never as markup. */
(() => {
  'use strict';

  const F = window.NotesFormat;
  const t = (key, vars) => window.I18n.t(key, vars);

  const el = (tag, cls, text) => {
    const e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  };

  // The menu under a button or at the pointer, kept inside the page.
  const menuPosition = ({ anchor, x, y }, size, page) => {
    const w = size.width || 180;
    const h = size.height || 240;
    let left = anchor ? anchor.right - 4 : x;
    let top = anchor ? anchor.bottom + 4 : y;
    if (left + w > page.width - 8) left = Math.max(8, page.width - w - 8);
    if (top + h > page.height - 8) top = Math.max(8, (anchor ? anchor.top : y) - h);
    return { left, top };
  };

  const card = (app, n) => {
    const c = el('div', 'nd-card');
    c.dataset.id = n.id;
    if (n.is_pinned) c.classList.add('pinned');
    if (n.shared_to_me || n.readonly) c.classList.add('shared');
    if (app.state.selecting && app.state.selected.has(String(n.id))) c.classList.add('selected');
    const check = el('span', 'nd-check');
    check.setAttribute('role', 'checkbox');
    check.setAttribute('aria-checked', String(app.state.selected.has(String(n.id))));
    const body = el('div', 'nd-card-body');
    body.appendChild(el('div', 'nd-card-title', n.title || t('common.empty_title')));
    const preview = F.previewText(n.plain_preview);
    const p = el('div', preview ? 'nd-card-preview' : 'nd-card-preview faint', preview || `(${t('notes.card.empty')})`);
    body.appendChild(p);
    const foot = el('div', 'nd-card-foot');
    foot.appendChild(el('span', 'nd-time', F.timeLabel(n.updated_at)));
    foot.appendChild(el('span', 'nd-size', F.sizeLabel(n.size_bytes)));
    for (const tag of F.tagsOf(n)) {
      const s = el('span', 'nd-tag', tag.text);
      if (tag.title) s.title = tag.title;
      foot.appendChild(s);
    }
    body.appendChild(foot);
    const more = el('button', 'nd-card-more', '⋯');
    more.type = 'button';
    more.setAttribute('aria-label', t('notes.list.more'));
    c.append(check, body, more);
    return c;
  };

  const renderList = (app) => {
    const grid = document.getElementById('nd-grid');
    const { notes, filter, search } = app.state;
    document.getElementById('nd-count').textContent = String(notes.length);
    const shown = F.visible(notes, filter, search);
    app.state.shown = shown;
    grid.textContent = '';
    if (!shown.length) {
      const filtered = filter !== 'all' || String(search || '').trim() !== '';
      const empty = el('div', 'nd-empty');
      empty.appendChild(el('div', 'nd-empty-title', t(filtered ? 'notes.empty.search_title' : 'notes.empty.title')));
      empty.appendChild(el('div', 'nd-empty-hint', t(filtered ? 'notes.empty.search_hint' : 'notes.empty.hint')));
      grid.appendChild(empty);
      return;
    }
    for (const n of shown) grid.appendChild(card(app, n));
  };

  const renderMenu = (app, note, onDesktop) => {
    const menu = document.getElementById('nd-menu');
    menu.textContent = '';
    const shared = !!note.shared_to_me;
    const items = [
      ['copy', 'notes.menu.copy', shared],
      ['desktop', onDesktop ? 'notes.menu.desktop_remove' : 'notes.menu.desktop_add', false],
      ['reminder', 'notes.menu.reminder', shared],
      ['pin', note.is_pinned ? 'notes.menu.unpin' : 'notes.menu.pin', shared],
      ['delete', 'notes.menu.delete', shared],
    ];
    for (const [action, key, off] of items) {
      const b = el('button', action === 'delete' ? 'danger' : '', t(key));
      b.type = 'button';
      b.dataset.action = action;
      if (off) { b.disabled = true; b.classList.add('dim'); }
      menu.appendChild(b);
    }
    return menu;
  };

  window.NotesListView = { renderList, renderMenu, menuPosition, el };
})();
