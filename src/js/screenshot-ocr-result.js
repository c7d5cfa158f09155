/* The screenshot text result window: the recognised text as words and single
 * characters to pick by clicking or dragging, and the copy of the picked text. */
(() => {
  'use strict';
  const kit = window.PageKit;
  const FALLBACK = {
    'screenshot.ocr_result.selected_count': '已选择 {count} 项',
    'screenshot.ocr_result.drag_selected': '已连续选择文字',
    'screenshot.ocr_result.no_selection': '请先选择要复制的文字',
    'screenshot.ocr_result.copied': '已复制所选文字',
    'screenshot.action_failed': '操作失败，请稍后重试',
  };
  const MOVE_SLOP = 3;
  // White space runs; single Han, Hiragana or Katakana; ASCII words; any other character.
  const FALLBACK_SEGMENTS = /\s+|[\p{Script=Han}\p{Script=Hiragana}\p{Script=Katakana}]|[A-Za-z0-9_]+|\S/gu;

  const $ = (id) => document.getElementById(id);
  const t = (key, vars) => {
    const own = window.I18n && typeof window.I18n.t === 'function' ? window.I18n.t(key, vars) : key;
    if (own && own !== key) return own;
    let text = FALLBACK[key] || key;
    for (const name of Object.keys(vars || {})) text = text.split(`{${name}}`).join(String(vars[name]));
    return text;
  };
  const toast = (kind, text) => {
    const z = window.ZToast;
    if (z && typeof z[kind] === 'function') z[kind](text);
  };

  let source = '';
  let pointerStart = null;
  let pointerMoved = false;

  const normalize = (value) => String(value == null ? '' : value).replace(/\r\n?/g, '\n');

  // Segments of one line: { text, start, end } with offsets into the line in
  // UTF-16 code units, white space included.
  const segmentLine = (line, lang) => {
    const out = [];
    if (!line) return out;
    const Segmenter = window.Intl && window.Intl.Segmenter;
    if (typeof Segmenter === 'function') {
      let seg;
      try { seg = new Segmenter(lang || undefined, { granularity: 'word' }); } catch (_) { seg = new Segmenter(undefined, { granularity: 'word' }); }
      for (const s of seg.segment(line)) out.push({ text: s.segment, start: s.index, end: s.index + s.segment.length });
      return out;
    }
    FALLBACK_SEGMENTS.lastIndex = 0;
    for (const m of line.matchAll(FALLBACK_SEGMENTS)) out.push({ text: m[0], start: m.index, end: m.index + m[0].length });
    return out;
  };

  const tokens = () => Array.from(document.querySelectorAll('#ocrContent .ocr-token'));
  const picked = () => tokens().filter((el) => el.classList.contains('is-selected'));
  const setPicked = (el, on) => {
    el.classList.toggle('is-selected', on);
    el.setAttribute('aria-selected', on ? 'true' : 'false');
  };

  // The text of picked tokens in document order, with the source's own gaps
  // where they are white space.
  const joinTokens = (text, list) => {
    let out = '';
    let prev = null;
    for (const tok of list) {
      if (prev) {
        const gap = text.slice(prev.end, tok.start);
        if (/^\s*$/u.test(gap)) out += gap;
        else if (prev.line !== tok.line) out += '\n';
        else if (/[A-Za-z0-9]$/.test(prev.text) && /^[A-Za-z0-9]/.test(tok.text)) out += ' ';
      }
      out += tok.text;
      prev = tok;
    }
    return out;
  };
  const pickedText = () => joinTokens(source, picked().map((el) => ({
    text: el.textContent,
    start: Number(el.dataset.start),
    end: Number(el.dataset.end),
    line: Number(el.dataset.line),
  })));

  const draggedSelection = () => {
    const sel = window.getSelection ? window.getSelection() : null;
    if (!sel || sel.isCollapsed || sel.rangeCount === 0) return null;
    let node = sel.getRangeAt(0).commonAncestorContainer;
    if (node && node.nodeType === 3) node = node.parentElement;
    const content = $('ocrContent');
    if (!node || !content || !content.contains(node)) return null;
    return sel;
  };
  const clearSelection = () => {
    const sel = window.getSelection ? window.getSelection() : null;
    if (sel && sel.removeAllRanges) sel.removeAllRanges();
  };

  const updateState = () => {
    const dragged = draggedSelection();
    const count = picked().length;
    $('copyBtn').disabled = !dragged && count === 0;
    $('selectionCount').textContent = dragged
      ? t('screenshot.ocr_result.drag_selected')
      : t('screenshot.ocr_result.selected_count', { count });
  };

  const render = (value) => {
    source = normalize(value);
    const content = $('ocrContent');
    content.textContent = '';
    const lang = document.documentElement.getAttribute('lang') || '';
    let offset = 0;
    source.split('\n').forEach((line, index) => {
      const row = document.createElement('div');
      row.className = 'ocr-line';
      row.dataset.line = String(index);
      if (!line) row.appendChild(document.createElement('br'));
      for (const seg of segmentLine(line, lang)) {
        if (!/\S/u.test(seg.text)) {
          row.appendChild(document.createTextNode(seg.text));
          continue;
        }
        const tok = document.createElement('span');
        tok.className = 'ocr-token';
        tok.setAttribute('role', 'option');
        tok.setAttribute('aria-selected', 'false');
        tok.dataset.start = String(offset + seg.start);
        tok.dataset.end = String(offset + seg.end);
        tok.dataset.line = String(index);
        tok.textContent = seg.text;
        row.appendChild(tok);
      }
      content.appendChild(row);
      offset += line.length + 1;
    });
    clearSelection();
    updateState();
    try { content.focus(); } catch (_) { /* not focusable yet */ }
  };

  const pickFromSelection = () => {
    const sel = window.getSelection ? window.getSelection() : null;
    if (!sel || sel.isCollapsed || sel.rangeCount === 0) return;
    let any = false;
    for (const el of tokens()) {
      for (let i = 0; i < sel.rangeCount; i += 1) {
        if (sel.getRangeAt(i).intersectsNode(el)) { setPicked(el, true); any = true; break; }
      }
    }
    if (any) clearSelection();
  };

  let copying = false;
  const copy = async () => {
    if (copying) return;
    const dragged = draggedSelection();
    const value = (dragged ? String(dragged.toString()) : pickedText()).trim();
    if (!value) {
      toast('warn', t('screenshot.ocr_result.no_selection'));
      return;
    }
    copying = true;
    $('copyBtn').disabled = true;
    try {
      await kit.invoke('copy_screenshot_ocr_text', { value });
      toast('success', t('screenshot.ocr_result.copied'));
    } catch (_) {
      toast('error', t('screenshot.action_failed'));
    } finally {
      copying = false;
      updateState();
    }
  };

  const closeWindow = () => {
    try {
      const p = kit.host().window.getCurrentWindow().close();
      if (p && typeof p.catch === 'function') p.catch((e) => console.error('[ScreenshotOcr] 关闭窗口失败:', e));
    } catch (e) {
      console.error('[ScreenshotOcr] 关闭窗口失败:', e);
    }
  };

  const wire = () => {
    const content = $('ocrContent');
    content.addEventListener('pointerdown', (e) => {
      pointerStart = { x: e.clientX, y: e.clientY };
      pointerMoved = false;
    });
    content.addEventListener('pointermove', (e) => {
      if (!pointerStart || !(e.buttons & 1)) return;
      if (Math.abs(e.clientX - pointerStart.x) > MOVE_SLOP || Math.abs(e.clientY - pointerStart.y) > MOVE_SLOP) pointerMoved = true;
    });
    // Released over the text, a drag becomes picks; released elsewhere it
    // stays the browser's selection, which the counter and the copy take.
    document.addEventListener('pointerup', (e) => {
      const overText = !!(e.target && e.target.nodeType && content.contains(e.target));
      if (pointerStart && pointerMoved && overText) pickFromSelection();
      pointerStart = null;
      setTimeout(updateState, 0);
    });
    content.addEventListener('click', (e) => {
      const tok = e.target && e.target.closest ? e.target.closest('.ocr-token') : null;
      if (!tok || pointerMoved || draggedSelection()) return;
      setPicked(tok, !tok.classList.contains('is-selected'));
      updateState();
    });
    document.addEventListener('selectionchange', updateState);
    $('selectAllBtn').addEventListener('click', () => {
      clearSelection();
      for (const el of tokens()) setPicked(el, true);
      updateState();
    });
    $('clearBtn').addEventListener('click', () => {
      clearSelection();
      for (const el of tokens()) setPicked(el, false);
      updateState();
    });
    $('copyBtn').addEventListener('click', copy);
    $('closeBtn').addEventListener('click', closeWindow);
    document.addEventListener('keydown', (e) => { if (e.key === 'Escape') closeWindow(); });
    window.addEventListener('i18n:changed', updateState);
  };

  window.__setScreenshotOcrText = (text) => render(text);
  window.ScreenshotOcrResult = { segmentLine, joinTokens, render, pickedText, copy, updateState };

  kit.onReady(() => {
    wire();
    render(window.__SCREENSHOT_OCR_TEXT__ || '');
  });
})();
