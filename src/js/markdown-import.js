/* QuonMarkdownImport: Markdown to the note editor's HTML. A note this program
 * exported comes back from the HTML hidden in its comment; any other text is
 * rendered with markdown-it, its task lines as to-do rows. */
(() => {
  'use strict';

  const COMMENT = /<!--\s*quon-note-html:([\s\S]*?)\s*-->/;
  const COMMENTS = /<!--\s*quon-note-html:[\s\S]*?-->/g;
  const MARKER = 'QUON_MD_TODO_';

  const PURIFY = {
    USE_PROFILES: { html: true },
    ADD_TAGS: ['figure', 'figcaption'],
    ADD_ATTR: ['contenteditable', 'data-att-id', 'data-kind', 'data-ne-todo-indent-px', 'data-row', 'data-col', 'colspan',
      'rowspan', 'spellcheck', 'style'],
    ALLOW_DATA_ATTR: true,
  };

  const sanitize = (html) => (window.DOMPurify ? window.DOMPurify.sanitize(String(html || ''), PURIFY) : '');

  let renderer = null;
  const md = () => {
    if (!renderer) renderer = window.markdownit({ html: false, linkify: true, typographer: false, breaks: false });
    return renderer;
  };

  const extractQuonHtml = (markdown) => {
    const m = COMMENT.exec(String(markdown || ''));
    if (!m) return '';
    try { return decodeURIComponent(m[1].trim()); } catch (_) { return ''; }
  };

  const titleFrom = (markdown, fallbackName) => {
    const text = String(markdown || '').replace(/^\uFEFF/, '');
    const m = /^[ \t]*#[ \t]+(.*)$/m.exec(text);
    const title = m && m[1].trim() ? m[1].trim() : (fallbackName || '');
    return title.slice(0, 200);
  };

  const indentLevel = (ws) => Math.floor(ws.replace(/\t/g, '    ').length / 2);

  const prepare = (markdown) => {
    const todos = [];
    let text = String(markdown || '').replace(/^\uFEFF/, '').replace(COMMENTS, '');
    text = text.replace(/^\s*#[ \t]+[^\n]*\n+/, '');
    text = text.replace(/\n#{2,3}[ \t]*附件[\s\S]*$/, '');
    text = text.replace(/!\[[^\]]*\]\(assets\/[^)]*\)/g, '');
    text = text.replace(/(?:(?:🎙|📎)[ \t]*)?\[[^\]]*\]\(assets\/[^)]*\)/g, '');
    text = text.replace(/^([ \t]*)[-*+][ \t]*\[([ xX])\][ \t]*(.*)$/gm, (all, ws, mark, body) => {
      todos.push({ done: mark === 'x' || mark === 'X', indent: indentLevel(ws), text: body.trim() });
      return `\n${MARKER}${todos.length - 1}\n`;
    });
    return { text: text.trim(), todos };
  };

  const todoRow = (todo) => {
    const px = todo.indent * 24;
    const indent = px > 0 ? ` data-ne-todo-indent-px="${px}" style="margin-left:${px}px"` : '';
    return `<div class="ne-todo-row${todo.done ? ' done' : ''}" data-checked="${todo.done}"${indent}>`
      + `<span class="text">${md().renderInline(todo.text)}</span></div>`;
  };

  const convert = (markdown) => {
    const hidden = extractQuonHtml(markdown);
    if (hidden) return sanitize(hidden);
    const { text, todos } = prepare(markdown);
    let html = md().render(text);
    todos.forEach((todo, i) => {
      const p = `<p>${MARKER}${i}</p>`;
      const at = html.indexOf(p);
      if (at >= 0) html = html.slice(0, at) + todoRow(todo) + html.slice(at + p.length);
    });
    return sanitize(html);
  };

  window.QuonMarkdownImport = Object.freeze({ convert, extractQuonHtml, titleFrom, sanitize });
})();
