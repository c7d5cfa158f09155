/* The note editor's table tools beyond inserting: selecting cells (drag,
 * Shift+click, a row, a column, the table), merge and split, borders, fill,
 * cell alignment, auto-fit, equal sizes, copying rows, and resizing columns
 * and rows by dragging a cell's edge. */
(() => {
  'use strict';

  const t = (key, vars) => window.I18n.t(key, vars);
  const BORDER_COLORS_KEY = 'note_editor_recent_table_border_colors';
  const FILLS_KEY = 'note_editor_recent_table_fills';
  const BORDER_COLORS = ['#000000', '#1f2937', '#6b7280', '#d1d5db', '#ef4444', '#f97316', '#eab308', '#16a34a', '#0ea5e9', '#2563eb', '#9333ea', '#ffffff'];
  const FILLS = ['#fef3c7', '#fde68a', '#fee2e2', '#fecaca', '#dcfce7', '#bbf7d0', '#dbeafe', '#bfdbfe', '#ede9fe', '#f3f4f6', '#e5e7eb', '#d1d5db'];
  const WIDTHS = [['thin', 'note_editor.table.b_thin'], ['medium', 'note_editor.table.b_medium'], ['thick', 'note_editor.table.b_thick']];
  const SIDES = [['all', 'note_editor.table.b_all'], ['outer', 'note_editor.table.b_outer'], ['inner', 'note_editor.table.b_inner'],
    ['top', 'note_editor.table.b_top'], ['bottom', 'note_editor.table.b_bottom'], ['left', 'note_editor.table.b_left'],
    ['right', 'note_editor.table.b_right'], ['none', 'note_editor.table.b_none']];
  const BUTTONS = [['select_row', 'note_editor.table.select_row'], ['select_col', 'note_editor.table.select_col'],
    ['select_table', 'note_editor.table.select_table'], ['merge', 'note_editor.table.merge'], ['split', 'note_editor.table.split']];
  const ALIGNS = [['left', 'note_editor.table.align_left'], ['center', 'note_editor.table.align_center'], ['right', 'note_editor.table.align_right'],
    ['top', 'note_editor.table.align_top'], ['middle', 'note_editor.table.align_middle'], ['bottom', 'note_editor.table.align_bottom']];
  const SIZES = [['autofit', 'note_editor.table.autofit'], ['equal_cols', 'note_editor.table.equal_cols'], ['equal_rows', 'note_editor.table.equal_rows']];
  const ROWS = [['copy_rows', 'note_editor.table.copy_rows'], ['cut_rows', 'note_editor.table.cut_rows'], ['paste_rows', 'note_editor.table.paste_rows']];

  const make = (app) => {
    const T = window.NoteTable;
    const content = document.getElementById('ne-content');
    let anchor = null;
    let lastCell = null;
    let dragging = false;
    let hover = null;
    let resize = null;
    let pop = null;
    let rowsClip = '';
    const border = { width: 'thin', color: '#1f2937' };

    const cellOf = (node) => {
      const el = node && (node.nodeType === 3 ? node.parentNode : node);
      const cell = el && el.closest ? el.closest('td, th') : null;
      return cell && content.contains(cell) ? cell : null;
    };
    const caretCell = () => {
      const sel = window.getSelection();
      const cell = sel && sel.rangeCount ? cellOf(sel.getRangeAt(0).startContainer) : null;
      if (cell) lastCell = cell;
      return cell || (lastCell && lastCell.isConnected ? lastCell : null);
    };
    const selected = () => [...content.querySelectorAll('td.ne-selected, th.ne-selected')];
    const targets = () => {
      const s = selected();
      if (s.length) return s;
      const c = caretCell();
      return c ? [c] : [];
    };
    const clearSelection = () => {
      for (const c of selected()) {
        c.classList.remove('ne-selected');
        if (c.getAttribute('class') === '') c.removeAttribute('class');
      }
    };
    const mark = (cells) => {
      clearSelection();
      for (const c of cells) c.classList.add('ne-selected');
      return cells.length > 0;
    };
    const caretInto = (cell) => {
      const sel = window.getSelection();
      if (!sel || !cell) return;
      const range = document.createRange();
      range.selectNodeContents(cell);
      range.collapse(true);
      sel.removeAllRanges();
      sel.addRange(range);
      lastCell = cell;
    };

    const recent = (key) => {
      try { return JSON.parse(window.PageKit.storage.get(key) || '[]').map(window.NoteTools.normalizeColor).filter(Boolean); } catch (_) { return []; }
    };
    const remember = (key, color) => window.PageKit.storage.set(key, JSON.stringify(window.NoteTools.pushRecentColor(recent(key), color)));

    // ---- copying rows ----
    const tsvOf = (rows) => rows.map((tr) => [...tr.children].map((c) => c.textContent.replace(/\s+/g, ' ').trim()).join('\t')).join('\n');
    const copyRows = (cells, cut) => {
      const span = T.rowsOfCells(cells);
      if (!span) return false;
      const rows = T.copyRows(span.table, span.r0, span.r1);
      rowsClip = rows.map((tr) => tr.outerHTML).join('');
      const clip = navigator.clipboard;
      if (clip && clip.writeText) clip.writeText(tsvOf(rows)).catch(() => {});
      app.toast(t(cut ? 'note_editor.table.rows_cut' : 'note_editor.table.rows_copied', { n: rows.length }));
      if (!cut) return 'kept';
      return T.deleteRows(span.table, span.r0, span.r1);
    };
    const pasteRows = (cell) => {
      if (!rowsClip) { app.toastError(t('note_editor.table.nothing_to_paste')); return 'kept'; }
      const box = document.createElement('template');
      box.innerHTML = `<table><tbody>${rowsClip}</tbody></table>`;
      return T.pasteRows(cell, [...box.content.querySelectorAll('tr')]) > 0;
    };

    // One operation on the selected cells (or the caret's); true when the body changed.
    const run = (op, value) => {
      if (app.readonly) return false;
      const cells = targets();
      const cell = cells[0];
      if (!cell) return false;
      const table = cell.closest('table');
      let result = false;
      if (op === 'select_row' || op === 'select_col' || op === 'select_table') {
        mark(T.selectLine(caretCell() || cell, op.slice(7)));
        return false;
      }
      if (op === 'merge') {
        const keep = T.merge(table, cells);
        if (keep) { clearSelection(); caretInto(keep); }
        result = !!keep;
      } else if (op === 'split') result = cells.map((c) => T.split(c)).some(Boolean);
      else if (op === 'border') result = T.setBorders(cells, Object.assign({}, border, { sides: value }));
      else if (op === 'fill') result = T.setFill(cells, value);
      else if (op === 'align') result = T.setAlign(cells, value);
      else if (op === 'autofit') result = T.autoFit(table);
      else if (op === 'equal_cols') result = !!T.equalCols(table);
      else if (op === 'equal_rows') result = !!T.equalRows(table);
      else if (op === 'copy_rows' || op === 'cut_rows') result = copyRows(cells, op === 'cut_rows');
      else if (op === 'paste_rows') result = pasteRows(cell);
      if (result === true) app.markDirty();
      return result === true;
    };

    // ---- popovers: borders and fill ----
    const closePop = () => { if (pop) pop.remove(); pop = null; };
    const place = (box, button) => {
      document.body.appendChild(box);
      const r = button.getBoundingClientRect();
      box.style.left = `${Math.max(8, Math.min(r.left, window.innerWidth - (box.offsetWidth || 260) - 8))}px`;
      box.style.top = `${Math.max(8, Math.min(r.bottom + 4, window.innerHeight - (box.offsetHeight || 180) - 8))}px`;
    };
    const button = (cls, label, onClick) => {
      const b = document.createElement('button');
      b.type = 'button';
      b.className = cls;
      b.textContent = label;
      b.addEventListener('mousedown', (e) => e.preventDefault());
      b.addEventListener('click', onClick);
      return b;
    };
    const swatch = (color, label, onPick) => {
      const b = button('ne-swatch', '', () => onPick(color));
      b.dataset.color = color;
      b.style.background = color || 'transparent';
      b.title = label || color;
      b.setAttribute('aria-label', b.title);
      return b;
    };
    const row = (cls) => {
      const d = document.createElement('div');
      d.className = cls;
      return d;
    };
    const borderPop = (from) => {
      closePop();
      pop = row('ne-pop ne-tb-pop');
      pop.id = 'ne-table-border-pop';
      const widths = row('ne-tb-row');
      for (const [w, key] of WIDTHS) {
        const b = button(w === border.width ? 'ne-tool active' : 'ne-tool', t(key), () => {
          border.width = w;
          for (const x of widths.children) x.classList.toggle('active', x === b);
        });
        b.dataset.width = w;
        widths.appendChild(b);
      }
      const colors = row('ne-tb-colors');
      const pick = (c) => {
        border.color = window.NoteTools.normalizeColor(c) || border.color;
        for (const x of colors.querySelectorAll('.ne-swatch')) x.classList.toggle('active', x.dataset.color === border.color);
      };
      for (const c of [...BORDER_COLORS, ...recent(BORDER_COLORS_KEY)]) colors.appendChild(swatch(c, '', pick));
      const custom = document.createElement('input');
      custom.type = 'color';
      custom.title = t('note_editor.table.b_color');
      custom.addEventListener('change', () => pick(custom.value));
      colors.appendChild(custom);
      const sides = row('ne-tb-sides');
      for (const [s, key] of SIDES) {
        const b = button('ne-tool', t(key), () => {
          if (s !== 'none') remember(BORDER_COLORS_KEY, border.color);
          run('border', s);
          closePop();
        });
        b.dataset.side = s;
        sides.appendChild(b);
      }
      pop.append(widths, colors, sides);
      place(pop, from);
      pick(border.color);
    };
    const fillPop = (from) => {
      closePop();
      pop = row('ne-pop ne-tb-pop');
      pop.id = 'ne-table-fill-pop';
      const colors = row('ne-tb-colors');
      const apply = (c) => {
        const color = c ? window.NoteTools.normalizeColor(c) : '';
        if (color) remember(FILLS_KEY, color);
        run('fill', color);
        closePop();
      };
      colors.appendChild(swatch('', t('note_editor.table.fill_none'), apply));
      for (const c of [...FILLS, ...recent(FILLS_KEY)]) colors.appendChild(swatch(c, '', apply));
      const custom = document.createElement('input');
      custom.type = 'color';
      custom.title = t('note_editor.table.fill');
      custom.addEventListener('change', () => apply(custom.value));
      colors.appendChild(custom);
      pop.appendChild(colors);
      place(pop, from);
    };

    // ---- the table bar's own controls ----
    const chooser = (id, titleKey, options, onPick) => {
      const s = document.createElement('select');
      s.className = 'ne-tool-select';
      s.id = `ne-table-${id}`;
      s.title = t(titleKey);
      s.setAttribute('aria-label', s.title);
      for (const [value, key] of [['', titleKey], ...options]) {
        const o = document.createElement('option');
        o.value = value;
        o.textContent = t(key);
        s.appendChild(o);
      }
      s.addEventListener('change', () => {
        const v = s.value;
        s.selectedIndex = 0;
        if (v) onPick(v);
      });
      return s;
    };
    const extendBar = (bar) => {
      for (const [op, key] of BUTTONS) {
        const b = button('ne-tool', t(key), () => run(op));
        b.dataset.op = op;
        bar.appendChild(b);
      }
      const borders = button('ne-tool', t('note_editor.table.borders'), () => borderPop(borders));
      borders.id = 'ne-table-borders';
      const fill = button('ne-tool', t('note_editor.table.fill'), () => fillPop(fill));
      fill.id = 'ne-table-fill';
      bar.append(borders, fill,
        chooser('align', 'note_editor.table.align', ALIGNS, (v) => run('align', v)),
        chooser('size', 'note_editor.table.size', SIZES, (v) => run(v)),
        chooser('rows', 'note_editor.table.rows', ROWS, (v) => run(v)));
    };

    // ---- the pointer: resizing edges and selecting cells ----
    const setHover = (next) => {
      hover = next;
      document.body.classList.toggle('ne-col-resize', !!next && next.kind === 'col');
      document.body.classList.toggle('ne-row-resize', !!next && next.kind === 'row');
    };
    const onMove = (e) => {
      if (resize) {
        if (resize.kind === 'col') T.setColWidth(resize.table, resize.index, resize.base + (e.clientX - resize.from));
        else T.setRowHeight(resize.tr, resize.base + (e.clientY - resize.from));
        return;
      }
      if (dragging && anchor && (e.buttons & 1)) {
        const cell = cellOf(e.target);
        if (cell && cell !== anchor && cell.closest('table') === anchor.closest('table')) {
          // Cells are selected now, not text: the text selection stops following the pointer.
          document.body.classList.add('ne-cell-selecting');
          mark(T.selectRect(anchor, cell));
          caretInto(anchor);
        }
        return;
      }
      if (app.readonly) { setHover(null); return; }
      const cell = cellOf(e.target);
      const edge = cell ? T.edgeAt(cell.getBoundingClientRect(), e.clientX, e.clientY) : null;
      const line = edge ? T.lineOfEdge(cell, edge) : null;
      setHover(line && line.index >= 0 ? Object.assign({ table: cell.closest('table') }, line) : null);
    };
    const onDown = (e) => {
      if (e.button !== 0 || app.readonly) return;
      if (hover && content.contains(hover.table)) {
        e.preventDefault();
        const { table, kind, index } = hover;
        if (kind === 'col') resize = { kind, table, index, from: e.clientX, base: T.freeze(table)[index] };
        else {
          const tr = T.rowsOf(table)[index];
          resize = { kind, table, index, tr, from: e.clientY, base: tr.getBoundingClientRect().height || T.MIN_ROW };
        }
        return;
      }
      const cell = cellOf(e.target);
      if (cell && e.shiftKey) {
        const from = anchor && anchor.isConnected ? anchor : caretCell();
        if (from && from !== cell && from.closest('table') === cell.closest('table')) {
          e.preventDefault();
          mark(T.selectRect(from, cell));
          return;
        }
      }
      clearSelection();
      anchor = cell;
      dragging = !!cell;
    };
    const onUp = () => {
      if (resize) { resize = null; app.markDirty(); }
      dragging = false;
      document.body.classList.remove('ne-cell-selecting');
    };

    const bind = () => {
      content.addEventListener('mousedown', onDown);
      document.addEventListener('mousemove', onMove);
      document.addEventListener('mouseup', onUp);
      content.addEventListener('keydown', (e) => {
        if (!/^(Shift|Control|Meta|Alt)$/.test(e.key) && selected().length) clearSelection();
      });
      content.addEventListener('keyup', () => caretCell());
      document.addEventListener('keydown', (e) => { if (e.key === 'Escape') closePop(); });
      document.addEventListener('mousedown', (e) => { if (pop && !pop.contains(e.target)) closePop(); });
    };

    return { bind, run, extendBar, selected, clearSelection, get clip() { return rowsClip; } };
  };

  window.NoteTableTools = { make };
})();
