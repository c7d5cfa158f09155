/* NoteMarkdown: a note as Markdown for the export (the body, the attachment
 * list, the editor's own HTML hidden in a comment) and the file names of its
 * assets; the import's kinds and types by extension. */
(() => {
  'use strict';

  const NAME_CHARS = /[\\/:*?"<>|]/g;
  const KIND_EXT = { image: '.jpg', audio: '.m4a' };
  const t = (key) => (window.I18n ? window.I18n.t(key) : key);

  const extOfKind = (kind) => KIND_EXT[kind] || '';

  // The native zip writer turns "\" and ".." into "_"; doing it here first
  // lets two names that only differ there get distinct names below.
  const nativeClean = (name) => name.split('\\').join('_').split('..').join('_');

  const assetBase = (origName, kind) => {
    let base = (origName || 'file').replace(NAME_CHARS, '_').replace(/\s+/g, '_');
    base = nativeClean(base);
    if (!/\.[A-Za-z0-9]{1,8}$/.test(base)) base += extOfKind(kind);
    return base;
  };

  const numbered = (base, n) => {
    const dot = base.lastIndexOf('.');
    return dot > 0 ? `${base.slice(0, dot)}-${n}${base.slice(dot)}` : `${base}-${n}`;
  };

  const collectExportAssets = (attachments) => {
    const used = new Set();
    const out = [];
    for (const a of attachments || []) {
      if (!a || !a.id) continue;
      const id = String(a.id);
      const kind = a.kind || 'file';
      const origName = a.file_name || `${id}${extOfKind(kind)}`;
      const base = assetBase(origName, kind);
      let name = base;
      for (let n = 1; used.has(name.toLowerCase()); n++) name = numbered(base, n);
      used.add(name.toLowerCase());
      out.push({ id, kind, origName, assetName: name });
    }
    return out;
  };

  const exportBaseName = (title) => {
    const raw = title || t('notes.untitled');
    const base = String(raw).trim().replace(NAME_CHARS, '_').slice(0, 60);
    return base || 'note';
  };

  // ---- body to Markdown ----
  const tag = (el) => el.tagName.toLowerCase();

  const inline = (node) => {
    if (node.nodeType === 3) return node.nodeValue.replace(/\s+/g, ' ');
    if (node.nodeType !== 1) return '';
    const inner = () => Array.from(node.childNodes, inline).join('');
    switch (tag(node)) {
      case 'br': return '\n';
      case 'strong': case 'b': return `**${inner()}**`;
      case 'em': case 'i': return `*${inner()}*`;
      case 's': case 'del': case 'strike': return `~~${inner()}~~`;
      case 'mark': return `==${inner()}==`;
      case 'code': return `\`${node.textContent}\``;
      case 'a': return `[${inner()}](${node.getAttribute('href') || ''})`;
      default: return inner();
    }
  };
  const inlineText = (node) => inline(node).trim();

  const tableMarkdown = (table) => {
    const rows = Array.from(table.querySelectorAll('tr'));
    if (!rows.length) return '';
    const cells = (row) => Array.from(row.children).filter((c) => /^t[dh]$/i.test(c.tagName))
      .map((c) => inlineText(c).replace(/\|/g, '\\|') || ' ');
    const line = (list) => `| ${list.join(' | ')} |`;
    const first = cells(rows[0]);
    const lines = [line(first), line(first.map(() => '---'))];
    for (const row of rows.slice(1)) lines.push(line(cells(row)));
    return `${lines.join('\n')}\n\n`;
  };

  const block = (node) => {
    if (node.nodeType !== 1) return '';
    const name = tag(node);
    const h = /^h([1-6])$/.exec(name);
    if (h) return `${'#'.repeat(Number(h[1]))} ${inlineText(node)}\n\n`;
    switch (name) {
      case 'blockquote':
        return `${inlineText(node).split('\n').map((l) => `> ${l}`).join('\n')}\n\n`;
      case 'pre': {
        const code = Array.from(node.children).find((c) => tag(c) === 'code');
        const cls = code ? Array.from(code.classList).find((c) => c.startsWith('language-')) : null;
        const lang = cls ? cls.slice('language-'.length) : '';
        return `\`\`\`${lang}\n${node.textContent.replace(/\n+$/, '')}\n\`\`\`\n\n`;
      }
      case 'ul': case 'ol': {
        const items = Array.from(node.children).filter((c) => tag(c) === 'li');
        return `${items.map((li, i) => `${name === 'ol' ? `${i + 1}. ` : '- '}${inlineText(li)}`).join('\n')}\n\n`;
      }
      case 'table': return tableMarkdown(node);
      case 'hr': return '---\n\n';
      case 'figure': {
        if (node.classList.contains('ne-mermaid-block')) {
          const source = window.QuonMermaid ? window.QuonMermaid.sourceOf(node) : '';
          return `\`\`\`mermaid\n${source.replace(/\n+$/, '')}\n\`\`\`\n\n`;
        }
        const nameEl = node.querySelector('.ne-att-name');
        const label = nameEl ? nameEl.textContent.trim() : '';
        return `[${node.getAttribute('data-kind') || '附件'}${label ? `: ${label}` : ''}]\n\n`;
      }
      default: break;
    }
    if (name === 'div' && node.classList.contains('ne-todo-row')) {
      const done = node.getAttribute('data-checked') === 'true' || node.classList.contains('done');
      const textEl = node.querySelector('.text');
      return `- [${done ? 'x' : ' '}] ${textEl ? textEl.textContent.replace(ZERO_WIDTH, '').trim() : ''}\n`;
    }
    const text = inlineText(node);
    return text ? `${text}\n\n` : '';
  };

  // The editor leaves typed text as it comes: the first line loose in the body,
  // each further line in a div, lists and to-do rows wrapped in divs of their
  // own. So blocks are found through the tree: loose inline runs become
  // paragraphs, and a div or p that holds blocks gives way to its children.
  const ZERO_WIDTH = /\u200b/g;
  const BLOCK_TAGS = new Set(['address', 'article', 'aside', 'blockquote', 'dd', 'div', 'dl', 'dt', 'figure', 'footer', 'h1', 'h2',
    'h3', 'h4', 'h5', 'h6', 'header', 'hr', 'li', 'main', 'nav', 'ol', 'p', 'pre', 'section', 'table', 'ul']);
  const WRAPPERS = new Set(['article', 'aside', 'div', 'footer', 'header', 'main', 'nav', 'p', 'section']);
  const isTodo = (node) => node.nodeType === 1 && tag(node) === 'div' && node.classList.contains('ne-todo-row');
  const isBlock = (node) => node.nodeType === 1 && BLOCK_TAGS.has(tag(node));
  const isWrapper = (node) => WRAPPERS.has(tag(node)) && !isTodo(node) && Array.from(node.childNodes).some(isBlock);

  const blocksOf = (container, out) => {
    let run = [];
    const flush = () => {
      const text = run.map(inline).join('').replace(ZERO_WIDTH, '').trim();
      if (text) out.push({ md: `${text}\n\n` });
      run = [];
    };
    for (const node of container.childNodes) {
      if (!isBlock(node)) { run.push(node); continue; }
      flush();
      if (isWrapper(node)) blocksOf(node, out);
      else out.push({ md: block(node), todo: isTodo(node) });
    }
    flush();
    return out;
  };

  // A to-do line ends its list before anything else: without the empty line
  // a following paragraph would read as part of the last to-do.
  const htmlToMarkdown = (content) => {
    if (!content) return '';
    const parts = blocksOf(content, []).filter((p) => p.md);
    return parts.map((p, i) => (p.todo && parts[i + 1] && !parts[i + 1].todo ? `${p.md}\n` : p.md)).join('');
  };

  // The editor's body as saved: diagrams as code, no attachment cards, no chrome.
  const richBodyHtml = (content) => {
    if (!content) return '';
    const copy = content.cloneNode(true);
    if (window.QuonMermaid) window.QuonMermaid.restoreSources(copy);
    for (const el of copy.querySelectorAll('figure.ne-att-card, .ne-att-del, .ne-img-presets, .ne-img-handle, .ne-att-check')) el.remove();
    return copy.innerHTML.trim();
  };

  const assetLine = (a) => {
    const link = `[${a.origName}](assets/${a.assetName})`;
    if (a.kind === 'image') return `!${link}`;
    if (a.kind === 'audio') return `🎙 ${link}`;
    return `📎 ${link}`;
  };

  const buildNoteMarkdown = ({ title, bodyMarkdown, assets, richHtml }) => {
    const lines = [];
    const head = String(title || '').trim();
    if (head) lines.push(`# ${head}`, '');
    lines.push(String(bodyMarkdown || '').trim());
    if (assets && assets.length) {
      lines.push('', '---', '', `## ${t('notes.export.attachments')}`);
      for (const a of assets) lines.push(assetLine(a), '');
    }
    let md = `${lines.join('\n').replace(/\n{3,}/g, '\n\n')}\n`;
    if (richHtml) md += `\n<!-- quon-note-html:${encodeURIComponent(richHtml)} -->\n`;
    return md;
  };

  const IMPORT_TYPES = {
    jpg: ['image', 'image/jpeg'], jpeg: ['image', 'image/jpeg'], png: ['image', 'image/png'], gif: ['image', 'image/gif'],
    webp: ['image', 'image/webp'], bmp: ['image', 'image/bmp'], heic: ['image', 'application/octet-stream'],
    heif: ['image', 'application/octet-stream'], m4a: ['audio', 'audio/mp4'], mp3: ['audio', 'audio/mpeg'],
    wav: ['audio', 'audio/wav'], aac: ['audio', 'audio/aac'], ogg: ['audio', 'audio/ogg'],
    amr: ['audio', 'application/octet-stream'], pdf: ['file', 'application/pdf'], txt: ['file', 'text/plain'],
    md: ['file', 'text/markdown'],
  };
  const importTypeOf = (name) => {
    const s = String(name || '');
    const dot = s.lastIndexOf('.');
    const ext = dot >= 0 ? s.slice(dot + 1).toLowerCase() : '';
    const [kind, type] = IMPORT_TYPES[ext] || ['file', 'application/octet-stream'];
    return { kind, type };
  };

  window.NoteMarkdown = {
    collectExportAssets, exportBaseName, htmlToMarkdown, richBodyHtml, buildNoteMarkdown, importTypeOf, extOfKind,
  };
})();
