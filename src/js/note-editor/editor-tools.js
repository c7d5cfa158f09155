/* The note editor's tools: the ribbon (home, insert, view) and the bubble over
 * a selection, the table bar and caret care, put together with the parts beside
 * this file (history, commands, the caret's table, outline, popovers, painter). */
(() => {
  'use strict';

  const t = (key, vars) => window.I18n.t(key, vars);
  const { CARET_MARGIN, FONTS, SIZES, LINE_SPACING, TABLE_PRESETS, TITLES, TAB_TITLES, TABLE_OPS,
    normalizeColor, pushRecentColor, outlineOf, linkTarget } = window.NoteToolDefs;
  const PARTS = [window.NoteToolHistory, window.NoteToolCommands, window.NoteToolCaretTable, window.NoteToolOutline,
    window.NoteToolPopovers, window.NoteToolPainter];

  const make = (app) => {
    const $ = (id) => document.getElementById(id);
    const content = $('ne-content');
    const sections = () => [$('ne-images'), $('ne-files'), $('ne-audio')];
    const history = window.NoteHistory.make();
    const tableTools = window.NoteTableTools ? window.NoteTableTools.make(app) : null;
    const imageTools = window.NoteImageTools ? window.NoteImageTools.make(app) : null;
    // What the parts share: the page, and the selection, popover and painter state.
    const ctx = { app, $, content, sections, history, savedRange: null, popover: null, painter: null };
    for (const p of PARTS) p.attach(ctx);
    const { undo, redo, reset, changed, snapshot, exec, wrapSelection, blocksInSelection, setBlockStyle, fontSize, stepFont, insertTodo, insertTable,
      cellAtCaret, tableOp, refreshOutline, closePopover, keepRange, linkPopover, linkMenu, colorPopover, tablePopover,
      paint, armPainter, disarm } = ctx;

    const ACTIONS = {
      bold: () => exec('bold'), italic: () => exec('italic'), underline: () => exec('underline'), strike: () => exec('strikeThrough'),
      sup: () => exec('superscript'), sub: () => exec('subscript'), code: () => wrapSelection('<code>', '</code>'),
      highlight: () => wrapSelection('<span class="ne-hl">', '</span>'), clear: () => exec('removeFormat'), painter: armPainter,
      link: () => linkPopover(null), ol: () => exec('insertOrderedList'), ul: () => exec('insertUnorderedList'), todo: insertTodo,
      indent: () => exec('indent'), outdent: () => exec('outdent'), left: () => exec('justifyLeft'), center: () => exec('justifyCenter'),
      right: () => exec('justifyRight'), justify: () => exec('justifyFull'), hr: () => exec('insertHorizontalRule'), undo, redo,
      outline: () => { $('ne-side').classList.toggle('ne-side-hidden'); },
      grow: () => stepFont(1), shrink: () => stepFont(-1),
    };
    const TABS = {
      home: ['undo', 'redo', 'painter', 'clear', '|', 'font', 'size', 'grow', 'shrink', 'heading', '|', 'bold', 'italic', 'underline', 'strike', 'sup', 'sub', 'code',
        'highlight', 'color', '|', 'ol', 'ul', 'todo', 'indent', 'outdent', '|', 'left', 'center', 'right', 'justify', 'spacing',
        'space_before', 'space_after'],
      insert: ['table', 'hr', 'todo', 'link'],
      view: ['outline'],
    };
    const ICONS = { bold: 'B', italic: 'I', underline: 'U', strike: 'S', sup: 'x²', sub: 'x₂', code: '</>', highlight: '▮', color: 'A', clear: '⌫',
      painter: '🖌', link: '🔗', ol: '1.', ul: '•', todo: '☑', indent: '⇥', outdent: '⇤', left: '⯇', center: '≡', right: '⯈', justify: '☰',
      hr: '—', undo: '↶', redo: '↷', table: '▦', outline: '☷', grow: 'A⁺', shrink: 'A⁻', more: '⋯' };
    const select = (id, options, onPick) => {
      const s = document.createElement('select');
      s.className = 'ne-tool-select';
      s.id = `ne-tool-${id}`;
      s.title = t(TITLES[id]);
      s.setAttribute('aria-label', s.title);
      for (const [value, label] of options) {
        const o = document.createElement('option');
        o.value = value;
        o.textContent = label;
        s.appendChild(o);
      }
      s.addEventListener('mousedown', keepRange);
      s.addEventListener('change', () => {
        if (ctx.savedRange) { const sel = window.getSelection(); sel.removeAllRanges(); sel.addRange(ctx.savedRange); }
        if (s.value !== '') onPick(s.value);
        s.selectedIndex = 0;
      });
      return s;
    };
    const toolEl = (name) => {
      if (name === '|') { const sep = document.createElement('span'); sep.className = 'ne-tool-sep'; return sep; }
      if (name === 'font') return select('font', [['', t('note_editor.tool.font')], ...FONTS.slice(1).map(([v, k]) => [v, k.includes('.') ? t(k) : k])], (v) => exec('fontName', v));
      if (name === 'size') return select('size', [['', t('note_editor.tool.size')], ...SIZES.map((n) => [String(n), `${n}px`])], (v) => fontSize(Number(v)));
      if (name === 'heading') return select('heading', [['', t('note_editor.tool.heading')], ['p', t('note_editor.tool.body')], ['h1', t('note_editor.tool.h1')],
        ['h2', t('note_editor.tool.h2')], ['h3', t('note_editor.tool.h3')]], (v) => exec('formatBlock', v));
      if ((name === 'space_before' || name === 'space_after') && app.paragraph) return app.paragraph.select(name.slice(6));
      if (name === 'spacing') return select('spacing', [['', t('note_editor.tool.spacing')], ...LINE_SPACING.map((v) => [String(v), String(v)])], (v) => setBlockStyle('line-height', v));
      const b = document.createElement('button');
      b.type = 'button';
      b.className = 'ne-tool';
      b.id = `ne-tool-${name}`;
      b.dataset.tool = name;
      b.textContent = ICONS[name] || name;
      b.title = t(TITLES[name]);
      b.setAttribute('aria-label', b.title);
      // Keep the selection in the body when a tool is pressed.
      b.addEventListener('mousedown', (e) => e.preventDefault());
      b.addEventListener('click', (e) => {
        if (name === 'color') colorPopover(b);
        else if (name === 'table') tablePopover(b);
        else if (name === 'more') toggleMore();
        else if (ACTIONS[name]) ACTIONS[name](e);
      });
      return b;
    };
    let shownTab = 'home';
    const showTab = (tab) => {
      shownTab = tab;
      closeMore();
      const host = $('ne-tools');
      host.textContent = '';
      const tabs = document.createElement('span');
      tabs.className = 'ne-tool-tabs';
      for (const id of Object.keys(TABS)) {
        const b = document.createElement('button');
        b.type = 'button';
        b.className = id === tab ? 'ne-tool-tab active' : 'ne-tool-tab';
        b.dataset.tab = id;
        b.textContent = t(TAB_TITLES[id]);
        b.addEventListener('click', () => showTab(id));
        tabs.appendChild(b);
      }
      host.appendChild(tabs);
      for (const name of TABS[tab]) host.appendChild(toolEl(name));
      fit();
    };

    // The ribbon keeps to one row: the tools past the toolbar's right edge
    // move, in their order, into the panel that "⋯" at the row's end opens
    // as a second row of the toolbar.
    const morePanel = () => {
      let panel = $('ne-tool-more-panel');
      if (!panel) {
        panel = document.createElement('div');
        panel.className = 'ne-tool-more-panel';
        panel.id = 'ne-tool-more-panel';
        panel.hidden = true;
        $('ne-tools').after(panel);
      }
      return panel;
    };
    const closeMore = () => {
      const panel = $('ne-tool-more-panel');
      if (panel) panel.hidden = true;
      const b = $('ne-tool-more');
      if (b) { b.setAttribute('aria-expanded', 'false'); b.classList.remove('active'); }
    };
    const toggleMore = () => {
      const panel = morePanel();
      const b = $('ne-tool-more');
      if (!panel.hidden || !b) { closeMore(); return; }
      panel.hidden = false;
      b.setAttribute('aria-expanded', 'true');
      b.classList.add('active');
    };
    const fit = () => {
      const host = $('ne-tools');
      const bar = $('ne-toolbar');
      const panel = morePanel();
      panel.textContent = '';
      const old = $('ne-tool-more');
      if (old) old.remove();
      if (!bar.getClientRects().length) return;
      const more = toolEl('more');
      more.setAttribute('aria-controls', 'ne-tool-more-panel');
      more.setAttribute('aria-expanded', 'false');
      host.appendChild(more);
      const edge = () => {
        const r = bar.getBoundingClientRect();
        return r.right - (parseFloat(window.getComputedStyle(bar).paddingRight) || 0);
      };
      const tools = () => [...host.children].filter((el) => el !== more && !el.classList.contains('ne-tool-tabs'));
      for (let list = tools(); list.length && more.getBoundingClientRect().right > edge() + 0.5; list = tools()) {
        panel.insertBefore(list[list.length - 1], panel.firstChild);
      }
      const last = tools().pop();
      if (last && last.classList.contains('ne-tool-sep')) last.remove();
      while (panel.firstChild && panel.firstChild.classList.contains('ne-tool-sep')) panel.firstChild.remove();
      if (!panel.children.length) more.remove();
    };
    let fitting = 0;
    window.addEventListener('resize', () => {
      window.cancelAnimationFrame(fitting);
      fitting = window.requestAnimationFrame(() => showTab(shownTab));
    });

    const tableBar = () => {
      let bar = $('ne-table-bar');
      const cell = cellAtCaret();
      if (!cell) { if (bar) bar.hidden = true; return; }
      if (!bar) {
        bar = document.createElement('div');
        bar.className = 'ne-table-bar';
        bar.id = 'ne-table-bar';
        for (const [op, key] of TABLE_OPS) {
          const b = document.createElement('button');
          b.type = 'button';
          b.className = 'ne-tool';
          b.dataset.op = op;
          b.textContent = t(key);
          b.addEventListener('mousedown', (e) => e.preventDefault());
          b.addEventListener('click', () => tableOp(op));
          bar.appendChild(b);
        }
        bar.appendChild(select('preset', [['', t('note_editor.tool.preset')], ...TABLE_PRESETS.map(([c, k]) => [`preset:${c}`, t(k)])], (v) => tableOp(v)));
        if (tableTools) tableTools.extendBar(bar);
        $('ne-toolbar').appendChild(bar);
      }
      bar.hidden = false;
    };

    const bubble = () => {
      let b = $('ne-bubble');
      const sel = window.getSelection();
      const inBody = sel && sel.rangeCount && !sel.isCollapsed && content.contains(sel.getRangeAt(0).commonAncestorContainer);
      if (!inBody || app.readonly) { if (b) b.hidden = true; return; }
      if (!b) {
        b = document.createElement('div');
        b.className = 'ne-bubble';
        b.id = 'ne-bubble';
        for (const name of ['bold', 'italic', 'underline', 'strike', 'highlight', 'color', 'link']) b.appendChild(toolEl(name));
        document.body.appendChild(b);
      }
      b.hidden = false;
      const r = sel.getRangeAt(0).getBoundingClientRect ? sel.getRangeAt(0).getBoundingClientRect() : { left: 0, top: 0 };
      b.style.left = `${Math.max(8, Math.min(r.left, window.innerWidth - (b.offsetWidth || 220) - 8))}px`;
      b.style.top = `${Math.max(8, r.top - (b.offsetHeight || 34) - 6)}px`;
    };

    // The caret line near the visible edge of the document is brought to the middle.
    const caretCare = () => {
      const sel = window.getSelection();
      if (!sel || !sel.rangeCount || !content.contains(sel.anchorNode)) return;
      const rects = sel.getRangeAt(0).getClientRects ? sel.getRangeAt(0).getClientRects() : [];
      const r = rects.length ? rects[rects.length - 1] : null;
      const doc = $('ne-doc');
      if (!r || !doc.getBoundingClientRect) return;
      const view = doc.getBoundingClientRect();
      if (r.bottom > view.bottom - CARET_MARGIN || r.top < view.top + CARET_MARGIN) {
        doc.scrollTop += (r.top + r.bottom) / 2 - (view.top + view.bottom) / 2;
      }
    };

    const bind = () => {
      showTab('home');
      // Text widths change once the web fonts are in.
      if (document.fonts && document.fonts.ready) document.fonts.ready.then(() => showTab(shownTab), () => {});
      if (tableTools) tableTools.bind();
      if (imageTools) imageTools.bind();
      content.addEventListener('keydown', (e) => {
        const k = e.key.toLowerCase();
        if ((e.ctrlKey || e.metaKey) && k === 'z' && !e.shiftKey) { e.preventDefault(); undo(); } else if ((e.ctrlKey || e.metaKey) && (k === 'y' || (k === 'z' && e.shiftKey))) {
          e.preventDefault();
          redo();
        } else if (e.key === 'Escape' && ctx.painter) disarm();
      });
      content.addEventListener('keyup', () => { caretCare(); tableBar(); });
      content.addEventListener('mouseup', () => {
        if (ctx.painter) {
          const f = ctx.painter;
          const sel = window.getSelection();
          if (sel && !sel.isCollapsed) { disarm(); paint(f); }
        }
        window.setTimeout(() => { bubble(); tableBar(); }, 0);
      });
      content.addEventListener('click', (e) => {
        const row = e.target.closest && e.target.closest('.ne-todo-row');
        if (row && e.target === row && !app.readonly) {
          const on = row.getAttribute('data-checked') !== 'true';
          row.setAttribute('data-checked', on ? 'true' : 'false');
          row.classList.toggle('done', on);
          app.markDirty();
        }
      });
      content.addEventListener('contextmenu', (e) => {
        const a = e.target.closest && e.target.closest('a[href]');
        if (!a) return;
        e.preventDefault();
        linkMenu(a, e.clientX, e.clientY);
      });
      document.addEventListener('keydown', (e) => { if (e.key === 'Escape') { closePopover(); closeMore(); if (ctx.painter) disarm(); } });
      document.addEventListener('mousedown', (e) => {
        if (ctx.popover && !ctx.popover.contains(e.target)) closePopover();
        const b = $('ne-bubble');
        if (b && !b.contains(e.target)) b.hidden = true;
      });
    };

    // A language change: the ribbon is drawn again, the table bar and the
    // bubble are built anew the next time they show.
    const relabel = () => {
      showTab(shownTab);
      for (const id of ['ne-table-bar', 'ne-bubble']) { const el = $(id); if (el) el.remove(); }
      tableBar();
    };

    return { bind, reset, changed, undo, redo, history, exec, tableOp, insertTable, refreshOutline, linkPopover, linkMenu, armPainter, snapshot, relabel,
      fit: () => showTab(shownTab), toggleMore, closeMore,
      tables: tableTools, images: imageTools, blocksInSelection,
      get painter() { return ctx.painter; } };
  };

  window.NoteTools = { make, normalizeColor, pushRecentColor, outlineOf, linkTarget };
})();

