/* The note editor's image tools: a small bar on an image card (alignment and
 * preset sizes of an image in the text, moving it between the text and the
 * gallery) and reordering the gallery by dragging. The bar is chrome: the
 * saved form drops it. */
(() => {
  'use strict';

  const t = (key, vars) => window.I18n.t(key, vars);
  const ALIGNS = [['left', '⯇', 'note_editor.image.left'], ['center', '≡', 'note_editor.image.center'], ['right', '⯈', 'note_editor.image.right'],
    ['block', '▭', 'note_editor.image.block']];
  const ALIGN_CLASSES = ALIGNS.map(([a]) => `ne-img-${a}`);
  const SIZES = [['25%', 'note_editor.image.small'], ['50%', 'note_editor.image.medium'], ['75%', 'note_editor.image.large'],
    ['100%', 'note_editor.image.full'], ['', 'note_editor.image.original']];
  const DRAG_START_PX = 5;

  const isInline = (card) => card.classList.contains('ne-img-inline');
  const alignOf = (card) => (ALIGNS.find(([a]) => card.classList.contains(`ne-img-${a}`)) || ['block'])[0];
  const setAlign = (card, align) => {
    for (const c of ALIGN_CLASSES) card.classList.remove(c);
    if (align !== 'block') card.classList.add(`ne-img-${align}`);
  };
  const setSize = (card, width) => {
    if (SIZES.some(([w]) => w && w === width)) card.setAttribute('data-width', width); else card.removeAttribute('data-width');
  };

  // Where a card dragged to (x, y) lands among the others: before the card under
  // the pointer when left of its middle, else after it; null off every card.
  const dropIndex = (rects, x, y, from) => {
    for (let i = 0; i < rects.length; i++) {
      const r = rects[i];
      if (i === from || x < r.left || x > r.right || y < r.top || y > r.bottom) continue;
      const before = x < (r.left + r.right) / 2;
      const at = before ? i : i + 1;
      return at > from ? at - 1 : at;
    }
    return null;
  };

  const make = (app) => {
    const $ = (id) => document.getElementById(id);
    const content = $('ne-content');
    const gallery = () => $('ne-images');
    let drag = null;
    let swallowClick = false;
    // Bars built here; a copy coming back with an undo snapshot has no handlers.
    const live = new WeakSet();

    const changed = () => {
      app.attachments.counts();
      if (app.renderStatus) app.renderStatus();
      app.markDirty();
    };

    // Into the text after the caret's block (or at the end), on a line of its own.
    const toText = (card) => {
      const sel = window.getSelection();
      let block = sel && sel.rangeCount ? sel.getRangeAt(0).startContainer : null;
      while (block && block.parentNode !== content) block = block.parentNode;
      card.remove();
      card.classList.add('ne-img-inline');
      if (!card.getAttribute('data-width')) card.setAttribute('data-width', '50%');
      if (block) block.after(card); else content.appendChild(card);
      const next = card.nextElementSibling;
      if (!next) {
        const p = document.createElement('p');
        p.appendChild(document.createElement('br'));
        card.after(p);
      }
      changed();
      return true;
    };
    const toGallery = (card) => {
      const next = card.nextElementSibling;
      if (next && next.tagName === 'P' && !next.textContent.trim() && !next.querySelector('img, figure')) next.remove();
      card.classList.remove('ne-img-inline', ...ALIGN_CLASSES);
      card.removeAttribute('data-width');
      gallery().appendChild(card);
      changed();
      return true;
    };

    const act = (card, what, value) => {
      if (app.readonly || !card.isConnected) return false;
      if (what === 'align') { setAlign(card, value); app.markDirty(); } else if (what === 'size') { setSize(card, value); app.markDirty(); } else if (what === 'text') return toText(card);
      else if (what === 'gallery') return toGallery(card);
      else return false;
      refreshBar(card);
      return true;
    };

    // ---- the bar on the card under the pointer ----
    const barButton = (card, cls, label, title, onClick) => {
      const b = document.createElement('button');
      b.type = 'button';
      b.className = cls;
      b.textContent = label;
      b.title = title;
      b.setAttribute('aria-label', title);
      b.addEventListener('mousedown', (e) => { e.preventDefault(); e.stopPropagation(); });
      b.addEventListener('click', (e) => { e.preventDefault(); e.stopPropagation(); onClick(); });
      return b;
    };
    const refreshBar = (card) => {
      const old = card.querySelector('.ne-img-presets');
      if (old) old.remove();
      if (card.isConnected && card.matches(':hover')) showBar(card);
    };
    const showBar = (card) => {
      for (const other of document.querySelectorAll('.ne-img-presets')) if (other.parentNode !== card || !live.has(other)) other.remove();
      if (card.querySelector('.ne-img-presets') || app.readonly) return;
      const bar = document.createElement('div');
      bar.className = 'ne-img-presets';
      bar.setAttribute('contenteditable', 'false');
      if (isInline(card)) {
        const align = alignOf(card);
        for (const [a, icon, key] of ALIGNS) {
          const b = barButton(card, a === align ? 'ne-img-tool active' : 'ne-img-tool', icon, t(key), () => act(card, 'align', a));
          b.dataset.align = a;
          bar.appendChild(b);
        }
        const width = card.getAttribute('data-width') || '';
        for (const [w, key] of SIZES) {
          const b = barButton(card, w === width ? 'ne-img-tool active' : 'ne-img-tool', t(key), t(key), () => act(card, 'size', w));
          b.dataset.size = w || 'original';
          bar.appendChild(b);
        }
        const back = barButton(card, 'ne-img-tool', '⇲', t('note_editor.image.to_gallery'), () => act(card, 'gallery'));
        back.dataset.move = 'gallery';
        bar.appendChild(back);
      } else {
        const into = barButton(card, 'ne-img-tool', '⇱', t('note_editor.image.to_text'), () => act(card, 'text'));
        into.dataset.move = 'text';
        bar.appendChild(into);
      }
      live.add(bar);
      card.appendChild(bar);
    };
    const imageCard = (el) => {
      const card = el && el.closest ? el.closest('figure.ne-att-card[data-kind="image"]') : null;
      return card && (content.contains(card) || gallery().contains(card)) ? card : null;
    };

    // ---- reordering the gallery ----
    const cardsOf = () => [...gallery().querySelectorAll(':scope > figure.ne-att-card')];
    const onDown = (e) => {
      if (e.button !== 0 || app.readonly) return;
      const card = e.target.closest && e.target.closest('figure.ne-att-card');
      if (!card || card.parentNode !== gallery() || e.target.closest('.ne-att-del, .ne-att-retry, .ne-img-presets')) return;
      drag = { card, x: e.clientX, y: e.clientY, moved: false, start: cardsOf().indexOf(card) };
    };
    const onMove = (e) => {
      if (!drag) return;
      if (!(e.buttons & 1)) { drag = null; return; }
      if (!drag.moved && Math.hypot(e.clientX - drag.x, e.clientY - drag.y) < DRAG_START_PX) return;
      if (!drag.moved) { drag.moved = true; gallery().classList.add('ne-reordering'); }
      e.preventDefault();
      const cards = cardsOf();
      const from = cards.indexOf(drag.card);
      const at = dropIndex(cards.map((c) => c.getBoundingClientRect()), e.clientX, e.clientY, from);
      if (at === null || at === from) return;
      const rest = cards.filter((c) => c !== drag.card);
      if (at >= rest.length) rest[rest.length - 1].after(drag.card); else rest[at].before(drag.card);
    };
    const onUp = () => {
      if (!drag) return;
      const { moved, card, start } = drag;
      drag = null;
      if (!moved) return;
      gallery().classList.remove('ne-reordering');
      // The click that ends a drag opens no viewer.
      swallowClick = true;
      window.setTimeout(() => { swallowClick = false; }, 0);
      if (cardsOf().indexOf(card) !== start) app.markDirty();
    };

    const bind = () => {
      document.addEventListener('mouseover', (e) => {
        const card = imageCard(e.target);
        if (card) showBar(card);
        else if (!(e.target.closest && e.target.closest('.ne-img-presets'))) for (const b of document.querySelectorAll('.ne-img-presets')) b.remove();
      });
      gallery().addEventListener('mousedown', onDown);
      document.addEventListener('mousemove', onMove);
      document.addEventListener('mouseup', onUp);
      gallery().addEventListener('dragstart', (e) => { if (e.target.closest && e.target.closest('figure.ne-att-card')) e.preventDefault(); });
      document.addEventListener('click', (e) => {
        if (!swallowClick) return;
        swallowClick = false;
        e.stopPropagation();
        e.preventDefault();
      }, true);
    };

    return { bind, act, showBar };
  };

  window.NoteImageTools = { make, dropIndex, alignOf, setAlign, setSize, SIZES };
})();
