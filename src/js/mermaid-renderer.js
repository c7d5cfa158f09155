/* QuonMermaid: code blocks that hold a diagram are drawn with the mermaid
 * library ("strict" security) as non-editable figures that keep their source;
 * restoreSources turns them back into code before every save. */
(() => {
  'use strict';

  const KEYWORDS = ['flowchart', 'graph', 'sequenceDiagram', 'classDiagram', 'stateDiagram', 'stateDiagram-v2', 'erDiagram',
    'journey', 'gantt', 'pie', 'gitGraph', 'mindmap', 'timeline', 'quadrantChart', 'xychart-beta', 'block-beta',
    'architecture-beta', 'packet-beta', 'kanban'];
  const MAX_TEXT = 50000;
  const MAX_EDGES = 500;

  // The first word after an optional "---" front-matter block.
  const leadingWord = (source) => {
    let text = String(source || '').replace(/^\s+/, '');
    const front = /^---\s*\n[\s\S]*?\n---\s*(\n|$)/.exec(text);
    if (front) text = text.slice(front[0].length).replace(/^\s+/, '');
    const m = /^([A-Za-z][\w-]*)/.exec(text);
    return m ? m[1] : '';
  };

  const usable = (source) => {
    const s = String(source || '');
    return s.trim() !== '' && s.length <= MAX_TEXT;
  };

  // A pre > code block is a diagram by its class or its first word.
  const isDiagram = (code) => {
    if (!code) return false;
    const source = code.textContent || '';
    if (!usable(source)) return false;
    if (code.classList && code.classList.contains('language-mermaid')) return true;
    return KEYWORDS.includes(leadingWord(source));
  };

  const sourceOf = (figure) => {
    const raw = figure && figure.getAttribute && figure.getAttribute('data-mermaid-source');
    if (!raw) return '';
    try { return decodeURIComponent(raw); } catch (_) { return ''; }
  };

  const cssVar = (name, fallback) => {
    try {
      const v = window.getComputedStyle(document.documentElement).getPropertyValue(name).trim();
      return v || fallback;
    } catch (_) { return fallback; }
  };

  let initialized = false;
  const init = () => {
    if (initialized || !window.mermaid) return !!window.mermaid;
    window.mermaid.initialize({
      startOnLoad: false,
      securityLevel: 'strict',
      suppressErrorRendering: true,
      maxTextSize: MAX_TEXT,
      maxEdges: MAX_EDGES,
      theme: 'base',
      themeVariables: {
        background: 'transparent',
        primaryColor: cssVar('--ne-paper', '#fffaf2'),
        primaryTextColor: cssVar('--ne-ink', '#2b2118'),
        lineColor: cssVar('--ne-muted', '#7a6a5a'),
      },
      flowchart: { htmlLabels: false },
    });
    initialized = true;
    return true;
  };

  let seq = 0;
  const renderOne = async (pre, code) => {
    const source = code.textContent || '';
    try {
      const { svg } = await window.mermaid.render(`quon-mermaid-${Date.now()}-${++seq}`, source);
      if (!pre.isConnected) return;
      const figure = document.createElement('figure');
      figure.className = 'ne-mermaid-block';
      figure.setAttribute('contenteditable', 'false');
      figure.setAttribute('data-mermaid-source', encodeURIComponent(source));
      figure.innerHTML = svg;
      pre.replaceWith(figure);
    } catch (_) {
      pre.classList.add('ne-mermaid-error');
    }
  };

  const enhance = async (root) => {
    const scope = root || document.body;
    if (!scope || !init()) return;
    const jobs = [];
    for (const code of scope.querySelectorAll('pre > code')) {
      const pre = code.parentElement;
      if (pre.classList.contains('ne-mermaid-error') || pre.getAttribute('data-mermaid-busy')) continue;
      if (!isDiagram(code)) continue;
      pre.setAttribute('data-mermaid-busy', '1');
      jobs.push(renderOne(pre, code).finally(() => pre.removeAttribute('data-mermaid-busy')));
    }
    await Promise.all(jobs);
  };

  // Rendered figures back into code blocks; the caller's copy or the live body.
  const restoreSources = (root) => {
    if (!root) return root;
    for (const figure of root.querySelectorAll('figure.ne-mermaid-block')) {
      const doc = figure.ownerDocument;
      const pre = doc.createElement('pre');
      const code = doc.createElement('code');
      code.className = 'language-mermaid';
      code.textContent = sourceOf(figure);
      pre.appendChild(code);
      figure.replaceWith(pre);
    }
    return root;
  };

  const previewDataUrl = (figure) => {
    const svg = figure && figure.querySelector('svg');
    if (!svg) return '';
    const copy = svg.cloneNode(true);
    copy.setAttribute('style', `${copy.getAttribute('style') || ''};background:${cssVar('--ne-paper', '#ffffff')}`);
    return `data:image/svg+xml;charset=utf-8,${encodeURIComponent(copy.outerHTML)}`;
  };

  // New blocks are drawn on the next frame.
  let observer = null;
  let frame = 0;
  const watch = (root) => {
    if (observer || typeof window.MutationObserver !== 'function' || !root) return;
    observer = new window.MutationObserver((records) => {
      if (!records.some((r) => r.addedNodes && r.addedNodes.length)) return;
      if (frame) return;
      frame = window.requestAnimationFrame(() => { frame = 0; enhance(root); });
    });
    observer.observe(root, { childList: true, subtree: true });
  };

  window.QuonMermaid = { isDiagram, enhance, restoreSources, sourceOf, previewDataUrl, watch, MAX_TEXT };
})();
