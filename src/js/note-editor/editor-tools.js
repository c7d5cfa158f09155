/* The note editor's tools: the ribbon (home, insert, view) and the bubble over
 * a selection, the format painter, links with their popover and menu, tables,
 * the outline, caret care and the snapshot undo. */
(() => {
  'use strict';

  const t = (key, vars) => window.I18n.t(key, vars);
  const E = window.NoteEditorModel;
  const SNAPSHOT_MS = 500;
  const FLASH_MS = 900;
  const CARET_MARGIN = 16;
  const RECENT_COLORS_KEY = 'note_editor_recent_text_colors';
  const FONTS = [['', 'note_editor.tool.font_default'],
    ["'PingFang SC','HarmonyOS Sans','Microsoft YaHei','Heiti SC',sans-serif", 'note_editor.tool.font_sans'],
    ["'Songti SC','SimSun','STSong','Noto Serif CJK SC',serif", 'note_editor.tool.font_song'],
    ["'Kaiti SC','KaiTi','STKaiti',serif", 'note_editor.tool.font_kai'],
    ['Arial,Helvetica,sans-serif', 'Arial'], ["'Times New Roman',Georgia,serif", 'Times New Roman'],
    ["'SF Mono','Consolas','Courier New',monospace", 'note_editor.tool.font_mono']];
  const SIZES = [12, 14, 16, 18, 20, 24, 28, 32, 36, 48];
  const LINE_SPACING = [1.35, 1.65, 1.9, 2.15];
  const THEME_COLORS = ['#f7f8fb', '#1f2937', '#4b5563', '#2563eb', '#0ea5e9', '#16a34a', '#f97316', '#facc15', '#ef4444', '#9333ea',
    '#e5e7eb', '#111827', '#374151', '#1d4ed8', '#0284c7', '#15803d', '#ea580c', '#eab308', '#dc2626', '#7e22ce',
    '#d1d5db', '#030712', '#6b7280', '#60a5fa', '#38bdf8', '#4ade80', '#fb923c', '#fde047', '#f87171', '#c084fc'];
  const STANDARD_COLORS = ['#000000', '#e84026', '#fa6400', '#f7c600', '#41ba41', '#00a870', '#00a5e0', '#007dff', '#0f2d75', '#9b59f0'];
  const TABLE_PRESETS = [['', 'note_editor.tool.tp_plain'], ['ne-tp-slate', 'note_editor.tool.tp_slate'], ['ne-tp-blue', 'note_editor.tool.tp_blue'],
    ['ne-tp-green', 'note_editor.tool.tp_green'], ['ne-tp-amber', 'note_editor.tool.tp_amber'], ['ne-tp-cyan', 'note_editor.tool.tp_cyan'],
    ['ne-tp-graphite', 'note_editor.tool.tp_graphite'], ['ne-tp-blue-accent', 'note_editor.tool.tp_blue_accent'],
    ['ne-tp-green-accent', 'note_editor.tool.tp_green_accent']];

  const TITLES = {
    bold: 'note_editor.tool.bold',
    italic: 'note_editor.tool.italic',
    underline: 'note_editor.tool.underline',
    strike: 'note_editor.tool.strike',
    sup: 'note_editor.tool.sup',
    sub: 'note_editor.tool.sub',
    code: 'note_editor.tool.code',
    highlight: 'note_editor.tool.highlight',
    color: 'note_editor.tool.color',
    clear: 'note_editor.tool.clear',
    painter: 'note_editor.tool.painter',
    link: 'note_editor.tool.link',
    ol: 'note_editor.tool.ol',
    ul: 'note_editor.tool.ul',
    todo: 'note_editor.tool.todo',
    indent: 'note_editor.tool.indent',
    outdent: 'note_editor.tool.outdent',
    left: 'note_editor.tool.left',
    center: 'note_editor.tool.center',
    right: 'note_editor.tool.right',
    justify: 'note_editor.tool.justify',
    hr: 'note_editor.tool.hr',
    undo: 'note_editor.tool.undo',
    redo: 'note_editor.tool.redo',
    table: 'note_editor.tool.table',
    outline: 'note_editor.tool.outline',
    font: 'note_editor.tool.font',
    size: 'note_editor.tool.size',
    heading: 'note_editor.tool.heading',
    spacing: 'note_editor.tool.spacing',
    preset: 'note_editor.tool.preset',
  };
  const TAB_TITLES = { home: 'note_editor.tool.tab_home', insert: 'note_editor.tool.tab_insert', view: 'note_editor.tool.tab_view' };
  const TABLE_OPS = [['row_above', 'note_editor.tool.t_row_above'], ['row_below', 'note_editor.tool.t_row_below'], ['col_left', 'note_editor.tool.t_col_left'],
    ['col_right', 'note_editor.tool.t_col_right'], ['del_row', 'note_editor.tool.t_del_row'], ['del_col', 'note_editor.tool.t_del_col'],
    ['del_table', 'note_editor.tool.t_del_table']];

  // Colours written as "#" and six hex digits, newest first, at most 10.
  const normalizeColor = (c) => {
    const s = String(c || '').trim().toLowerCase();
    if (/^#[0-9a-f]{6}$/.test(s)) return s;
    if (/^#[0-9a-f]{3}$/.test(s)) return `#${s[1]}${s[1]}${s[2]}${s[2]}${s[3]}${s[3]}`;
    const m = /^rgba?\((\d+),\s*(\d+),\s*(\d+)/.exec(s);
    return m ? `#${[m[1], m[2], m[3]].map((v) => Math.min(255, Number(v)).toString(16).padStart(2, '0')).join('')}` : '';
  };
  const pushRecentColor = (list, color) => {
    const c = normalizeColor(color);
    if (!c) return (list || []).slice(0, 10);
    return [c, ...(list || []).map(normalizeColor).filter((x) => x && x !== c)].slice(0, 10);
  };

  // Headings of the outline: non-empty h1–h6 outside tables.
  const outlineOf = (root) => [...root.querySelectorAll('h1, h2, h3, h4, h5, h6')]
    .filter((h) => !h.closest('td, th') && h.textContent.trim())
    .map((h) => ({ el: h, level: Number(h.tagName[1]), text: h.textContent.trim() }));

  // The link a popover applies: web and mail addresses only, a bare host gets https.
  const linkTarget = (raw) => {
    const s = String(raw || '').trim();
    if (!s) return '';
    if (E.linkAllowed(s)) return s;
    if (/^[a-z][a-z0-9+.-]*:/i.test(s)) return '';
    return `https://${s}`;
  };

  const make = (app) => {
    const $ = (id) => document.getElementById(id);
    const content = $('ne-content');
    const sections = () => [$('ne-images'), $('ne-files'), $('ne-audio')];
    const history = window.NoteHistory.make();
    const tableTools = window.NoteTableTools ? window.NoteTableTools.make(app) : null;
    const imageTools = window.NoteImageTools ? window.NoteImageTools.make(app) : null;
    let snapTimer = 0;
    let painter = null;
    let popover = null;
    let savedRange = null;

    // ---- snapshots ----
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

    // ---- editing commands ----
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
    const insertTodo = () => exec('insertHTML', '<div class="ne-todo-row" data-checked="false"><span class="text">\u200b</span></div>');
    const insertTable = (rows, cols) => {
      const row = `<tr>${'<td><br></td>'.repeat(cols)}</tr>`;
      exec('insertHTML', `<table class="ne-table-sized"><tbody>${row.repeat(rows)}</tbody></table><p><br></p>`);
    };
    const applyColor = (c) => {
      const color = normalizeColor(c);
      if (savedRange) { const sel = window.getSelection(); sel.removeAllRanges(); sel.addRange(savedRange); }
      if (color) {
        exec('foreColor', color);
        window.PageKit.storage.set(RECENT_COLORS_KEY, JSON.stringify(pushRecentColor(recentColors(), color)));
      } else exec('removeFormat');
      closePopover();
    };
    const recentColors = () => {
      try { return JSON.parse(window.PageKit.storage.get(RECENT_COLORS_KEY) || '[]').map(normalizeColor).filter(Boolean); } catch (_) { return []; }
    };

    // ---- the table in which the caret stands ----
    const cellAtCaret = () => {
      const sel = window.getSelection();
      const node = sel && sel.rangeCount ? sel.getRangeAt(0).startContainer : null;
      const el = node && (node.nodeType === 3 ? node.parentNode : node);
      const cell = el && el.closest ? el.closest('td, th') : null;
      return cell && content.contains(cell) ? cell : null;
    };
    const tableOp = (op, cell = cellAtCaret()) => {
      if (!cell) return false;
      // Rows and columns through the grid, so merged cells stay aligned.
      if (window.NoteTable && window.NoteTable.STRUCTURE.includes(op)) {
        if (!window.NoteTable.structure(op, cell)) return false;
        app.markDirty();
        return true;
      }
      const tr = cell.parentNode;
      const table = cell.closest('table');
      const col = [...tr.children].indexOf(cell);
      const blankRow = () => {
        const r = document.createElement('tr');
        for (let i = 0; i < tr.children.length; i++) r.appendChild(document.createElement('td')).appendChild(document.createElement('br'));
        return r;
      };
      if (op === 'row_above') tr.before(blankRow());
      else if (op === 'row_below') tr.after(blankRow());
      else if (op === 'col_left' || op === 'col_right') {
        for (const r of table.querySelectorAll('tr')) {
          const ref = r.children[col];
          if (!ref) continue;
          const td = document.createElement(ref.tagName.toLowerCase());
          td.appendChild(document.createElement('br'));
          if (op === 'col_left') ref.before(td); else ref.after(td);
        }
      } else if (op === 'del_row') {
        if (table.querySelectorAll('tr').length <= 1) table.remove(); else tr.remove();
      } else if (op === 'del_col') {
        if (tr.children.length <= 1) table.remove();
        else for (const r of table.querySelectorAll('tr')) if (r.children[col]) r.children[col].remove();
      } else if (op === 'del_table') table.remove();
      else if (op.startsWith('preset:')) {
        for (const [cls] of TABLE_PRESETS) if (cls) table.classList.remove(cls);
        const cls = op.slice(7);
        if (cls) table.classList.add(cls);
        table.classList.toggle('ne-table-header-row', !!cls);
        table.classList.toggle('ne-table-zebra', /slate|blue$|green$|amber|cyan|graphite/.test(cls));
        table.classList.toggle('ne-table-first-col', /accent/.test(cls));
      } else return false;
      app.markDirty();
      return true;
    };

    // ---- the outline ----
    const refreshOutline = () => {
      const list = $('ne-outline');
      const heads = outlineOf(content);
      $('ne-outline-card').hidden = heads.length === 0;
      list.textContent = '';
      for (const h of heads) {
        const li = document.createElement('li');
        li.className = `ne-outline-h${h.level}`;
        li.textContent = h.text;
        li.addEventListener('click', () => {
          if (h.el.scrollIntoView) h.el.scrollIntoView({ behavior: 'smooth', block: 'center' });
          h.el.classList.add('ne-flash');
          window.setTimeout(() => h.el.classList.remove('ne-flash'), FLASH_MS);
        });
        list.appendChild(li);
      }
    };

    // ---- popovers: link, colour, table grid ----
    const closePopover = () => { if (popover) popover.remove(); popover = null; };
    const place = (box, x, y) => {
      document.body.appendChild(box);
      box.style.left = `${Math.max(8, Math.min(x, window.innerWidth - (box.offsetWidth || 200) - 8))}px`;
      box.style.top = `${Math.max(8, Math.min(y, window.innerHeight - (box.offsetHeight || 120) - 8))}px`;
    };
    const keepRange = () => {
      const sel = window.getSelection();
      savedRange = sel && sel.rangeCount ? sel.getRangeAt(0).cloneRange() : null;
    };
    const linkPopover = (anchor, at) => {
      closePopover();
      if (!anchor) keepRange();
      popover = document.createElement('div');
      popover.className = 'ne-pop';
      popover.id = 'ne-link-pop';
      const input = document.createElement('input');
      input.id = 'ne-link-input';
      input.placeholder = t('note_editor.tool.link_placeholder');
      input.value = anchor ? anchor.getAttribute('href') || '' : '';
      const apply = () => {
        const href = linkTarget(input.value);
        if (anchor) {
          if (href) anchor.setAttribute('href', href); else unlink(anchor);
          app.markDirty();
        } else if (savedRange) {
          const sel = window.getSelection();
          sel.removeAllRanges();
          sel.addRange(savedRange);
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
      popover.append(input, ok);
      place(popover, at ? at.x : 120, at ? at.y : 90);
      input.focus();
      return popover;
    };
    const unlink = (a) => {
      const parent = a.parentNode;
      while (a.firstChild) parent.insertBefore(a.firstChild, a);
      a.remove();
      app.markDirty();
    };
    const linkMenu = (a, x, y) => {
      closePopover();
      popover = document.createElement('div');
      popover.className = 'ne-menu';
      popover.id = 'ne-link-menu';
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
        popover.appendChild(b);
      }
      place(popover, x, y);
    };
    const colorPopover = (button) => {
      closePopover();
      keepRange();
      popover = document.createElement('div');
      popover.className = 'ne-pop ne-colors';
      popover.id = 'ne-color-pop';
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
      popover.appendChild(swatch(''));
      for (const c of [...THEME_COLORS, ...STANDARD_COLORS, ...recentColors()]) popover.appendChild(swatch(c));
      const custom = document.createElement('input');
      custom.type = 'color';
      custom.addEventListener('change', () => applyColor(custom.value));
      popover.appendChild(custom);
      const r = button.getBoundingClientRect();
      place(popover, r.left, r.bottom + 4);
    };
    const tablePopover = (button) => {
      closePopover();
      keepRange();
      popover = document.createElement('div');
      popover.className = 'ne-pop ne-grid';
      popover.id = 'ne-table-pop';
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
            for (const x of popover.querySelectorAll('.ne-grid-cell')) x.classList.toggle('on', Number(x.dataset.rows) <= r && Number(x.dataset.cols) <= c);
          });
          cell.addEventListener('click', () => {
            closePopover();
            if (savedRange) { const sel = window.getSelection(); sel.removeAllRanges(); sel.addRange(savedRange); }
            insertTable(r, c);
          });
          popover.appendChild(cell);
        }
      }
      popover.appendChild(label);
      const b = button.getBoundingClientRect();
      place(popover, b.left, b.bottom + 4);
    };

    // ---- the format painter ----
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
      if (painter) { disarm(); return; }
      painter = readFormat();
      if (!painter) return;
      document.body.classList.add('ne-painting');
      $('ne-tool-painter') && $('ne-tool-painter').classList.add('active');
    };
    const disarm = () => {
      painter = null;
      document.body.classList.remove('ne-painting');
      $('ne-tool-painter') && $('ne-tool-painter').classList.remove('active');
    };

    // ---- the ribbon and the bubble ----
    const ACTIONS = {
      bold: () => exec('bold'), italic: () => exec('italic'), underline: () => exec('underline'), strike: () => exec('strikeThrough'),
      sup: () => exec('superscript'), sub: () => exec('subscript'), code: () => wrapSelection('<code>', '</code>'),
      highlight: () => wrapSelection('<span class="ne-hl">', '</span>'), clear: () => exec('removeFormat'), painter: armPainter,
      link: () => linkPopover(null), ol: () => exec('insertOrderedList'), ul: () => exec('insertUnorderedList'), todo: insertTodo,
      indent: () => exec('indent'), outdent: () => exec('outdent'), left: () => exec('justifyLeft'), center: () => exec('justifyCenter'),
      right: () => exec('justifyRight'), justify: () => exec('justifyFull'), hr: () => exec('insertHorizontalRule'), undo, redo,
      outline: () => { $('ne-side').classList.toggle('ne-side-hidden'); },
    };
    const TABS = {
      home: ['undo', 'redo', 'painter', 'clear', '|', 'font', 'size', 'heading', '|', 'bold', 'italic', 'underline', 'strike', 'sup', 'sub', 'code',
        'highlight', 'color', '|', 'ol', 'ul', 'todo', 'indent', 'outdent', '|', 'left', 'center', 'right', 'justify', 'spacing',
        'space_before', 'space_after'],
      insert: ['table', 'hr', 'todo', 'link'],
      view: ['outline'],
    };
    const ICONS = { bold: 'B', italic: 'I', underline: 'U', strike: 'S', sup: 'x²', sub: 'x₂', code: '</>', highlight: '▮', color: 'A', clear: '⌫',
      painter: '🖌', link: '🔗', ol: '1.', ul: '•', todo: '☑', indent: '⇥', outdent: '⇤', left: '⯇', center: '≡', right: '⯈', justify: '☰',
      hr: '—', undo: '↶', redo: '↷', table: '▦', outline: '☷' };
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
        if (savedRange) { const sel = window.getSelection(); sel.removeAllRanges(); sel.addRange(savedRange); }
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
        else if (ACTIONS[name]) ACTIONS[name](e);
      });
      return b;
    };
    let shownTab = 'home';
    const showTab = (tab) => {
      shownTab = tab;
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
    };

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
      if (tableTools) tableTools.bind();
      if (imageTools) imageTools.bind();
      content.addEventListener('keydown', (e) => {
        const k = e.key.toLowerCase();
        if ((e.ctrlKey || e.metaKey) && k === 'z' && !e.shiftKey) { e.preventDefault(); undo(); } else if ((e.ctrlKey || e.metaKey) && (k === 'y' || (k === 'z' && e.shiftKey))) {
          e.preventDefault();
          redo();
        } else if (e.key === 'Escape' && painter) disarm();
      });
      content.addEventListener('keyup', () => { caretCare(); tableBar(); });
      content.addEventListener('mouseup', () => {
        if (painter) {
          const f = painter;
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
      document.addEventListener('keydown', (e) => { if (e.key === 'Escape') { closePopover(); if (painter) disarm(); } });
      document.addEventListener('mousedown', (e) => {
        if (popover && !popover.contains(e.target)) closePopover();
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
      tables: tableTools, images: imageTools, blocksInSelection,
      get painter() { return painter; } };
  };

  window.NoteTools = { make, normalizeColor, pushRecentColor, outlineOf, linkTarget };
})();
