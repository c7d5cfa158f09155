/* The note editor's popovers: the link editor and menu, the colour palette
 * and the table grid. One shows at a time. */
(() => {
  'use strict';

  const { THEME_COLORS, STANDARD_COLORS, linkTarget } = window.NoteToolDefs;
  const t = (key, vars) => window.I18n.t(key, vars);
  const E = window.NoteEditorModel;

  const attach = (ctx) => {
    const { app } = ctx;
    const exec = (...a) => ctx.exec(...a);
    const insertTable = (...a) => ctx.insertTable(...a);
    const applyColor = (...a) => ctx.applyColor(...a);
    const recentColors = (...a) => ctx.recentColors(...a);
    const closePopover = () => { if (ctx.popover) ctx.popover.remove(); ctx.popover = null; };
    const place = (box, x, y) => {
      document.body.appendChild(box);
      box.style.left = `${Math.max(8, Math.min(x, window.innerWidth - (box.offsetWidth || 200) - 8))}px`;
      box.style.top = `${Math.max(8, Math.min(y, window.innerHeight - (box.offsetHeight || 120) - 8))}px`;
    };
    const keepRange = () => {
      const sel = window.getSelection();
      ctx.savedRange = sel && sel.rangeCount ? sel.getRangeAt(0).cloneRange() : null;
    };
    const linkPopover = (anchor, at) => {
      closePopover();
      if (!anchor) keepRange();
      ctx.popover = document.createElement('div');
      ctx.popover.className = 'ne-pop';
      ctx.popover.id = 'ne-link-pop';
      const input = document.createElement('input');
      input.id = 'ne-link-input';
      input.placeholder = t('note_editor.tool.link_placeholder');
      input.value = anchor ? anchor.getAttribute('href') || '' : '';
      const apply = () => {
        const href = linkTarget(input.value);
        if (anchor) {
          if (href) anchor.setAttribute('href', href); else unlink(anchor);
          app.markDirty();
        } else if (ctx.savedRange) {
          const sel = window.getSelection();
          sel.removeAllRanges();
          sel.addRange(ctx.savedRange);
          exec(href ? 'createLink' : 'unlink', href || undefined);
        }
        closePopover();
      };
      input.addEventListener('keydown', (e) => {
        if (e.key === 'Enter') { e.preventDefault(); apply(); }
        if (e.key === 'Escape') { e.preventDefault(); closePopover(); }
      });
      const ok = document.createElement('button');
      ok.type = 'button';
      ok.className = 'ne-btn ne-primary';
      ok.textContent = t('note_editor.tool.link_apply');
      ok.addEventListener('click', apply);
      ctx.popover.append(input, ok);
      place(ctx.popover, at ? at.x : 120, at ? at.y : 90);
      input.focus();
      return ctx.popover;
    };
    const unlink = (a) => {
      const parent = a.parentNode;
      while (a.firstChild) parent.insertBefore(a.firstChild, a);
      a.remove();
      app.markDirty();
    };
    const linkMenu = (a, x, y) => {
      closePopover();
      ctx.popover = document.createElement('div');
      ctx.popover.className = 'ne-menu';
      ctx.popover.id = 'ne-link-menu';
      for (const [act, key] of [['open', 'note_editor.tool.link_open'], ['edit', 'note_editor.tool.link_edit'], ['remove', 'note_editor.tool.link_remove']]) {
        const b = document.createElement('button');
        b.type = 'button';
        b.className = 'ne-menu-item';
        b.dataset.act = act;
        b.textContent = t(key);
        b.addEventListener('click', () => {
          closePopover();
          if (act === 'open' && E.linkAllowed(a.getAttribute('href'))) window.PageKit.invoke('open_external_url', { url: a.getAttribute('href') }).catch(() => {});
          if (act === 'edit') linkPopover(a, { x, y });
          if (act === 'remove') unlink(a);
        });
        ctx.popover.appendChild(b);
      }
      place(ctx.popover, x, y);
    };
    const colorPopover = (button) => {
      closePopover();
      keepRange();
      ctx.popover = document.createElement('div');
      ctx.popover.className = 'ne-pop ne-colors';
      ctx.popover.id = 'ne-color-pop';
      const swatch = (c) => {
        const b = document.createElement('button');
        b.type = 'button';
        b.className = 'ne-swatch';
        b.dataset.color = c;
        b.style.background = c || 'transparent';
        b.title = c || t('note_editor.tool.color_default');
        b.setAttribute('aria-label', b.title);
        b.addEventListener('click', () => applyColor(c));
        return b;
      };
      ctx.popover.appendChild(swatch(''));
      for (const c of [...THEME_COLORS, ...STANDARD_COLORS, ...recentColors()]) ctx.popover.appendChild(swatch(c));
      const custom = document.createElement('input');
      custom.type = 'color';
      custom.addEventListener('change', () => applyColor(custom.value));
      ctx.popover.appendChild(custom);
      const r = button.getBoundingClientRect();
      place(ctx.popover, r.left, r.bottom + 4);
    };
    const tablePopover = (button) => {
      closePopover();
      keepRange();
      ctx.popover = document.createElement('div');
      ctx.popover.className = 'ne-pop ne-grid';
      ctx.popover.id = 'ne-table-pop';
      const label = document.createElement('div');
      label.className = 'ne-grid-label';
      for (let r = 1; r <= 6; r++) {
        for (let c = 1; c <= 6; c++) {
          const cell = document.createElement('button');
          cell.type = 'button';
          cell.className = 'ne-grid-cell';
          cell.dataset.rows = String(r);
          cell.dataset.cols = String(c);
          cell.addEventListener('mouseenter', () => {
            label.textContent = `${r} × ${c}`;
            for (const x of ctx.popover.querySelectorAll('.ne-grid-cell')) x.classList.toggle('on', Number(x.dataset.rows) <= r && Number(x.dataset.cols) <= c);
          });
          cell.addEventListener('click', () => {
            closePopover();
            if (ctx.savedRange) { const sel = window.getSelection(); sel.removeAllRanges(); sel.addRange(ctx.savedRange); }
            insertTable(r, c);
          });
          ctx.popover.appendChild(cell);
        }
      }
      ctx.popover.appendChild(label);
      const b = button.getBoundingClientRect();
      place(ctx.popover, b.left, b.bottom + 4);
    };

    Object.assign(ctx, { closePopover, place, keepRange, linkPopover, unlink, linkMenu, colorPopover, tablePopover });
  };

  window.NoteToolPopovers = { attach };
})();
