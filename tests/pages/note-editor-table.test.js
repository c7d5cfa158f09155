'use strict';
// The note editor's table tools in jsdom: merged cells through every row and
// column operation, borders, fill and sizes surviving a save and reload, the
// drag resize within its limits, copying rows, the table bar.
const test = require('node:test');
const assert = require('node:assert/strict');
const { flush, rect } = require('./helpers');
const { open, plain, NOTE } = require('./note-editor-fixture');

const withBody = (html) => ({ routes: { 'GET /api/notes/n1': Object.assign({}, NOTE, { content_html: html }) } });
const grid = (rows) => `<table class="ne-table-sized"><tbody>${rows.map((r) => `<tr>${r.map((c) => `<td>${c}</td>`).join('')}</tr>`).join('')}</tbody></table>`;

// Each row as its cells' texts, a merged cell as text[rows x cols]; throws on a ragged grid.
const shape = (win, table) => {
  const T = win.NoteTable;
  const g = T.grid(table);
  for (const row of g.map) assert.ok(row.length === g.cols && row.every(Boolean), 'every slot covered once');
  return Array.from(T.rowsOf(table), (tr) => Array.from(tr.children, (c) => {
    const p = g.pos.get(c);
    return p.rs > 1 || p.cs > 1 ? `${c.textContent}[${p.rs}x${p.cs}]` : c.textContent;
  }).join(','));
};
// Style attributes as the sanitiser writes them ("prop:value;prop:value").
const tightStyles = (html) => html.replace(/style="([^"]*)"/g, (all, v) => `style="${v.split(';').map((d) => d.trim()).filter(Boolean)
  .map((d) => d.replace(/\s*:\s*/, ':')).join(';')}"`);
const cellBy = (doc, text) => [...doc.querySelectorAll('#ne-content td, #ne-content th')].find((c) => c.textContent === text);

test('merged cells keep the grid whole through merge, split, inserts and deletes', async () => {
  const p = await open(withBody('<p>x</p>'));
  const T = p.win.NoteTable;
  const content = p.doc.getElementById('ne-content');
  const cases = [
    ['merge a 2×2 block: contents joined in reading order', grid([['a', 'b', 'c'], ['d', 'e', 'f'], ['g', 'h', 'i']]),
      (d) => T.merge(d.querySelector('table'), [cellBy(d, 'a'), cellBy(d, 'e')]), ['abde[2x2],c', 'f', 'g,h,i']],
    ['merging the whole table leaves one plain cell', grid([['a', 'b'], ['c', 'd']]),
      (d) => T.merge(d.querySelector('table'), [cellBy(d, 'a'), cellBy(d, 'd')]), ['abcd']],
    // The merge reaches d through b's rowspan; the two columns left identical become one.
    ['a merge grows to take in a merged cell it cuts', '<table><tbody><tr><td>a</td><td rowspan="2">b</td><td>c</td></tr><tr><td>d</td><td>f</td></tr></tbody></table>',
      (d) => T.merge(d.querySelector('table'), [cellBy(d, 'a'), cellBy(d, 'b')]), ['abd[2x1],c', 'f']],
    ['split gives back one empty cell per slot', '<table><tbody><tr><td colspan="2" rowspan="2">a</td><td>c</td></tr><tr><td>f</td></tr></tbody></table>',
      (d) => T.split(cellBy(d, 'a')), ['a,,c', ',,f']],
    ['a row below a cell, across a rowspan: the span grows', '<table><tbody><tr><td>a</td><td rowspan="2">b</td></tr><tr><td>c</td></tr></tbody></table>',
      (d) => T.structure('row_below', cellBy(d, 'a')), ['a,b[3x1]', '', 'c']],
    ['a row above the first row', grid([['a', 'b']]), (d) => T.structure('row_above', cellBy(d, 'b')), [',', 'a,b']],
    ['a column right of a cell, across a colspan: the span grows', '<table><tbody><tr><td colspan="2">a</td></tr><tr><td>b</td><td>c</td></tr></tbody></table>',
      (d) => T.structure('col_right', cellBy(d, 'b')), ['a[1x3]', 'b,,c']],
    ['a column left, below a rowspan', '<table><tbody><tr><td rowspan="2">a</td><td>b</td></tr><tr><td>c</td></tr></tbody></table>',
      (d) => T.structure('col_left', cellBy(d, 'b')), ['a[2x1],,b', ',c']],
    ['deleting the row a rowspan starts in moves that cell down', '<table><tbody><tr><td rowspan="2">a</td><td>b</td></tr><tr><td>c</td></tr><tr><td>d</td><td>e</td></tr></tbody></table>',
      (d) => T.structure('del_row', cellBy(d, 'b')), ['a,c', 'd,e']],
    ['deleting a column through a colspan shrinks it', '<table><tbody><tr><td colspan="2">a</td><td>b</td></tr><tr><td>c</td><td>d</td><td>e</td></tr></tbody></table>',
      (d) => T.structure('del_col', cellBy(d, 'd')), ['a,b', 'c,e']],
    ['a ragged pasted table is filled before a column goes in', '<table><tbody><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></tbody></table>',
      (d) => T.structure('col_right', cellBy(d, 'b')), ['a,b,', 'c,,']],
  ];
  for (const [name, html, act, want] of cases) {
    content.innerHTML = html;
    act(p.doc);
    assert.deepEqual(shape(p.win, content.querySelector('table')), want, name);
  }
  // The last row or column going takes the table with it.
  for (const op of ['del_row', 'del_col']) {
    content.innerHTML = grid([['a']]);
    assert.equal(T.structure(op, cellBy(p.doc, 'a')), true);
    assert.equal(content.querySelector('table'), null, op);
  }
  // A nested table is a table of its own.
  content.innerHTML = `<table><tbody><tr><td>o${grid([['x', 'y']])}</td><td>p</td></tr></tbody></table>`;
  T.structure('row_below', cellBy(p.doc, 'p'));
  assert.equal(T.rowsOf(content.querySelector('table')).length, 2);
  assert.equal(content.querySelector('td table').querySelectorAll('tr').length, 1);
});

