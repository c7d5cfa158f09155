/* The note editor's image viewer, dropped files, lazy body images and the
 * readability menu of the transparent dark window. */
(() => {
  'use strict';

  const t = (key, vars) => window.I18n.t(key, vars);
  const ZOOM_MIN = 0.5;
  const ZOOM_MAX = 8;
  const LAZY_MARGIN = 720;
  const LAZY_DROP_MS = 12000;
  const READABILITY_KEY = 'note_editor_readability_v1';
  const READABILITY = [['light', 'note_editor.read.light'], ['standard', 'note_editor.read.standard'], ['strong', 'note_editor.read.strong']];
  const pad = (n) => String(n).padStart(2, '0');

  // "quon-photo-{yyyyMMdd}-{HHmmss}.jpg"
  const photoName = (d = new Date()) =>
    `quon-photo-${d.getFullYear()}${pad(d.getMonth() + 1)}${pad(d.getDate())}-${pad(d.getHours())}${pad(d.getMinutes())}${pad(d.getSeconds())}.jpg`;
  const clampZoom = (z) => Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, z));
  const readability = (v) => (READABILITY.some((r) => r[0] === v) ? v : 'standard');

  // An image far from the visible area loses its address after a while; near again, it gets it back.
  const lazyAction = (rect, view, hidden) => {
    if (hidden) return 'drop';
    const near = rect.bottom >= -LAZY_MARGIN && rect.top <= view + LAZY_MARGIN;
    return near ? 'load' : 'far';
  };

  const make = (app) => {
    const $ = (id) => document.getElementById(id);
    const content = $('ne-content');
    let viewer = null;
    let menu = null;

    // ---- the viewer ----
    const viewable = () => [...document.querySelectorAll('#ne-content img, #ne-images img, #ne-content figure.ne-mermaid-block')]
      .filter((el) => (el.tagName === 'IMG' ? !!(el.currentSrc || el.src || el.dataset.lazySrc) : true));
    const sourceOf = async (el) => {
      if (el.tagName !== 'IMG') return window.QuonMermaid ? window.QuonMermaid.previewDataUrl(el) : '';
      const card = el.closest('figure.ne-att-card');
      const id = card && card.getAttribute('data-att-id');
      if (id && !id.startsWith('tmp-')) {
        try {
          const r = await app.attachments.urlsOf(id);
          if (r && r.url) return r.url;
        } catch (_) { /* the shown address below */ }
      }
      return el.currentSrc || el.src || el.dataset.lazySrc || '';
    };
    const close = () => {
      if (viewer) viewer.box.remove();
      viewer = null;
    };
    const show = async (index) => {
      const list = viewer.list;
      viewer.index = (index + list.length) % list.length;
      viewer.zoom = 1;
      viewer.x = 0;
      viewer.y = 0;
      const shown = viewer;
      const src = await sourceOf(list[viewer.index]);
      // Closed or reopened while the picture was on its way.
      if (viewer !== shown) return;
      viewer.img.src = src;
      viewer.counter.textContent = list.length > 1 ? `${viewer.index + 1} / ${list.length}` : '';
      viewer.prev.hidden = viewer.next.hidden = list.length < 2;
      place();
    };
    const place = () => { viewer.img.style.transform = `translate(${viewer.x}px, ${viewer.y}px) scale(${viewer.zoom})`; };
    const open = (el) => {
      close();
      const list = viewable();
      const at = Math.max(0, list.indexOf(el));
      const box = document.createElement('div');
      box.className = 'ne-viewer';
      box.id = 'ne-viewer';
      const img = document.createElement('img');
      img.className = 'ne-viewer-img';
      img.alt = '';
      img.draggable = false;
      const counter = document.createElement('div');
      counter.className = 'ne-viewer-count';
      const arrow = (cls, text, step) => {
        const b = document.createElement('button');
        b.type = 'button';
        b.className = `ne-viewer-arrow ${cls}`;
        b.textContent = text;
        b.addEventListener('click', (e) => { e.stopPropagation(); show(viewer.index + step); });
        return b;
      };
      const prev = arrow('prev', '‹', -1);
      const next = arrow('next', '›', 1);
      box.append(img, prev, next, counter);
      document.body.appendChild(box);
      viewer = { box, img, counter, prev, next, list: list.length ? list : [el], index: at, zoom: 1, x: 0, y: 0, drag: null };
      box.addEventListener('click', (e) => { if (e.target === box) close(); });
      box.addEventListener('wheel', (e) => {
        e.preventDefault();
        viewer.zoom = clampZoom(viewer.zoom * (e.deltaY < 0 ? 1.15 : 1 / 1.15));
        place();
      }, { passive: false });
      img.addEventListener('mousedown', (e) => {
        if (e.button !== 0) return;
        e.preventDefault();
        viewer.drag = { x: e.clientX - viewer.x, y: e.clientY - viewer.y };
      });
      box.addEventListener('mousemove', (e) => {
        if (!viewer || !viewer.drag) return;
        viewer.x = e.clientX - viewer.drag.x;
        viewer.y = e.clientY - viewer.drag.y;
        place();
      });
      box.addEventListener('mouseup', () => { if (viewer) viewer.drag = null; });
      img.addEventListener('contextmenu', (e) => { e.preventDefault(); imageMenu(e.clientX, e.clientY); });
      return show(at);
    };

    const imageBytes = async () => {
      const res = await fetch(viewer.img.src);
      return res.blob();
    };
    const imageMenu = (x, y) => {
      closeMenu();
      menu = document.createElement('div');
      menu.className = 'ne-menu';
      menu.id = 'ne-viewer-menu';
      for (const [act, key] of [['copy', 'note_editor.viewer.copy'], ['save', 'note_editor.viewer.save']]) {
        const b = document.createElement('button');
        b.type = 'button';
        b.className = 'ne-menu-item';
        b.dataset.act = act;
        b.textContent = t(key);
        b.addEventListener('click', async () => {
          closeMenu();
          try {
            const blob = await imageBytes();
            if (act === 'copy') {
              const png = await toPng(blob);
              await navigator.clipboard.write([new window.ClipboardItem({ 'image/png': png })]);
              app.toast(t('note_editor.viewer.copied'));
            } else {
              const data = [...new Uint8Array(await blob.arrayBuffer())];
              await window.PageKit.invoke('save_image_bytes_as', { data, fileName: photoName() });
            }
          } catch (e) { app.toastError(window.PageKit.errorText(e) || t('note_editor.failed')); }
        });
        menu.appendChild(b);
      }
      document.body.appendChild(menu);
      menu.style.left = `${Math.max(8, Math.min(x, window.innerWidth - (menu.offsetWidth || 160) - 8))}px`;
      menu.style.top = `${Math.max(8, Math.min(y, window.innerHeight - (menu.offsetHeight || 80) - 8))}px`;
    };
    const toPng = async (blob) => {
      if (blob.type === 'image/png') return blob;
      const bmp = await window.createImageBitmap(blob);
      const c = document.createElement('canvas');
      c.width = bmp.width;
      c.height = bmp.height;
      c.getContext('2d').drawImage(bmp, 0, 0);
      return new Promise((r, j) => c.toBlob((b) => (b ? r(b) : j(new Error('png'))), 'image/png'));
    };
    const closeMenu = () => { if (menu) menu.remove(); menu = null; };

    // ---- readability (transparent dark window only) ----
    const applyReadability = (v) => {
      const value = readability(v);
      document.documentElement.setAttribute('data-note-readability', value);
      document.body.setAttribute('data-note-readability', value);
      return value;
    };
    const emptyChrome = (target) => {
      if (!target.closest) return false;
      if (target.closest('#ne-doc, button, input, select, textarea, .ne-menu, .ne-pop, .ne-rail-row, .ne-share-mask, .ne-viewer')) return false;
      return !!target.closest('#ne-top, #ne-toolbar') || !target.closest('#ne-rail, #ne-side');
    };
    const readabilityMenu = (x, y) => {
      closeMenu();
      menu = document.createElement('div');
      menu.className = 'ne-menu';
      menu.id = 'ne-readability-menu';
      const now = readability(window.PageKit.storage.get(READABILITY_KEY));
      for (const [value, key] of READABILITY) {
        const b = document.createElement('button');
        b.type = 'button';
        b.className = value === now ? 'ne-menu-item active' : 'ne-menu-item';
        b.dataset.value = value;
        b.textContent = t(key);
        b.addEventListener('click', () => {
          closeMenu();
          window.PageKit.storage.set(READABILITY_KEY, applyReadability(value));
        });
        menu.appendChild(b);
      }
      document.body.appendChild(menu);
      menu.style.left = `${Math.max(8, Math.min(x, window.innerWidth - (menu.offsetWidth || 160) - 8))}px`;
      menu.style.top = `${Math.max(8, Math.min(y, window.innerHeight - (menu.offsetHeight || 110) - 8))}px`;
    };

    // ---- lazy body images ----
    const far = new Map();  // img -> timer
    const lazyPass = () => {
      const view = window.innerHeight;
      for (const img of content.querySelectorAll('img')) {
        const action = lazyAction(img.getBoundingClientRect(), view, document.hidden);
        if (action === 'load') {
          window.clearTimeout(far.get(img));
          far.delete(img);
          if (!img.getAttribute('src') && img.dataset.lazySrc) { img.src = img.dataset.lazySrc; delete img.dataset.lazySrc; }
        } else if (action === 'drop') {
          drop(img);
        } else if (!far.has(img) && img.getAttribute('src')) {
          far.set(img, window.setTimeout(() => { far.delete(img); if (img.isConnected) drop(img); }, LAZY_DROP_MS));
        }
      }
    };
    const drop = (img) => {
      const src = img.getAttribute('src');
      if (!src || src.startsWith('blob:')) return;
      img.dataset.lazySrc = src;
      img.removeAttribute('src');
    };
    let lazyQueued = false;
    const queueLazy = () => {
      if (lazyQueued) return;
      lazyQueued = true;
      window.requestAnimationFrame(() => { lazyQueued = false; lazyPass(); });
    };

    const bind = () => {
      applyReadability(window.PageKit.storage.get(READABILITY_KEY));
      content.setAttribute('data-lazy', '1');
      document.addEventListener('click', (e) => {
        const img = e.target.closest && e.target.closest('#ne-content img, #ne-images img');
        // A card still uploading or failed keeps its own click (the retry).
        if (img && !img.closest('figure.is-error, figure.is-pending')) open(img);
        if (menu && !menu.contains(e.target)) closeMenu();
      });
      content.addEventListener('dblclick', (e) => {
        const fig = e.target.closest && e.target.closest('figure.ne-mermaid-block');
        if (fig) open(fig);
      });
      document.addEventListener('keydown', (e) => {
        if (!viewer) return;
        if (e.key === 'Escape') close();
        else if (e.key === 'ArrowLeft') show(viewer.index - 1);
        else if (e.key === 'ArrowRight') show(viewer.index + 1);
      });
      document.addEventListener('contextmenu', (e) => {
        if (!document.body.hasAttribute('data-transparent-window') || !emptyChrome(e.target)) return;
        e.preventDefault();
        readabilityMenu(e.clientX, e.clientY);
      });
      // Files dropped on the window: images to the images, the rest to the files.
      document.addEventListener('dragover', (e) => { if (e.dataTransfer && [...(e.dataTransfer.types || [])].includes('Files')) e.preventDefault(); });
      document.addEventListener('drop', (e) => {
        const files = [...((e.dataTransfer && e.dataTransfer.files) || [])];
        if (!files.length) return;
        e.preventDefault();
        if (app.readonly || !app.note) return;
        const images = files.filter((f) => /^image\//.test(f.type));
        const others = files.filter((f) => !/^image\//.test(f.type));
        (async () => {
          if (images.length) await app.attachments.addImages(images);
          if (others.length) await app.attachments.addFiles(others);
        })();
      });
      $('ne-doc').addEventListener('scroll', queueLazy, { passive: true });
      window.addEventListener('resize', queueLazy);
      document.addEventListener('visibilitychange', queueLazy);
    };

    return { bind, open, close, lazyPass, applyReadability, get viewer() { return viewer; } };
  };

  window.NoteViewer = { make, photoName, clampZoom, readability, lazyAction };
})();
