/* The note editor's table in which the caret stands: rows, columns and presets. */
(() => {
  'use strict';

  const { TABLE_PRESETS } = window.NoteToolDefs;
  const attach = (ctx) => {
    const { app, content } = ctx;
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

    Object.assign(ctx, { cellAtCaret, tableOp });
  };

  window.NoteToolCaretTable = { attach };
})();