test('borders, fill, alignment, widths and merged cells survive the save and a reload', async () => {
  const p = await open(withBody(`<p>before</p>${grid([['a', 'b', 'c'], ['d', 'e', 'f']])}`));
  const T = p.win.NoteTable;
  const M = p.win.NoteEditorModel;
  const content = p.doc.getElementById('ne-content');
  const table = content.querySelector('table');
  const block = T.selectRect(cellBy(p.doc, 'a'), cellBy(p.doc, 'e'));
  assert.equal(block.length, 4);
  T.setBorders(block, { sides: 'outer', width: 'thick', color: '#2563eb' });
  // Outer: the block's edges only, never the lines inside it.
  const sides = (text) => ['top', 'right', 'bottom', 'left'].filter((s) => cellBy(p.doc, text).style.getPropertyValue(`border-${s}`));
  assert.deepEqual([sides('a'), sides('b'), sides('d'), sides('e'), sides('c')], [['top', 'left'], ['top', 'right'], ['bottom', 'left'], ['right', 'bottom'], []]);
  assert.match(cellBy(p.doc, 'a').style.getPropertyValue('border-top'), /^3px solid/);
  T.setBorders([cellBy(p.doc, 'c'), cellBy(p.doc, 'f')], { sides: 'inner', width: 'thin', color: '#000000' });
  assert.deepEqual([sides('c'), sides('f')], [['bottom'], ['top']]);
  // Per side: only where the selection has that edge; "none" clears all four.
  T.setBorders(block, { sides: 'left', width: 'thin', color: '#000000' });
  assert.match(cellBy(p.doc, 'd').style.getPropertyValue('border-left'), /^1px solid/);
  assert.match(cellBy(p.doc, 'b').style.getPropertyValue('border-top'), /^3px solid/, 'other sides stay');
  assert.equal(cellBy(p.doc, 'b').style.getPropertyValue('border-left'), '');
  T.setBorders([cellBy(p.doc, 'f')], { sides: 'none' });
  assert.deepEqual(['top', 'right', 'bottom', 'left'].map((s) => cellBy(p.doc, 'f').style.getPropertyValue(`border-${s}-width`)), ['0px', '0px', '0px', '0px']);
  T.setBorders([cellBy(p.doc, 'c'), cellBy(p.doc, 'f')], { sides: 'inner', width: 'thin', color: '#000000' });
  T.setFill([cellBy(p.doc, 'c')], '#fde68a');
  T.setAlign([cellBy(p.doc, 'c')], 'middle');
  T.setAlign([cellBy(p.doc, 'c')], 'center');
  for (const c of content.querySelectorAll('td')) rect(c, { width: 100, height: 30 });
  T.setColWidth(table, 1, 180);
  T.merge(table, [cellBy(p.doc, 'd'), cellBy(p.doc, 'e')]);
  T.rowsOf(table)[1].style.height = '40px';
  cellBy(p.doc, 'a').classList.add('ne-selected');

  const sections = ['ne-images', 'ne-files', 'ne-audio'].map((id) => p.doc.getElementById(id));
  const saved = M.saveHtml(content, sections);
  for (const want of [/<colgroup><col style="width: 100px;?"><col style="width: 180px;?"><col style="width: 100px;?"><\/colgroup>/, /table class="ne-table-sized" style="width: 380px;?"/,
    /colspan="2"/, /background-color: (#fde68a|rgb\(253, 230, 138\))/, /vertical-align: middle/, /text-align: center/, /height: 40px/, /border-top: 3px solid/]) {
    assert.match(saved, want);
  }
  assert.ok(!/ne-selected/.test(saved), 'the selection is not saved');
  const cleaned = M.cleanHtml(saved);
  assert.equal(cleaned, tightStyles(saved), 'the sanitiser keeps every table attribute the tools write');

  // Saved through the page and opened again: the same body.
  p.app.markDirty();
  p.clock.tick(3000);
  await flush(20);
  const put = p.saves().at(-1);
  assert.equal(put.body.content_html, saved);
  const again = await open(withBody(saved));
  assert.equal(M.saveHtml(again.doc.getElementById('ne-content'), ['ne-images', 'ne-files', 'ne-audio'].map((id) => again.doc.getElementById(id))), cleaned);
});

test('sizes: the drag resize within 44 px and 26 px, equal widths and heights, fit to the page', async () => {
  const p = await open(withBody(grid([['a', 'b'], ['c', 'd']])));
  const T = p.win.NoteTable;
  const table = p.doc.querySelector('#ne-content table');
  const box = { left: 100, top: 50, width: 120, height: 30 };
  for (const [r, x, y, want] of [[box, 219, 60, 'right'], [box, 226, 60, 'right'], [box, 227, 60, null], [box, 150, 79, 'bottom'],
    [box, 103, 60, 'left'], [box, 150, 52, 'top'], [box, 150, 65, null]]) {
    const full = Object.assign({ right: r.left + r.width, bottom: r.top + r.height }, r);
    assert.equal(T.edgeAt(full, x, y), want, `${x},${y}`);
  }
  const [a, b, c] = [...table.querySelectorAll('td')];
  rect(a, { left: 0, top: 0, width: 100, height: 30 });
  rect(b, { left: 100, top: 0, width: 300, height: 30 });
  rect(c, { left: 0, top: 30, width: 100, height: 50 });
  const rows = T.rowsOf(table);
  rect(rows[0], { height: 30 });
  rect(rows[1], { height: 50 });
  assert.deepEqual(plain({ col: T.lineOfEdge(a, 'left'), row: T.lineOfEdge(c, 'top') }), { col: { kind: 'col', index: -1 }, row: { kind: 'row', index: 0 } });

  // Dragging the first column's right edge far to the left stops at 44 px.
  const content = p.doc.getElementById('ne-content');
  const mouse = (type, target, x, y, buttons = 0) => target.dispatchEvent(new p.win.MouseEvent(type, { bubbles: true, cancelable: true, clientX: x, clientY: y, button: 0, buttons }));
  mouse('mousemove', a, 98, 10);
  assert.ok(p.doc.body.classList.contains('ne-col-resize'));
  mouse('mousedown', a, 98, 10, 1);
  mouse('mousemove', p.doc, 40, 10, 1);
  assert.equal(table.querySelector('col').style.width, '44px');
  mouse('mousemove', p.doc, 150, 10, 1);
  assert.equal(table.querySelector('col').style.width, '152px');
  mouse('mouseup', p.doc, 150, 10);
  assert.equal(table.style.width, '452px');
  assert.equal(p.app.dirty, true);
  // A row edge: never below 26 px.
  mouse('mousemove', c, 50, 79);
  assert.ok(p.doc.body.classList.contains('ne-row-resize'));
  mouse('mousedown', c, 50, 79, 1);
  mouse('mousemove', p.doc, 50, 0, 1);
  mouse('mouseup', p.doc, 50, 0);
  assert.equal(rows[1].style.height, '26px');

  table.innerHTML = '<tbody><tr><td>a</td><td>b</td></tr><tr><td>c</td><td>d</td></tr></tbody>';
  const [a2, b2] = [...table.querySelectorAll('td')];
  rect(a2, { width: 100 });
  rect(b2, { width: 300 });
  assert.equal(T.autoFit(table), true);
  assert.deepEqual(plain([...table.querySelectorAll('col')].map((x) => [parseFloat(x.style.width), x.style.width.slice(-1)])), [[25, '%'], [75, '%']]);
  assert.equal(table.style.width, '100%');
  table.querySelector('colgroup').remove();
  assert.equal(T.equalCols(table), 200);
  assert.deepEqual(plain([...table.querySelectorAll('col')].map((x) => x.style.width)), ['200px', '200px']);
  const rows2 = T.rowsOf(table);
  for (const [heights, want] of [[[30, 50], 50], [[10, 12], 26]]) {
    rows2.forEach((tr, i) => rect(tr, { height: heights[i] }));
    assert.equal(T.equalRows(table), want);
    assert.deepEqual(plain(rows2.map((tr) => tr.style.height)), [`${want}px`, `${want}px`]);
  }
});

test('copy, cut and paste rows; pasting widens a narrower table and never lands inside a rowspan', async () => {
  const p = await open(withBody(grid([['a', 'b'], ['c', 'd'], ['e', 'f']])));
  const tools = p.app.tools.tables;
  const content = p.doc.getElementById('ne-content');
  const table = () => content.querySelector('table');
  const caret = (cell) => {
    const r = p.doc.createRange();
    r.selectNodeContents(cell);
    r.collapse(true);
    p.win.getSelection().removeAllRanges();
    p.win.getSelection().addRange(r);
  };
  caret(cellBy(p.doc, 'a'));
  assert.equal(tools.run('paste_rows'), false, 'nothing copied yet');
  caret(cellBy(p.doc, 'c'));
  tools.run('copy_rows');
  caret(cellBy(p.doc, 'e'));
  assert.equal(tools.run('paste_rows'), true);
  assert.deepEqual(shape(p.win, table()), ['a,b', 'c,d', 'e,f', 'c,d']);
  caret(cellBy(p.doc, 'a'));
  assert.equal(tools.run('cut_rows'), true);
  assert.deepEqual(shape(p.win, table()), ['c,d', 'e,f', 'c,d']);

  // Copied rows cut a rowspan to themselves; a wider block widens the table.
  content.innerHTML = '<table><tbody><tr><td rowspan="2">m</td><td>n</td><td>o</td></tr><tr><td>q</td><td>r</td></tr></tbody></table>'
    + '<table><tbody><tr><td>x</td><td rowspan="2">y</td></tr><tr><td>z</td></tr><tr><td>w</td><td>v</td></tr></tbody></table>';
  const [first, second] = content.querySelectorAll('table');
  p.win.NoteTable.selectRect(cellBy(p.doc, 'm'), cellBy(p.doc, 'n')).forEach((c) => c.classList.add('ne-selected'));
  tools.run('copy_rows');
  assert.deepEqual(tools.clip.match(/<tr>.*?<\/tr>/g), ['<tr><td rowspan="2">m</td><td>n</td><td>o</td></tr>', '<tr><td>q</td><td>r</td></tr>']);
  tools.clearSelection();
  caret(cellBy(p.doc, 'x'));
  tools.run('paste_rows');
  assert.deepEqual(shape(p.win, second), ['x,y[2x1],', 'z,', 'm[2x1],n,o', 'q,r', 'w,v,']);
  assert.equal(first.isConnected, true);
  // A sized table widened by a paste: the new column as wide as the last, the table as wide as its columns.
  second.insertAdjacentHTML('afterbegin', '<colgroup><col style="width: 120px;"><col style="width: 80px;"></colgroup>');
  second.classList.add('ne-table-sized');
  assert.equal(p.win.NoteTable.pasteRows(cellBy(p.doc, 'w'), [p.win.NoteTable.copyRows(first, 0, 0)[0]]), 1);
  assert.deepEqual(shape(p.win, second).slice(-1), ['m,n,o']);
  assert.deepEqual(plain([...second.querySelectorAll('col')].map((c) => c.style.width)), ['120px', '80px', '80px']);
  assert.equal(second.style.width, '280px');
});

test('the table bar: drag-selecting cells, merge, split, the border and fill popovers with their recent colours', async () => {
  const p = await open(withBody(grid([['a', 'b', 'c'], ['d', 'e', 'f']])));
  const content = p.doc.getElementById('ne-content');
  const caretIn = (cell) => {
    const r = p.doc.createRange();
    r.selectNodeContents(cell);
    r.collapse(true);
    p.win.getSelection().removeAllRanges();
    p.win.getSelection().addRange(r);
    content.dispatchEvent(new p.win.KeyboardEvent('keyup', { key: 'ArrowDown', bubbles: true }));
  };
  const mouse = (type, target, extra = {}) => target.dispatchEvent(new p.win.MouseEvent(type, Object.assign({ bubbles: true, cancelable: true, button: 0 }, extra)));
  caretIn(cellBy(p.doc, 'a'));
  const bar = p.doc.getElementById('ne-table-bar');
  assert.equal(bar.hidden, false);
  for (const op of ['select_row', 'select_col', 'select_table', 'merge', 'split']) assert.ok(bar.querySelector(`[data-op="${op}"]`), op);
  assert.deepEqual(['ne-table-borders', 'ne-table-fill', 'ne-table-align', 'ne-table-size', 'ne-table-rows'].map((id) => !!p.doc.getElementById(id)), [true, true, true, true, true]);

  mouse('mousedown', cellBy(p.doc, 'a'), { buttons: 1 });
  mouse('mousemove', cellBy(p.doc, 'e'), { buttons: 1 });
  mouse('mouseup', p.doc);
  assert.deepEqual(plain([...content.querySelectorAll('td.ne-selected')].map((c) => c.textContent)), ['a', 'b', 'd', 'e']);
  bar.querySelector('[data-op="merge"]').click();
  assert.deepEqual(shape(p.win, content.querySelector('table')), ['abde[2x1],c', 'f']);
  assert.equal(content.querySelectorAll('.ne-selected').length, 0);
  assert.equal(p.app.dirty, true);

  // Shift+click extends from the caret's cell; a column selection picks the whole column.
  mouse('mousedown', cellBy(p.doc, 'f'), { shiftKey: true });
  assert.deepEqual(plain([...content.querySelectorAll('td.ne-selected')].map((c) => c.textContent)), ['abde', 'c', 'f']);
  mouse('mousedown', cellBy(p.doc, 'c'));
  caretIn(cellBy(p.doc, 'c'));
  assert.equal(content.querySelectorAll('.ne-selected').length, 0, 'a click in a cell drops the selection');
  bar.querySelector('[data-op="select_col"]').click();
  assert.deepEqual(plain([...content.querySelectorAll('td.ne-selected')].map((c) => c.textContent)), ['c', 'f']);

  p.doc.getElementById('ne-table-borders').click();
  const pop = p.doc.getElementById('ne-table-border-pop');
  pop.querySelector('[data-width="medium"]').click();
  pop.querySelector('.ne-swatch[data-color="#ef4444"]').click();
  pop.querySelector('[data-side="bottom"]').click();
  assert.equal(p.doc.getElementById('ne-table-border-pop'), null);
  assert.match(cellBy(p.doc, 'f').style.getPropertyValue('border-bottom'), /^2px solid/);
  assert.equal(cellBy(p.doc, 'c').style.getPropertyValue('border-bottom'), '');
  assert.deepEqual(JSON.parse(p.win.localStorage.getItem('note_editor_recent_table_border_colors')), ['#ef4444']);
  p.doc.getElementById('ne-table-fill').click();
  const custom = p.doc.querySelector('#ne-table-fill-pop input[type="color"]');
  custom.value = '#123456';
  custom.dispatchEvent(new p.win.Event('change'));
  assert.match(cellBy(p.doc, 'c').getAttribute('style'), /background-color: (#123456|rgb\(18, 52, 86\))/);
  assert.deepEqual(JSON.parse(p.win.localStorage.getItem('note_editor_recent_table_fills')), ['#123456']);
  // The choosers act on the selection and go back to their title.
  const align = p.doc.getElementById('ne-table-align');
  align.value = 'bottom';
  align.dispatchEvent(new p.win.Event('change'));
  assert.deepEqual(plain([...content.querySelectorAll('td.ne-selected')].map((c) => c.style.verticalAlign)), ['bottom', 'bottom']);
  assert.equal(align.selectedIndex, 0);
  // Typing drops the cell selection; split gives the merged cell's slots back.
  content.dispatchEvent(new p.win.KeyboardEvent('keydown', { key: 'x', bubbles: true }));
  assert.equal(content.querySelectorAll('.ne-selected').length, 0);
  p.clock.tick(500);
  caretIn(cellBy(p.doc, 'abde'));
  bar.querySelector('[data-op="split"]').click();
  assert.deepEqual(shape(p.win, content.querySelector('table')), ['abde,c', ',f']);
  // The snapshot undo takes a table operation back.
  content.dispatchEvent(new p.win.KeyboardEvent('keydown', { key: 'z', ctrlKey: true, bubbles: true }));
  assert.deepEqual(shape(p.win, content.querySelector('table')), ['abde[2x1],c', 'f']);
  // A read-only note takes no table operation.
  p.app.readonly = true;
  caretIn(cellBy(p.doc, 'abde'));
  assert.equal(p.app.tools.tables.run('split'), false);
  assert.deepEqual(shape(p.win, content.querySelector('table')), ['abde[2x1],c', 'f']);
});
