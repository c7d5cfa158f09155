/* The note editor's editing commands: inline formats, blocks and their
 * styles, font sizes, to-do rows, new tables and the text colour. */
(() => {
  'use strict';

  const { RECENT_COLORS_KEY, normalizeColor, pushRecentColor, stepSize } = window.NoteToolDefs;
  const attach = (ctx) => {
    const { app, content } = ctx;
    const closePopover = (...a) => ctx.closePopover(...a);
    const exec = (cmd, value) => {
      content.focus();
      try { document.execCommand(cmd, false, value); } catch (_) { /* not supported here */ }
      app.markDirty();
    };
    const esc = window.PageKit.escHtml;
    const wrapSelection = (open, close) => {
      const sel = window.getSelection();
      if (!sel || !sel.rangeCount || sel.isCollapsed) return;
      exec('insertHTML', `${open}${esc(sel.toString())}${close}`);
    };
    const blocksInSelection = () => {
      const sel = window.getSelection();
      if (!sel || !sel.rangeCount) return [];
      const range = sel.getRangeAt(0);
      const blockOf = (node) => {
        let n = node && node.nodeType === 3 ? node.parentNode : node;
        while (n && n !== content && !/^(P|DIV|H[1-6]|LI|BLOCKQUOTE|PRE)$/.test(n.tagName)) n = n.parentNode;
        return n && n !== content ? n : null;
      };
      const out = [];
      for (const b of content.querySelectorAll('p, div, h1, h2, h3, h4, h5, h6, li, blockquote, pre')) {
        if (range.intersectsNode(b) && !b.querySelector('p, div, h1, h2, h3, h4, h5, h6, li')) out.push(b);
      }
      const first = blockOf(range.startContainer);
      return out.length ? out : (first ? [first] : []);
    };
    const setBlockStyle = (prop, value) => {
      for (const b of blocksInSelection()) b.style.setProperty(prop, value);
      app.markDirty();
    };
    const fontSize = (px) => {
      exec('fontSize', '7');
      for (const f of content.querySelectorAll('font[size="7"]')) {
        const span = document.createElement('span');
        span.style.fontSize = `${px}px`;
        while (f.firstChild) span.appendChild(f.firstChild);
        f.replaceWith(span);
      }
      app.markDirty();
    };
    // Larger or smaller than the text where the selection starts.
    // The size stepped from is the selected text's own: a range that starts
    // on an element (a whole paragraph picked) is followed down to its first text.
    const stepFont = (dir) => {
      const sel = window.getSelection();
      const range = sel && sel.rangeCount ? sel.getRangeAt(0) : null;
      let at = range ? range.startContainer : null;
      if (at && at.nodeType === 1 && at.childNodes[range.startOffset]) at = at.childNodes[range.startOffset];
      while (at && at.nodeType === 1 && at.firstChild) at = at.firstChild;
      if (at && at.nodeType === 3) at = at.parentNode;
      if (!at || !content.contains(at)) at = content;
      fontSize(stepSize(parseFloat(window.getComputedStyle(at).fontSize), dir));
    };
    const insertTodo = () => exec('insertHTML', '<div class="ne-todo-row" data-checked="false"><span class="text">\u200b</span></div>');
    const insertTable = (rows, cols) => {
      const row = `<tr>${'<td><br></td>'.repeat(cols)}</tr>`;
      exec('insertHTML', `<table class="ne-table-sized"><tbody>${row.repeat(rows)}</tbody></table><p><br></p>`);
    };
    const applyColor = (c) => {
      const color = normalizeColor(c);
      if (ctx.savedRange) { const sel = window.getSelection(); sel.removeAllRanges(); sel.addRange(ctx.savedRange); }
      if (color) {
        exec('foreColor', color);
        window.PageKit.storage.set(RECENT_COLORS_KEY, JSON.stringify(pushRecentColor(recentColors(), color)));
      } else exec('removeFormat');
      closePopover();
    };
    const recentColors = () => {
      try { return JSON.parse(window.PageKit.storage.get(RECENT_COLORS_KEY) || '[]').map(normalizeColor).filter(Boolean); } catch (_) { return []; }
    };

    Object.assign(ctx, { exec, wrapSelection, blocksInSelection, setBlockStyle, fontSize, stepFont, insertTodo, insertTable, applyColor, recentColors });
  };

  window.NoteToolCommands = { attach };
})();
