/* The note editor's paragraph tools: space before and after a paragraph (a
 * popover with presets and steps), and Enter at the end of highlighted text,
 * which starts the next line without the highlight. */
(() => {
  'use strict';

  const t = (key, vars) => window.I18n.t(key, vars);
  const PRESETS = [0, 8, 14, 22];
  const STEP = 2;
  const MAX = 120;
  const SIDES = [['before', 'margin-top', 'note_editor.tool.space_before'], ['after', 'margin-bottom', 'note_editor.tool.space_after']];
  const BLOCK_TAGS = /^(P|DIV|H[1-6]|LI|BLOCKQUOTE|PRE)$/;
  const ZWSP = /\u200b/g;

  const clampSpace = (px) => {
    const n = Math.round(Number(px));
    if (!Number.isFinite(n)) return 0;
    return Math.max(0, Math.min(MAX, n));
  };
  // One step up or down from the current value, on the grid of the step.
  const stepSpace = (px, dir) => clampSpace(dir > 0 ? Math.floor(clampSpace(px) / STEP) * STEP + STEP : Math.ceil(clampSpace(px) / STEP) * STEP - STEP);
  // What a block carries as its own spacing ('' when it sets none).
  const readSpacing = (block) => {
    const px = (v) => (/^\d+(\.\d+)?px$/.test(v || '') ? clampSpace(parseFloat(v)) : '');
    return { spaceBefore: block ? px(block.style.marginTop) : '', spaceAfter: block ? px(block.style.marginBottom) : '' };
  };
  const applySpacing = (blocks, { spaceBefore, spaceAfter }) => {
    for (const b of blocks) {
      if (spaceBefore !== '' && spaceBefore !== undefined) b.style.setProperty('margin-top', `${clampSpace(spaceBefore)}px`);
      if (spaceAfter !== '' && spaceAfter !== undefined) b.style.setProperty('margin-bottom', `${clampSpace(spaceAfter)}px`);
    }
  };

  const make = (app) => {
    const $ = (id) => document.getElementById(id);
    const content = $('ne-content');
    let pop = null;

    const blocks = () => (app.tools && app.tools.blocksInSelection ? app.tools.blocksInSelection() : []);
    const close = () => { if (pop) pop.remove(); pop = null; };
    const set = (side, px) => {
      const list = blocks();
      if (!list.length) return;
      applySpacing(list, side === 'before' ? { spaceBefore: px } : { spaceAfter: px });
      app.markDirty();
      refresh();
    };
    const current = (side) => {
      const b = blocks()[0];
      if (!b) return 0;
      const own = readSpacing(b)[side === 'before' ? 'spaceBefore' : 'spaceAfter'];
      if (own !== '') return own;
      const cs = window.getComputedStyle(b);
      return clampSpace(parseFloat(side === 'before' ? cs.marginTop : cs.marginBottom) || 0);
    };
    const refresh = () => {
      if (!pop) return;
      for (const [side] of SIDES) {
        const v = pop.querySelector(`[data-side="${side}"] .ne-space-value`);
        if (v) v.textContent = `${current(side)}px`;
      }
    };
    // Buttons keep the selection in the body, so the paragraphs stay chosen.
    const button = (label, onClick, extra = {}) => {
      const b = document.createElement('button');
      b.type = 'button';
      b.className = 'ne-tool';
      b.textContent = label;
      Object.assign(b.dataset, extra);
      b.addEventListener('mousedown', (e) => e.preventDefault());
      b.addEventListener('click', onClick);
      return b;
    };
    const open = (anchor) => {
      if (pop) { close(); return null; }
      pop = document.createElement('div');
      pop.className = 'ne-pop ne-space-pop';
      pop.id = 'ne-space-pop';
      for (const [side, , key] of SIDES) {
        const row = document.createElement('div');
        row.className = 'ne-space-row';
        row.dataset.side = side;
        const label = document.createElement('span');
        label.className = 'ne-space-label';
        label.textContent = t(key);
        const value = document.createElement('span');
        value.className = 'ne-space-value';
        const less = button('−', () => set(side, stepSpace(current(side), -1)), { step: '-1' });
        less.title = t('note_editor.tool.space_less');
        const more = button('+', () => set(side, stepSpace(current(side), 1)), { step: '1' });
        more.title = t('note_editor.tool.space_more');
        row.append(label, less, value, more);
        for (const px of PRESETS) row.appendChild(button(String(px), () => set(side, px), { preset: String(px) }));
        pop.appendChild(row);
      }
      document.body.appendChild(pop);
      const r = anchor && anchor.getBoundingClientRect ? anchor.getBoundingClientRect() : { left: 120, bottom: 90 };
      pop.style.left = `${Math.max(8, Math.min(r.left, window.innerWidth - (pop.offsetWidth || 300) - 8))}px`;
      pop.style.top = `${Math.max(8, r.bottom + 4)}px`;
      refresh();
      return pop;
    };

    // ---- Enter at the end of a highlight ----
    const visible = (s) => String(s || '').replace(ZWSP, '');
    const highlightEndingAtCaret = () => {
      const sel = window.getSelection();
      if (!sel || !sel.rangeCount || !sel.isCollapsed) return null;
      const r = sel.getRangeAt(0);
      const node = r.startContainer;
      const el = node.nodeType === 3 ? node.parentNode : node;
      let hl = el && el.closest ? el.closest('span.ne-hl') : null;
      // The caret just behind the highlight counts as its end too.
      if (!hl && node.nodeType === 1 && r.startOffset > 0) {
        const prev = node.childNodes[r.startOffset - 1];
        if (prev && prev.nodeType === 1 && prev.matches('span.ne-hl')) hl = prev;
      }
      if (!hl && node.nodeType === 3 && !visible(node.data.slice(0, r.startOffset))) {
        const prev = node.previousSibling;
        if (prev && prev.nodeType === 1 && prev.matches('span.ne-hl')) hl = prev;
      }
      if (!hl || !content.contains(hl) || !visible(hl.textContent)) return null;
      if (hl.contains(node)) {
        const tail = document.createRange();
        tail.setStart(r.startContainer, r.startOffset);
        tail.setEnd(hl, hl.childNodes.length);
        if (visible(tail.toString())) return null;
      }
      return hl;
    };
    const blockOf = (node) => {
      let n = node;
      while (n && n !== content && !(n.nodeType === 1 && BLOCK_TAGS.test(n.tagName))) n = n.parentNode;
      return n && n !== content ? n : null;
    };
    const unwrap = (el) => {
      while (el.firstChild) el.parentNode.insertBefore(el.firstChild, el);
      el.remove();
    };
    const firstLeaf = (el) => {
      let n = el;
      while (n.firstChild && !(n.firstChild.nodeType === 1 && n.firstChild.tagName === 'BR')) n = n.firstChild;
      return n;
    };
    // Splits the paragraph at the caret; the new line keeps the paragraph's
    // own form but not the highlight the caret stood at the end of.
    const splitAfterHighlight = (hl) => {
      const block = blockOf(hl);
      if (!block || block.closest('td, th, pre')) return false;
      const sel = window.getSelection();
      const r = sel.getRangeAt(0).cloneRange();
      r.setEnd(block, block.childNodes.length);
      const rest = r.extractContents();
      for (const s of [...rest.querySelectorAll('span.ne-hl')]) if (!visible(s.textContent)) unwrap(s);
      const restEmpty = !visible(rest.textContent).trim() && !rest.querySelector('img, figure');
      const heading = /^H[1-6]$/.test(block.tagName);
      const next = heading && restEmpty ? document.createElement('p') : block.cloneNode(false);
      next.removeAttribute('id');
      if (next.classList.contains('ne-todo-row')) {
        next.setAttribute('data-checked', 'false');
        next.classList.remove('done');
      }
      next.appendChild(rest);
      if (next.classList.contains('ne-todo-row') && !next.querySelector('span.text')) {
        const text = document.createElement('span');
        text.className = 'text';
        next.appendChild(text);
      }
      const holder = next.querySelector('span.text') || next;
      if (!visible(holder.textContent)) { holder.textContent = ''; holder.appendChild(holder === next ? document.createElement('br') : document.createTextNode('\u200b')); }
      if (!visible(block.textContent) && !block.querySelector('img, figure, br')) block.appendChild(document.createElement('br'));
      block.after(next);
      const at = document.createRange();
      const leaf = firstLeaf(holder);
      at.setStart(leaf, 0);
      at.collapse(true);
      sel.removeAllRanges();
      sel.addRange(at);
      app.markDirty();
      return true;
    };
    const onKeydown = (e) => {
      if (e.key !== 'Enter' || e.shiftKey || e.ctrlKey || e.metaKey || e.altKey || e.isComposing || app.readonly) return;
      const hl = highlightEndingAtCaret();
      if (hl && splitAfterHighlight(hl)) e.preventDefault();
    };

    const bind = () => {
      content.addEventListener('keydown', onKeydown);
      document.addEventListener('mousedown', (e) => {
        if (pop && !pop.contains(e.target) && !(e.target.closest && e.target.closest('#ne-tool-paraspace'))) close();
      });
      document.addEventListener('keydown', (e) => { if (e.key === 'Escape') close(); });
    };

    return { bind, open, close, set, current, highlightEndingAtCaret };
  };

  window.NoteParagraph = { make, clampSpace, stepSpace, readSpacing, applySpacing, PRESETS };
})();
