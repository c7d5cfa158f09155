/* The note editor's paragraph tools: space before and after a paragraph
 * (presets and steps in the ribbon), and Enter at the end of highlighted text,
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

    const blocks = () => (app.tools && app.tools.blocksInSelection ? app.tools.blocksInSelection() : []);
    const set = (side, px) => {
      const list = blocks();
      if (!list.length) return;
      applySpacing(list, side === 'before' ? { spaceBefore: px } : { spaceAfter: px });
      app.markDirty();
    };
    const current = (side) => {
      const b = blocks()[0];
      if (!b) return 0;
      const own = readSpacing(b)[side === 'before' ? 'spaceBefore' : 'spaceAfter'];
      if (own !== '') return own;
      const cs = window.getComputedStyle(b);
      return clampSpace(parseFloat(side === 'before' ? cs.marginTop : cs.marginBottom) || 0);
    };
    // One ribbon control per side: the presets and a step either way. The
    // body's selection is kept while the list is open.
    const select = (side) => {
      const [, , key] = SIDES.find(([s]) => s === side);
      const sel = document.createElement('select');
      sel.className = 'ne-tool-select';
      sel.id = `ne-tool-space-${side}`;
      sel.title = t(key);
      sel.setAttribute('aria-label', sel.title);
      const options = [['', t(key)], ...PRESETS.map((px) => [String(px), `${px}px`]),
        ['more', `${t('note_editor.tool.space_more')} ${STEP}px`], ['less', `${t('note_editor.tool.space_less')} ${STEP}px`]];
      for (const [value, label] of options) {
        const o = document.createElement('option');
        o.value = value;
        o.textContent = label;
        sel.appendChild(o);
      }
      let range = null;
      sel.addEventListener('mousedown', () => {
        const s = window.getSelection();
        range = s && s.rangeCount ? s.getRangeAt(0).cloneRange() : null;
      });
      sel.addEventListener('change', () => {
        if (range) { const s = window.getSelection(); s.removeAllRanges(); s.addRange(range); }
        const v = sel.value;
        if (v === 'more' || v === 'less') set(side, stepSpace(current(side), v === 'more' ? 1 : -1));
        else if (v !== '') set(side, Number(v));
        sel.selectedIndex = 0;
      });
      return sel;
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
    // ---- Enter in a to-do row ----
    // The browser would only break the line inside the row's text span; a
    // to-do list grows by whole rows, and an empty row ends it.
    const todoRowAtCaret = () => {
      const sel = window.getSelection();
      if (!sel || !sel.rangeCount) return null;
      const node = sel.getRangeAt(0).startContainer;
      const el = node.nodeType === 3 ? node.parentNode : node;
      const row = el && el.closest ? el.closest('.ne-todo-row') : null;
      return row && content.contains(row) ? row : null;
    };
    const caretAt = (node, offset) => {
      const sel = window.getSelection();
      const at = document.createRange();
      at.setStart(node, offset);
      at.collapse(true);
      sel.removeAllRanges();
      sel.addRange(at);
    };
    const textOfRow = (row) => {
      let text = row.querySelector('span.text');
      if (!text) {
        text = document.createElement('span');
        text.className = 'text';
        while (row.firstChild) text.appendChild(row.firstChild);
        row.appendChild(text);
      }
      return text;
    };
    const blankText = (span) => {
      span.textContent = '';
      span.appendChild(document.createTextNode('\u200b'));
      return span.firstChild;
    };
    const breakTodoRow = (row) => {
      const sel = window.getSelection();
      const range = sel.getRangeAt(0);
      if (!range.collapsed) range.deleteContents();
      const text = textOfRow(row);
      if (!visible(text.textContent).trim() && !text.querySelector('img, figure')) {
        const line = document.createElement('p');
        line.appendChild(document.createElement('br'));
        row.replaceWith(line);
        caretAt(line, 0);
        app.markDirty();
        return true;
      }
      const tail = document.createRange();
      if (text.contains(range.startContainer)) tail.setStart(range.startContainer, range.startOffset);
      else tail.setStart(text, text.childNodes.length);
      tail.setEnd(text, text.childNodes.length);
      const rest = tail.extractContents();
      for (const hl of [...rest.querySelectorAll('span.ne-hl')]) if (!visible(hl.textContent)) unwrap(hl);
      const next = row.cloneNode(false);
      next.removeAttribute('id');
      next.setAttribute('data-checked', 'false');
      next.classList.remove('done');
      const nextText = document.createElement('span');
      nextText.className = 'text';
      nextText.appendChild(rest);
      next.appendChild(nextText);
      if (!visible(text.textContent)) blankText(text);
      row.after(next);
      if (!visible(nextText.textContent)) caretAt(blankText(nextText), 1);
      else caretAt(firstLeaf(nextText), 0);
      app.markDirty();
      return true;
    };

    const onKeydown = (e) => {
      if (e.key !== 'Enter' || e.shiftKey || e.ctrlKey || e.metaKey || e.altKey || e.isComposing || app.readonly) return;
      const row = todoRowAtCaret();
      if (row) {
        if (breakTodoRow(row)) e.preventDefault();
        return;
      }
      const hl = highlightEndingAtCaret();
      if (hl && splitAfterHighlight(hl)) e.preventDefault();
    };

    const bind = () => {
      content.addEventListener('keydown', onKeydown);
    };

    return { bind, select, set, current, highlightEndingAtCaret };
  };

  window.NoteParagraph = { make, clampSpace, stepSpace, readSpacing, applySpacing, PRESETS };
})();
