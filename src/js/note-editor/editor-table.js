/* NoteTable: the note editor's table operations on the DOM, aware of merged
 * cells: a table is read as a grid whose every slot names the cell covering
 * it, so inserting, deleting, merging and splitting keep rows and columns
 * aligned. Also borders, fills, cell alignment, sizes and row copies. */
(() => {
  'use strict';

  const MIN_COL = 44;
  const MIN_ROW = 26;
  const EDGE = 6;
  const BORDER_PX = { thin: 1, medium: 2, thick: 3 };
  const SIDES = ['top', 'right', 'bottom', 'left'];

  const isCell = (el) => !!el && (el.tagName === 'TD' || el.tagName === 'TH');
  const rowsOf = (table) => [...table.querySelectorAll('tr')].filter((tr) => tr.closest('table') === table);
  const cellsOf = (tr) => [...tr.children].filter(isCell);
  const spanOf = (cell, name) => {
    const n = parseInt(cell.getAttribute(name), 10);
    return n >= 1 ? n : 1;
  };
  const setSpan = (cell, name, n) => { if (n > 1) cell.setAttribute(name, String(n)); else cell.removeAttribute(name); };

  // The grid: map[r][c] is the cell covering that slot (null for a hole of a ragged row).
  const grid = (table) => {
    const rows = rowsOf(table);
    const map = rows.map(() => []);
    const pos = new Map();
    rows.forEach((tr, r) => {
      let c = 0;
      for (const cell of cellsOf(tr)) {
        while (map[r][c]) c++;
        const rs = Math.min(spanOf(cell, 'rowspan'), rows.length - r);
        const cs = spanOf(cell, 'colspan');
        pos.set(cell, { r, c, rs, cs });
        for (let i = 0; i < rs; i++) for (let j = 0; j < cs; j++) map[r + i][c + j] = cell;
        c += cs;
      }
    });
    const cols = map.reduce((n, row) => Math.max(n, row.length), 0);
    for (const row of map) for (let c = 0; c < cols; c++) if (!row[c]) row[c] = null;
    return { table, rows, map, pos, cols };
  };

  const newCell = (doc, tag) => {
    const cell = doc.createElement(tag === 'TH' || tag === 'th' ? 'th' : 'td');
    cell.appendChild(doc.createElement('br'));
    return cell;
  };
  // Puts a cell into row r so that it lands at grid column c.
  const insertAt = (g, r, c, cell) => {
    const tr = g.rows[r];
    const next = cellsOf(tr).find((x) => x !== cell && g.pos.has(x) && g.pos.get(x).c > c);
    tr.insertBefore(cell, next || null);
    g.pos.set(cell, { r, c, rs: 1, cs: 1 });
  };
  const tagNear = (g, r) => {
    const own = cellsOf(g.rows[r])[0];
    return own ? own.tagName : 'TD';
  };
  // Ragged rows get empty cells up to the given width.
  const fillHoles = (g, width = g.cols) => {
    let added = false;
    for (let r = 0; r < g.rows.length; r++) {
      for (let c = 0; c < width; c++) {
        if (g.map[r][c]) continue;
        const cell = newCell(g.table.ownerDocument, tagNear(g, r));
        insertAt(g, r, c, cell);
        g.map[r][c] = cell;
        added = true;
      }
    }
    return added ? grid(g.table) : g;
  };
  const prepared = (table) => fillHoles(grid(table));

  // ---- the column elements ----
  const colgroupOf = (table) => [...table.children].find((x) => x.tagName === 'COLGROUP') || null;
  // Exactly one col per grid column (spans written out), or null without a colgroup.
  const colsOf = (table, count) => {
    const cg = colgroupOf(table);
    if (!cg) return null;
    for (const col of [...cg.children]) {
      const n = spanOf(col, 'span');
      col.removeAttribute('span');
      for (let i = 1; i < n; i++) col.after(col.cloneNode(false));
    }
    const cols = [...cg.children].filter((x) => x.tagName === 'COL');
    // A column added at the end is as wide as the last one, so a sized table does not squeeze it to nothing.
    while (cols.length < count) {
      const col = table.ownerDocument.createElement('col');
      if (cols.length && cols[cols.length - 1].style.width) col.style.width = cols[cols.length - 1].style.width;
      cols.push(cg.appendChild(col));
    }
    while (cols.length > count) cols.pop().remove();
    return cols;
  };
  const ensureColgroup = (table) => {
    if (!colgroupOf(table)) table.insertBefore(table.ownerDocument.createElement('colgroup'), table.firstChild);
  };
  const pxOf = (v) => (/^\s*[\d.]+px\s*$/.test(v || '') ? parseFloat(v) : NaN);
  // A table whose columns all carry pixel widths gets their sum as its width.
  const syncWidth = (table) => {
    const cols = colsOf(table, grid(table).cols);
    if (!cols || !cols.length) return;
    const px = cols.map((c) => pxOf(c.style.width));
    if (px.every((w) => w > 0)) table.style.width = `${Math.round(px.reduce((a, b) => a + b, 0))}px`;
  };

  // ---- structure ----
  // Empty rows go (the cells spanning them shrink); so do columns no cell starts in.
  const normalize = (table) => {
    for (let guard = 0; guard < 1000; guard++) {
      const g = grid(table);
      if (!g.rows.length) { table.remove(); return; }
      const empty = g.rows.findIndex((tr) => cellsOf(tr).length === 0);
      if (empty >= 0) {
        const shrunk = new Set();
        for (const cell of g.map[empty]) {
          if (cell && !shrunk.has(cell)) { shrunk.add(cell); setSpan(cell, 'rowspan', g.pos.get(cell).rs - 1); }
        }
        g.rows[empty].remove();
        continue;
      }
      let redundant = -1;
      for (let c = g.cols - 1; c > 0 && redundant < 0; c--) {
        if (g.map.every((row) => row[c] && row[c] === row[c - 1])) redundant = c;
      }
      if (redundant < 0) {
        for (const [cell, p] of g.pos) { setSpan(cell, 'rowspan', p.rs); setSpan(cell, 'colspan', p.cs); }
        return;
      }
      const shrunk = new Set();
      for (const row of g.map) {
        const cell = row[redundant];
        if (!shrunk.has(cell)) { shrunk.add(cell); setSpan(cell, 'colspan', g.pos.get(cell).cs - 1); }
      }
      const cols = colsOf(table, g.cols);
      if (cols) {
        const a = pxOf(cols[redundant - 1].style.width);
        const b = pxOf(cols[redundant].style.width);
        if (a > 0 && b > 0) cols[redundant - 1].style.width = `${a + b}px`;
        cols[redundant].remove();
      }
    }
  };

  // The rectangle spanned by some cells, grown until no cell sticks out of it.
  const rectOf = (g, cells) => {
    const ps = cells.map((c) => g.pos.get(c)).filter(Boolean);
    if (!ps.length) return null;
    const R = { r0: Math.min(...ps.map((p) => p.r)), c0: Math.min(...ps.map((p) => p.c)),
      r1: Math.max(...ps.map((p) => p.r + p.rs - 1)), c1: Math.max(...ps.map((p) => p.c + p.cs - 1)) };
    for (let changed = true; changed;) {
      changed = false;
      for (let r = R.r0; r <= R.r1; r++) {
        for (let c = R.c0; c <= R.c1; c++) {
          const p = g.map[r][c] && g.pos.get(g.map[r][c]);
          if (!p) continue;
          const grow = { r0: Math.min(R.r0, p.r), c0: Math.min(R.c0, p.c), r1: Math.max(R.r1, p.r + p.rs - 1), c1: Math.max(R.c1, p.c + p.cs - 1) };
          if (grow.r0 !== R.r0 || grow.c0 !== R.c0 || grow.r1 !== R.r1 || grow.c1 !== R.c1) { Object.assign(R, grow); changed = true; }
        }
      }
    }
    return R;
  };
  const cellsIn = (g, R) => {
    const out = [];
    for (let r = R.r0; r <= R.r1; r++) for (let c = R.c0; c <= R.c1; c++) { const x = g.map[r][c]; if (x && !out.includes(x)) out.push(x); }
    return out;
  };
  const hasContent = (cell) => !!cell.textContent.trim() || !!cell.querySelector('img, figure, table, hr');

  // Merging keeps the top-left cell; the others' contents follow its own, one line each.
  const merge = (table, cells) => {
    const g = prepared(table);
    const R = rectOf(g, cells);
    if (!R || (R.r0 === R.r1 && R.c0 === R.c1)) return null;
    const keep = g.map[R.r0][R.c0];
    const doc = table.ownerDocument;
    for (const cell of cellsIn(g, R)) {
      if (cell === keep) continue;
      if (hasContent(cell)) {
        if (!hasContent(keep)) keep.textContent = '';
        else keep.appendChild(doc.createElement('br'));
        while (cell.firstChild) keep.appendChild(cell.firstChild);
      }
      cell.remove();
    }
    setSpan(keep, 'rowspan', R.r1 - R.r0 + 1);
    setSpan(keep, 'colspan', R.c1 - R.c0 + 1);
    normalize(table);
    return keep;
  };

  const split = (cell) => {
    const table = cell.closest('table');
    const g = prepared(table);
    const p = g.pos.get(cell);
    if (!p || (p.rs === 1 && p.cs === 1)) return false;
    cell.removeAttribute('rowspan');
    cell.removeAttribute('colspan');
    g.pos.set(cell, { r: p.r, c: p.c, rs: 1, cs: 1 });
    for (let r = p.r; r < p.r + p.rs; r++) {
      for (let c = p.c; c < p.c + p.cs; c++) if (r !== p.r || c !== p.c) insertAt(g, r, c, newCell(table.ownerDocument, cell.tagName));
    }
    return true;
  };

  // A new row at a boundary: cells spanning across it grow, every other column gets a cell.
  const insertRow = (cell, after) => {
    const table = cell.closest('table');
    const g = prepared(table);
    const p = g.pos.get(cell);
    const at = after ? p.r + p.rs : p.r;
    const tr = table.ownerDocument.createElement('tr');
    const grown = new Set();
    for (let c = 0; c < g.cols; c++) {
      const x = at < g.rows.length ? g.map[at][c] : null;
      if (x && at > 0 && g.map[at - 1][c] === x) {
        if (!grown.has(x)) { grown.add(x); setSpan(x, 'rowspan', g.pos.get(x).rs + 1); }
        c += g.pos.get(x).cs - 1;
        continue;
      }
      tr.appendChild(newCell(table.ownerDocument, 'td'));
    }
    if (at < g.rows.length) g.rows[at].before(tr); else g.rows[g.rows.length - 1].after(tr);
    return tr;
  };

  const insertCol = (cell, after) => {
    const table = cell.closest('table');
    const g = prepared(table);
    const p = g.pos.get(cell);
    const at = after ? p.c + p.cs : p.c;
    const grown = new Set();
    for (let r = 0; r < g.rows.length; r++) {
      const x = at < g.cols ? g.map[r][at] : null;
      const left = at > 0 ? g.map[r][at - 1] : null;
      if (x && x === left) {
        if (!grown.has(x)) { grown.add(x); setSpan(x, 'colspan', g.pos.get(x).cs + 1); }
        continue;
      }
      insertAt(g, r, at - 0.5, newCell(table.ownerDocument, (x || left || cell).tagName));
    }
    const cols = colsOf(table, g.cols);
    if (cols) {
      const like = cols[Math.min(at, cols.length - 1)];
      const col = table.ownerDocument.createElement('col');
      if (like && like.style.width) col.style.width = like.style.width;
      if (at < cols.length) cols[at].before(col); else cols[cols.length - 1].after(col);
      syncWidth(table);
    }
    return true;
  };

  // Rows r0..r1 go; a cell starting there and reaching below moves down to the next row.
  const deleteRows = (table, r0, r1) => {
    const g = prepared(table);
    const seen = new Set();
    const moved = [];
    for (let r = r0; r <= r1; r++) {
      for (const cell of g.map[r]) {
        if (!cell || seen.has(cell)) continue;
        seen.add(cell);
        const p = g.pos.get(cell);
        const overlap = Math.min(p.r + p.rs - 1, r1) - Math.max(p.r, r0) + 1;
        if (overlap >= p.rs) cell.remove();
        else if (p.r >= r0) { setSpan(cell, 'rowspan', p.rs - overlap); moved.push([cell, p.c]); } else setSpan(cell, 'rowspan', p.rs - overlap);
      }
    }
    for (const [cell, c] of moved.sort((a, b) => a[1] - b[1])) { cell.remove(); insertAt(g, r1 + 1, c, cell); }
    for (let r = r0; r <= r1; r++) g.rows[r].remove();
    if (!rowsOf(table).length) { table.remove(); return true; }
    normalize(table);
    return true;
  };

  const deleteCols = (table, c0, c1) => {
    const g = prepared(table);
    const seen = new Set();
    for (const row of g.map) {
      for (let c = c0; c <= c1; c++) {
        const cell = row[c];
        if (!cell || seen.has(cell)) continue;
        seen.add(cell);
        const p = g.pos.get(cell);
        const overlap = Math.min(p.c + p.cs - 1, c1) - Math.max(p.c, c0) + 1;
        if (overlap >= p.cs) cell.remove(); else setSpan(cell, 'colspan', p.cs - overlap);
      }
    }
    const cols = colsOf(table, g.cols);
    if (cols) for (let c = c1; c >= c0; c--) cols[c].remove();
    if (c1 - c0 + 1 >= g.cols) { table.remove(); return true; }
    normalize(table);
    if (cols) syncWidth(table);
    return true;
  };

  // The row and column operations of the table bar, on the caret's cell.
  const STRUCTURE = ['row_above', 'row_below', 'col_left', 'col_right', 'del_row', 'del_col', 'del_table'];
  const structure = (op, cell) => {
    const table = cell && cell.closest('table');
    if (!table) return false;
    const p = grid(table).pos.get(cell);
    if (op === 'row_above' || op === 'row_below') return !!insertRow(cell, op === 'row_below');
    if (op === 'col_left' || op === 'col_right') return insertCol(cell, op === 'col_right');
    if (op === 'del_row') return deleteRows(table, p.r, p.r + p.rs - 1);
    if (op === 'del_col') return deleteCols(table, p.c, p.c + p.cs - 1);
    if (op === 'del_table') { table.remove(); return true; }
    return false;
  };

  // ---- selections ----
  const selectRect = (a, b) => {
    const table = a.closest('table');
    if (!table || b.closest('table') !== table) return [];
    const g = grid(table);
    return cellsIn(g, rectOf(g, [a, b]));
  };
  const selectLine = (cell, what) => {
    const table = cell.closest('table');
    const g = grid(table);
    const p = g.pos.get(cell);
    if (what === 'table') return cellsIn(g, { r0: 0, c0: 0, r1: g.rows.length - 1, c1: g.cols - 1 });
    const R = what === 'row' ? { r0: p.r, r1: p.r + p.rs - 1, c0: 0, c1: g.cols - 1 } : { r0: 0, r1: g.rows.length - 1, c0: p.c, c1: p.c + p.cs - 1 };
    return cellsIn(g, rectOf(g, cellsIn(g, R)));
  };

  // ---- borders, fill, alignment ----
  // Which sides of each cell a border choice writes, relative to the selection's rectangle.
  const borderSides = (g, R, cell, which) => {
    const p = g.pos.get(cell);
    const edge = { top: p.r === R.r0, bottom: p.r + p.rs - 1 === R.r1, left: p.c === R.c0, right: p.c + p.cs - 1 === R.c1 };
    if (which === 'all' || which === 'none') return SIDES;
    if (which === 'outer') return SIDES.filter((s) => edge[s]);
    if (which === 'inner') return SIDES.filter((s) => !edge[s]);
    return SIDES.includes(which) && edge[which] ? [which] : [];
  };
  const setBorders = (cells, { sides = 'all', width = 'thin', color = '#1f2937' } = {}) => {
    if (!cells.length) return false;
    const table = cells[0].closest('table');
    const g = grid(table);
    const R = rectOf(g, cells);
    const px = BORDER_PX[width] || BORDER_PX.thin;
    for (const cell of cellsIn(g, R)) {
      for (const side of borderSides(g, R, cell, sides)) {
        cell.style.removeProperty(`border-${side}`);
        // No border is a zero one: the page's own cell lines give way to it, the neighbours' stay.
        cell.style.setProperty(`border-${side}`, sides === 'none' ? '0px solid transparent' : `${px}px solid ${color}`);
      }
    }
    return true;
  };
  const setFill = (cells, color) => {
    for (const cell of cells) { if (color) cell.style.setProperty('background-color', color); else cell.style.removeProperty('background-color'); }
    return cells.length > 0;
  };
  const setAlign = (cells, value) => {
    const vertical = /^(top|middle|bottom)$/.test(value);
    for (const cell of cells) cell.style.setProperty(vertical ? 'vertical-align' : 'text-align', value);
    return cells.length > 0;
  };

  // ---- sizes ----
  const widthOf = (el) => (el.getBoundingClientRect ? el.getBoundingClientRect().width : 0) || 0;
  const heightOf = (el) => (el.getBoundingClientRect ? el.getBoundingClientRect().height : 0) || 0;
  // Each column's drawn width, read from a cell covering it alone.
  const measureCols = (table) => {
    const g = grid(table);
    const out = [];
    for (let c = 0; c < g.cols; c++) {
      const lone = g.map.map((row) => row[c]).find((x) => x && g.pos.get(x).cs === 1);
      out.push(lone ? widthOf(lone) : 0);
    }
    const known = out.filter((w) => w > 0);
    const fallback = known.length ? known.reduce((a, b) => a + b, 0) / known.length : (widthOf(table) / Math.max(1, g.cols)) || 120;
    return out.map((w) => Math.max(MIN_COL, Math.round(w > 0 ? w : fallback)));
  };
  const writeCols = (table, widths, unit = 'px') => {
    ensureColgroup(table);
    const cols = colsOf(table, widths.length);
    cols.forEach((col, i) => { col.style.width = unit === '%' ? `${widths[i].toFixed(2)}%` : `${Math.round(widths[i])}px`; });
    for (const row of rowsOf(table)) for (const cell of cellsOf(row)) cell.style.removeProperty('width');
    table.classList.add('ne-table-sized');
    if (unit === '%') table.style.width = '100%'; else syncWidth(table);
  };
  // Pixel widths of every column, written down once so a drag or a step can change one.
  const freeze = (table) => {
    const g = grid(table);
    const cols = colsOf(table, g.cols);
    const px = cols ? cols.map((c) => pxOf(c.style.width)) : [];
    const widths = cols && px.every((w) => w > 0) ? px : measureCols(table);
    writeCols(table, widths);
    return widths;
  };
  const clampCol = (w) => Math.max(MIN_COL, Math.round(w));
  const clampRow = (h) => Math.max(MIN_ROW, Math.round(h));
  const setColWidth = (table, c, w) => {
    const widths = freeze(table);
    if (c < 0 || c >= widths.length) return false;
    widths[c] = clampCol(w);
    writeCols(table, widths);
    return widths[c];
  };
  const setRowHeight = (tr, h) => {
    const v = clampRow(h);
    tr.style.height = `${v}px`;
    return v;
  };
  const equalCols = (table) => {
    const widths = freeze(table);
    const each = clampCol(widths.reduce((a, b) => a + b, 0) / widths.length);
    writeCols(table, widths.map(() => each));
    return each;
  };
  const equalRows = (table) => {
    const rows = rowsOf(table);
    const each = clampRow(Math.max(0, ...rows.map(heightOf)));
    for (const tr of rows) tr.style.height = `${each}px`;
    return each;
  };
  // The page's width, the columns keeping their proportions.
  const autoFit = (table) => {
    const widths = measureCols(table);
    const total = widths.reduce((a, b) => a + b, 0);
    writeCols(table, widths.map((w) => (w / total) * 100), '%');
    return true;
  };

  // Which edge of a cell a point is on, within the hit zone.
  const edgeAt = (rect, x, y, zone = EDGE) => {
    if (!rect || x < rect.left - zone || x > rect.right + zone || y < rect.top - zone || y > rect.bottom + zone) return null;
    if (Math.abs(rect.right - x) <= zone) return 'right';
    if (Math.abs(rect.bottom - y) <= zone) return 'bottom';
    if (Math.abs(x - rect.left) <= zone) return 'left';
    if (Math.abs(y - rect.top) <= zone) return 'top';
    return null;
  };
  // The column or row whose far edge that is (-1 at the table's outer left or top).
  const lineOfEdge = (cell, edge) => {
    const p = grid(cell.closest('table')).pos.get(cell);
    if (edge === 'right') return { kind: 'col', index: p.c + p.cs - 1 };
    if (edge === 'left') return { kind: 'col', index: p.c - 1 };
    if (edge === 'bottom') return { kind: 'row', index: p.r + p.rs - 1 };
    if (edge === 'top') return { kind: 'row', index: p.r - 1 };
    return null;
  };

  // ---- copying rows ----
  // Rows r0..r1 as detached copies; cells reaching outside the rows are cut to them.
  const copyRows = (table, r0, r1) => {
    const g = prepared(table);
    const doc = table.ownerDocument;
    const out = [];
    const done = new Set();
    for (let r = r0; r <= r1; r++) {
      const tr = g.rows[r].cloneNode(false);
      for (let c = 0; c < g.cols; c++) {
        const cell = g.map[r][c];
        if (!cell || done.has(cell)) continue;
        done.add(cell);
        const p = g.pos.get(cell);
        const copy = cell.cloneNode(true);
        setSpan(copy, 'rowspan', Math.min(p.r + p.rs - 1, r1) - Math.max(p.r, r0) + 1);
        copy.classList.remove('ne-selected');
        if (copy.getAttribute('class') === '') copy.removeAttribute('class');
        if (!copy.firstChild) copy.appendChild(doc.createElement('br'));
        tr.appendChild(copy);
      }
      out.push(tr);
    }
    return out;
  };
  // Pasted below the cell's rows, at the first boundary no cell spans across; short rows are padded, a wider block widens the table.
  const pasteRows = (cell, rows) => {
    const table = cell.closest('table');
    if (!table || !rows.length) return false;
    const doc = table.ownerDocument;
    const box = doc.createElement('table');
    const body = box.appendChild(doc.createElement('tbody'));
    for (const tr of rows) body.appendChild(doc.importNode(tr, true));
    const width = Math.max(grid(box).cols, grid(table).cols);
    fillHoles(grid(box), width);
    const g = fillHoles(grid(table), width);
    const cols = colsOf(table, g.cols);
    if (cols) syncWidth(table);
    const p = g.pos.get(cell);
    let at = p.r + p.rs;
    while (at < g.rows.length && g.map[at].some((x, c) => x && g.map[at - 1][c] === x)) at++;
    const incoming = rowsOf(box);
    const anchor = at < g.rows.length ? g.rows[at] : null;
    for (const tr of incoming) {
      if (anchor) anchor.before(tr); else g.rows[g.rows.length - 1].parentNode.appendChild(tr);
    }
    return incoming.length;
  };
  const rowsOfCells = (cells) => {
    if (!cells.length) return null;
    const table = cells[0].closest('table');
    const g = grid(table);
    const R = rectOf(g, cells);
    return { table, r0: R.r0, r1: R.r1 };
  };

  window.NoteTable = {
    MIN_COL, MIN_ROW, EDGE, BORDER_PX, STRUCTURE,
    grid, rectOf, normalize, merge, split, insertRow, insertCol, deleteRows, deleteCols, structure, selectRect, selectLine,
    borderSides, setBorders, setFill, setAlign, measureCols, freeze, setColWidth, setRowHeight, equalCols, equalRows, autoFit,
    clampCol, clampRow, edgeAt, lineOfEdge, copyRows, pasteRows, rowsOfCells, rowsOf,
  };
})();
