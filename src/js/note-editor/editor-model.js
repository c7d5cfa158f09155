/* NoteEditorModel: the note editor's rules that need no page: the title
 * units, the body vocabulary (sanitiser and paste cleaner), the saved form of
 * the body and its change signature, the upload retry rules. */
(() => {
  'use strict';

  const TITLE_MAX = 100;
  const ZERO = /[\u0300-\u036f\u1ab0-\u1aff\u1dc0-\u1dff\u20d0-\u20ff\ufe20-\ufe2f\ufe00-\ufe0f\u200d]|\udb40[\udd00-\uddef]/;
  const unitOf = (ch) => {
    if (ZERO.test(ch) || /\p{M}/u.test(ch)) return 0;
    const c = ch.codePointAt(0);
    if ((c >= 0x1f000 && c <= 0x1faff) || (c >= 0x2600 && c <= 0x27bf)) return 4;
    if ((c >= 0x1100 && c <= 0x11ff) || (c >= 0x2e80 && c <= 0xa4cf) || (c >= 0xac00 && c <= 0xd7af) || (c >= 0xf900 && c <= 0xfaff)
      || (c >= 0xfe10 && c <= 0xfe6f) || (c >= 0xff00 && c <= 0xffef)) return 2;
    return 1;
  };
  const titleUnits = (text) => {
    let n = 0;
    for (const ch of String(text || '')) n += unitOf(ch);
    return n;
  };
  // Line breaks become one blank; the longest prefix within the limit stays.
  const normalizeTitle = (text, max = TITLE_MAX) => {
    const flat = String(text || '').replace(/\r\n|\r|\n/g, ' ');
    let n = 0;
    let out = '';
    for (const ch of flat) {
      const u = unitOf(ch);
      if (n + u > max) break;
      n += u;
      out += ch;
    }
    return out;
  };

  // ---- the body vocabulary ----
  const TAGS = ['p', 'br', 'b', 'strong', 'i', 'em', 'u', 's', 'strike', 'del', 'sup', 'sub', 'mark', 'font', 'h1', 'h2', 'h3', 'h4', 'h5',
    'h6', 'ul', 'ol', 'li', 'blockquote', 'code', 'pre', 'a', 'img', 'table', 'colgroup', 'col', 'thead', 'tbody', 'tfoot', 'tr', 'td', 'th',
    'figure', 'figcaption', 'div', 'span', 'hr', 'audio'];
  const ATTRS = ['class', 'href', 'src', 'alt', 'title', 'colspan', 'rowspan', 'span', 'style', 'contenteditable', 'spellcheck', 'color', 'face',
    'data-att-id', 'data-kind', 'data-checked', 'data-ne-todo-indent-px', 'data-ne-todo-indent-level', 'data-row', 'data-col',
    'data-size-bytes', 'data-width', 'data-mermaid-source', 'data-file-name', 'data-duration-ms', 'controls', 'target', 'rel'];
  const BLOCK = /^(p|div|h[1-6]|li|blockquote|td|th|pre|figure)$/;
  const CELL = /^(td|th)$/;
  const num = (v) => parseFloat(v);
  // Each kept property: a test of its value for the element's tag.
  const STYLE_RULES = {
    color: () => true,
    'font-size': () => true,
    'font-family': (v) => /^[\p{L}\p{N}\s'",.-]+$/u.test(v),
    'font-weight': () => true,
    'font-style': () => true,
    'text-decoration-line': (v) => /^(underline|line-through|none)(\s+(underline|line-through))?$/.test(v),
    'vertical-align': (v, tag) => /^(baseline|sub|super|text-top|text-bottom)$/.test(v) || (CELL.test(tag) && /^(top|middle|bottom)$/.test(v)),
    'line-height': (v) => num(v) >= 0.8 && num(v) <= 4 && /^[\d.]+$/.test(v),
    'text-align': (v, tag) => BLOCK.test(tag) && /^(left|right|center|justify|start|end)$/.test(v),
    width: (v, tag) => /^(table|col|td|th)$/.test(tag),
    height: (v, tag) => /^(tr|td|th)$/.test(tag),
    'background-color': (v, tag) => CELL.test(tag),
    'margin-left': (v, tag) => tag === 'div',
  };
  const BORDER = /^border(-(top|right|bottom|left))?(-(width|style|color))?$/;
  const SAFE_VALUE = (v) => !/url\s*\(|expression\s*\(|javascript:|[<>\\]/i.test(v);

  // Paragraph spacing: space before and after on block tags, whole pixels 0–120.
  const PARAGRAPH_SPACE = (v, tag) => BLOCK.test(tag) && /^\d{1,3}px$/.test(v) && parseInt(v, 10) <= 120;
  Object.assign(STYLE_RULES, { 'margin-top': PARAGRAPH_SPACE, 'margin-bottom': PARAGRAPH_SPACE });

  const cleanStyle = (style, tag) => {
    const kept = [];
    for (const decl of String(style || '').split(';')) {
      const at = decl.indexOf(':');
      if (at < 0) continue;
      const prop = decl.slice(0, at).trim().toLowerCase();
      const value = decl.slice(at + 1).trim();
      if (!value || !SAFE_VALUE(value)) continue;
      const rule = STYLE_RULES[prop];
      const border = BORDER.test(prop) && /^(table|td|th)$/.test(tag);
      if ((rule && rule(value, tag)) || border) kept.push(`${prop}:${value}`);
    }
    return kept.join(';');
  };

  const LINK = /^(https?:|mailto:)/i;
  const linkAllowed = (href) => LINK.test(String(href || '').trim());
  const SPAN_ATTR = /^(colspan|rowspan|span)$/;

  // The hook is global to DOMPurify; it acts only inside cleanHtml.
  let active = false;
  let hooked = false;
  const hook = () => {
    if (hooked || !window.DOMPurify) return;
    hooked = true;
    window.DOMPurify.addHook('uponSanitizeAttribute', (node, data) => {
      if (!active) return;
      const tag = node.nodeName.toLowerCase();
      if (data.attrName === 'style') {
        data.attrValue = cleanStyle(data.attrValue, tag);
        if (!data.attrValue) data.keepAttr = false;
      } else if (data.attrName === 'href' && !linkAllowed(data.attrValue)) {
        data.keepAttr = false;
      } else if ((data.attrName === 'target' || data.attrName === 'rel') && (tag !== 'a' || data.attrValue !== LINK_OPENS[data.attrName])) {
        data.keepAttr = false;
      } else if (data.attrName === 'src' && !/^(https?:|blob:|data:image\/)/i.test(data.attrValue)) {
        data.keepAttr = false;
      } else if (SPAN_ATTR.test(data.attrName)) {
        const n = Number(data.attrValue);
        if (!(Number.isInteger(n) && n >= 1 && n <= 999)) data.keepAttr = false;
      }
    });
  };

  // Every body from the service and every paste goes through here.
  const cleanHtml = (html) => {
    if (!window.DOMPurify) return '';
    hook();
    active = true;
    try {
      return window.DOMPurify.sanitize(String(html || ''), {
        ALLOWED_TAGS: TAGS, ALLOWED_ATTR: ATTRS, ALLOW_DATA_ATTR: false,
        ADD_DATA_URI_TAGS: ['img'],
        // Plain values pass; of the schemes only these (links are narrowed further above).
        ALLOWED_URI_REGEXP: /^(?:(?:https?|mailto|blob):|data:image\/|[^a-z]|[a-z+.-]+(?:[^a-z+.\-:]|$))/i,
      });
    } finally {
      active = false;
    }
  };

  // A pasted link opens apart from the editor and tells the target nothing of it.
  const LINK_OPENS = { target: '_blank', rel: 'noopener noreferrer' };
  const cleanPaste = (html) => {
    const box = document.createElement('template');
    box.innerHTML = cleanHtml(html);
    for (const a of box.content.querySelectorAll('a[href]')) {
      for (const [name, value] of Object.entries(LINK_OPENS)) a.setAttribute(name, value);
    }
    return box.innerHTML;
  };

  // ---- the saved form ----
  const CHROME = '.ne-att-del, .ne-img-presets, .ne-img-handle, .ne-att-check, .ne-att-overlay, .ne-att-error, .ne-selected-mark';
  const TRANSIENT = ['ne-selected', 'ne-att-selected', 'is-pending', 'is-error', 'ne-caret-mark'];

  const TRANSIENT_SELECTOR = TRANSIENT.map((c) => `.${c}`).join(', ');

  const scrub = (root) => {
    for (const el of root.querySelectorAll(CHROME)) el.remove();
    for (const el of root.querySelectorAll('img[src], audio[src]')) el.removeAttribute('src');
    for (const el of root.querySelectorAll('[id]')) el.removeAttribute('id');
    // Cards take the keyboard focus on screen only.
    for (const el of root.querySelectorAll('figure.ne-att-card[tabindex]')) el.removeAttribute('tabindex');
    // Only the elements that carry a mark are touched: this runs on every keystroke.
    for (const el of root.querySelectorAll(TRANSIENT_SELECTOR)) {
      for (const c of TRANSIENT) el.classList.remove(c);
      if (el.getAttribute('class') === '') el.removeAttribute('class');
    }
    return root;
  };
  const pending = (card) => String(card.getAttribute('data-att-id') || '').startsWith('tmp-');

  // The body and the section cards (images, files, recordings) as the service stores them.
  const saveHtml = (content, sections) => {
    const doc = content.ownerDocument;
    const box = content.cloneNode(true);
    if (window.QuonMermaid) window.QuonMermaid.restoreSources(box);
    for (const card of box.querySelectorAll('figure.ne-att-card')) if (pending(card)) card.remove();
    for (const section of sections || []) {
      if (!section) continue;
      for (const card of section.querySelectorAll('figure.ne-att-card')) {
        if (pending(card)) continue;
        box.appendChild(card.cloneNode(true));
        const p = doc.createElement('p');
        p.appendChild(doc.createElement('br'));
        box.appendChild(p);
      }
    }
    return scrub(box).innerHTML;
  };

  // Compared on every keystroke, so worked on the serialized text (cloning
  // the body costs far more): each card or diagram becomes a token of what
  // identifies it, image addresses, ids and transient marks are dropped.
  const attrOf = (tag, name) => {
    const m = new RegExp(`\\s${name}="([^"]*)"`).exec(tag);
    return m ? m[1] : '';
  };
  const TRANSIENT_WORD = new RegExp(`(^|\\s)(${TRANSIENT.join('|')})(?=\\s|$)`, 'g');
  const canonical = (html) => html
    .replace(/<figure\b([^>]*)>[\s\S]*?<\/figure>/g, (all, open) => {
      const cls = attrOf(open, 'class');
      if (/\bne-mermaid-block\b/.test(cls)) return `<mermaid ${attrOf(open, 'data-mermaid-source')}>`;
      if (!/\bne-att-card\b/.test(cls)) return all;
      return `<card ${cls.replace(TRANSIENT_WORD, '').trim()}|${attrOf(open, 'data-kind')}|${attrOf(open, 'data-att-id')}|${attrOf(open, 'data-width')}>`;
    })
    .replace(/<(img|audio)\b[^>]*>/g, (tag) => tag.replace(/\ssrc="[^"]*"/, ''))
    .replace(/\sid="[^"]*"/g, '')
    .replace(/\sclass="([^"]*)"/g, (all, cls) => {
      const kept = cls.replace(TRANSIENT_WORD, '').trim();
      return kept ? ` class="${kept}"` : '';
    });
  const signature = (content, sections) => [content, ...(sections || [])].map((root) => (root ? canonical(root.innerHTML) : '')).join('\u0000');

  const SECTION_OF = { image: 0, file: 1, audio: 2 };
  const emptyParagraph = (el) => el && el.nodeType === 1 && el.tagName === 'P' && !el.textContent.trim() && !el.querySelector('img,figure');
  // On load: every card that is not inline goes to its section; empty paragraph runs collapse.
  const distributeCards = (content, sections) => {
    for (const card of [...content.querySelectorAll('figure.ne-att-card')]) {
      if (card.classList.contains('ne-att-inline') || card.classList.contains('ne-img-inline') || card.closest('td,th')) continue;
      const section = sections[SECTION_OF[card.getAttribute('data-kind')] ?? 1];
      if (!section) continue;
      const next = card.nextElementSibling;
      if (emptyParagraph(next)) next.remove();
      section.appendChild(card);
    }
    let prev = null;
    for (const el of [...content.children]) {
      if (emptyParagraph(el) && emptyParagraph(prev)) el.remove(); else prev = el;
    }
  };

  // A new note with nothing worth keeping is never created.
  const isEmptyNote = (title, content, sections) => {
    if (String(title || '').trim()) return false;
    for (const root of [content, ...(sections || [])]) {
      if (!root) continue;
      if (root.textContent.trim()) return false;
      if (root.querySelector('figure, img, audio, video, table, .ne-todo-row')) return false;
    }
    return true;
  };

  const RETRYABLE = [408, 425, 429, 500, 502, 503, 504];
  const header = (headers, name) => (headers && typeof headers.get === 'function' ? headers.get(name) : null);
  const uploadError = ({ status, headers, detail, network, timeout }) => {
    if (network || timeout) return { message: timeout ? '请求超时,请稍后重试' : (detail || '网络错误'), retryable: true };
    const flag = header(headers, 'x-upload-retryable');
    const retryable = flag != null ? String(flag).trim().toLowerCase() === 'true' : RETRYABLE.includes(Number(status));
    const after = header(headers, 'retry-after');
    const err = { message: detail || `上传失败 ${status}`, retryable, status, code: header(headers, 'x-upload-error-code') || '' };
    const secs = Number(after);
    if (after != null && Number.isFinite(secs) && secs > 0) err.retryAfterMs = secs * 1000;
    return err;
  };

  const scopeOf = (ctx) => {
    const id = String((ctx && ctx.taskAssignmentId) || '').trim();
    const role = String((ctx && ctx.taskNoteRole) || '').trim();
    if (!id || (role !== 'dispatch' && role !== 'completion')) return { taskAssignmentId: '', taskNoteRole: '' };
    return { taskAssignmentId: id, taskNoteRole: role };
  };
  const scopeQuery = (scope) => (scope && scope.taskAssignmentId
    ? `task_assignment_id=${encodeURIComponent(scope.taskAssignmentId)}&task_note_role=${encodeURIComponent(scope.taskNoteRole)}` : '');
  const withScope = (path, scope) => {
    const q = scopeQuery(scope);
    return q ? `${path}${path.includes('?') ? '&' : '?'}${q}` : path;
  };

  window.NoteEditorModel = {
    TITLE_MAX, titleUnits, normalizeTitle, cleanHtml, cleanPaste, cleanStyle, linkAllowed, saveHtml, signature, distributeCards, isEmptyNote,
    uploadError, scopeOf, withScope,
  };
})();
