/* The note editor's format painter: the format under a selection, copied
 * onto the next one. */
(() => {
  'use strict';

  const { normalizeColor } = window.NoteToolDefs;
  const attach = (ctx) => {
    const { $ } = ctx;
    const exec = (...a) => ctx.exec(...a);
    const blocksInSelection = (...a) => ctx.blocksInSelection(...a);
    const setBlockStyle = (...a) => ctx.setBlockStyle(...a);
    const readFormat = () => {
      const sel = window.getSelection();
      if (!sel || !sel.rangeCount || sel.isCollapsed) return null;
      const node = sel.getRangeAt(0).startContainer;
      const el = node.nodeType === 3 ? node.parentNode : node;
      const cs = window.getComputedStyle(el);
      const block = blocksInSelection()[0];
      const bs = block ? window.getComputedStyle(block) : {};
      return {
        bold: !!el.closest('b, strong') || Number(cs.fontWeight) >= 600, italic: !!el.closest('i, em') || cs.fontStyle === 'italic',
        underline: !!el.closest('u'), strike: !!el.closest('s, strike, del'), color: normalizeColor(cs.color), size: cs.fontSize,
        block: block ? (block.closest('li') ? (block.closest('ol') ? 'ol' : 'ul') : block.tagName.toLowerCase()) : 'p',
        align: bs.textAlign || '', lineHeight: block ? block.style.lineHeight : '',
        ...(window.NoteParagraph ? window.NoteParagraph.readSpacing(block) : {}),
      };
    };
    const paint = (f) => {
      const now = readFormat();
      if (!now) return;
      for (const [k, cmd] of [['bold', 'bold'], ['italic', 'italic'], ['underline', 'underline'], ['strike', 'strikeThrough']]) if (now[k] !== f[k]) exec(cmd);
      if (f.color && f.color !== now.color) exec('foreColor', f.color);
      if (/^(p|h[1-6]|blockquote|pre)$/.test(f.block)) exec('formatBlock', f.block);
      else if (f.block === 'ol' || f.block === 'ul') exec(f.block === 'ol' ? 'insertOrderedList' : 'insertUnorderedList');
      if (f.lineHeight) setBlockStyle('line-height', f.lineHeight);
      if (f.align && f.align !== 'start') setBlockStyle('text-align', f.align);
      if (window.NoteParagraph) window.NoteParagraph.applySpacing(blocksInSelection(), f);
    };
    const armPainter = () => {
      if (ctx.painter) { disarm(); return; }
      ctx.painter = readFormat();
      if (!ctx.painter) return;
      document.body.classList.add('ne-painting');
      $('ne-tool-painter') && $('ne-tool-painter').classList.add('active');
    };
    const disarm = () => {
      ctx.painter = null;
      document.body.classList.remove('ne-painting');
      $('ne-tool-painter') && $('ne-tool-painter').classList.remove('active');
    };

    Object.assign(ctx, { readFormat, paint, armPainter, disarm });
  };

  window.NoteToolPainter = { attach };
})();
