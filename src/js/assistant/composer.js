/* ChatComposer: the one-line editor of the assistant page, where text and
 * mention chips live. At most 120 characters, no horizontal spaces, plain
 * text only; Enter sends and Ctrl+Enter breaks the line. */
(() => {
  'use strict';
  const MAX = 120;
  const NOTICE_MS = 1200;
  const NOTICE_GAP_MS = 1500;
  const SPACES = /[\t \u00a0\u3000]/g;

  const count = (text) => [...String(text || '')].length;
  const stripSpaces = (text) => String(text || '').replace(SPACES, '');
  // Whether an insertion fits: the replaced selection counts as removed.
  const fits = (currentLen, selectedLen, inserted) => currentLen - selectedLen + count(inserted) <= MAX;
  const cut = (text) => [...String(text || '')].slice(0, MAX).join('');

  // The composer's content as sent: chips as "@name", line breaks as "\n".
  const textOf = (root) => {
    let out = '';
    const walk = (node) => {
      for (const n of node.childNodes) {
        if (n.nodeType === 3) out += n.nodeValue;
        else if (n.nodeType === 1 && n.classList.contains('mention-chip')) out += '@' + (n.dataset.name || '');
        else if (n.nodeType === 1 && n.tagName === 'BR') out += '\n';
        else if (n.nodeType === 1) walk(n);
      }
    };
    walk(root);
    return out;
  };

  const chipsOf = (root) => {
    const seen = new Set();
    const out = [];
    for (const c of root.querySelectorAll('.mention-chip')) {
      const key = c.dataset.userId + '|' + c.dataset.teamId;
      if (seen.has(key)) continue;
      seen.add(key);
      out.push({ user_id: c.dataset.userId, name: c.dataset.name, team_id: c.dataset.teamId });
    }
    return out;
  };

  function create(root, opts) {
    const o = opts || {};
    const now = o.now || (() => Date.now());
    let lastNotice = -Infinity;
    let composing = false;

    const notice = () => {
      const t = now();
      if (t - lastNotice < NOTICE_GAP_MS) return;
      lastNotice = t;
      if (o.onNotice) o.onNotice(NOTICE_MS);
    };

    const selection = () => {
      const sel = window.getSelection ? window.getSelection() : null;
      if (!sel || !sel.rangeCount) return null;
      const r = sel.getRangeAt(0);
      return root.contains(r.commonAncestorContainer) ? r : null;
    };

    const caretToEnd = () => {
      const sel = window.getSelection && window.getSelection();
      if (!sel) return;
      const r = document.createRange();
      r.selectNodeContents(root);
      r.collapse(false);
      sel.removeAllRanges();
      sel.addRange(r);
    };

    const insertNode = (node) => {
      let r = selection();
      if (!r) { caretToEnd(); r = selection(); }
      if (!r) { root.appendChild(node); return; }
      r.deleteContents();
      r.insertNode(node);
      r.setStartAfter(node);
      r.collapse(true);
      const sel = window.getSelection();
      sel.removeAllRanges();
      sel.addRange(r);
    };

    // Inserts typed, pasted or dictated text; false when it was refused.
    const insertText = (raw) => {
      const text = stripSpaces(raw);
      if (!text) return true;
      const r = selection();
      const selected = r ? count(r.toString()) : 0;
      if (!fits(count(textOf(root)), selected, text)) { notice(); return false; }
      insertNode(document.createTextNode(text));
      changed();
      return true;
    };

    const changed = () => {
      const text = textOf(root);
      if (count(text) > MAX && !root.querySelector('.mention-chip')) {
        root.textContent = cut(text);
        caretToEnd();
      }
      if (o.onChange) o.onChange();
    };

    root.addEventListener('compositionstart', () => { composing = true; });
    root.addEventListener('compositionend', () => { composing = false; changed(); });
    root.addEventListener('beforeinput', (e) => {
      const type = e.inputType || '';
      if (!type.startsWith('insert') || type === 'insertParagraph' || type === 'insertLineBreak') return;
      if (composing || type === 'insertCompositionText') return;
      const data = e.data || (e.dataTransfer && e.dataTransfer.getData('text/plain')) || '';
      e.preventDefault();
      insertText(data);
    });
    root.addEventListener('input', changed);
    root.addEventListener('paste', (e) => {
      e.preventDefault();
      const cd = e.clipboardData;
      const files = cd && cd.files ? [...cd.files] : [];
      const image = files.find((f) => /^image\//.test(f.type || ''));
      if (image) { if (o.onImage) o.onImage(image); return; }
      insertText(cd ? cd.getData('text/plain') || cd.getData('text') || '' : '');
    });
    root.addEventListener('keydown', (e) => {
      if (e.isComposing || composing) return;
      if (o.onKey && o.onKey(e)) return;
      if (e.key === ' ' || e.code === 'Space') { e.preventDefault(); return; }
      if (e.key !== 'Enter') return;
      e.preventDefault();
      if (e.ctrlKey && !e.shiftKey && !e.metaKey) {
        if (fits(count(textOf(root)), 0, '\n')) { insertNode(document.createElement('br')); changed(); } else notice();
        return;
      }
      if (!e.shiftKey && !e.metaKey && o.onSend) o.onSend();
    });

    return {
      el: root,
      text: () => textOf(root),
      mentions: () => chipsOf(root),
      isEmpty: () => textOf(root).trim() === '',
      clear: () => { root.textContent = ''; changed(); },
      insertText,
      insertNode: (node) => { insertNode(node); changed(); },
      // Fills the composer (a tip, an example, a copied bubble) with the caret at the end.
      fill: (text) => { root.textContent = cut(text); root.focus(); caretToEnd(); changed(); },
      focus: () => { try { root.focus(); } catch (_) { /* detached */ } },
      caretToEnd,
      selection,
    };
  }

  window.ChatComposer = Object.freeze({ MAX, count, stripSpaces, fits, cut, textOf, chipsOf, create });
})();
