/* HabitPhotos: the check-in photos: compressed in the page (long side at most
 * 2048 px, at most 1.5 MiB, JPEG) and uploaded to the service the page is
 * signed in to, never anywhere else. */
(() => {
  'use strict';

  const MAX_SIDE = 2048;
  const MAX_BYTES = 1572864;
  const QUALITIES = [0.85, 0.7];

  class PhotoError extends Error {
    constructor(key, message) {
      super(message || key);
      this.key = key;
    }
  }

  // Keep the file as it is, or the size to draw it at.
  const plan = ({ width, height, size, type }) => {
    const long = Math.max(width, height);
    if (long <= MAX_SIDE && size <= MAX_BYTES && type === 'image/jpeg') return { keep: true };
    const k = long > MAX_SIDE ? MAX_SIDE / long : 1;
    return { keep: false, width: Math.round(width * k), height: Math.round(height * k) };
  };

  const jpegName = (name) => `${String(name || 'photo').replace(/\.[^./\\]*$/, '') || 'photo'}.jpg`;

  const decode = (file) => new Promise((resolve, reject) => {
    const url = URL.createObjectURL(file);
    const img = new Image();
    img.onload = () => { URL.revokeObjectURL(url); resolve(img); };
    img.onerror = () => { URL.revokeObjectURL(url); reject(new PhotoError('habit.decode_failed')); };
    img.src = url;
  });

  const encode = (canvas, quality) => new Promise((resolve) => {
    try { canvas.toBlob((b) => resolve(b || null), 'image/jpeg', quality); } catch (_) { resolve(null); }
  });

  const compress = async (file) => {
    const img = await decode(file);
    const p = plan({ width: img.naturalWidth, height: img.naturalHeight, size: file.size, type: file.type });
    if (p.keep) return file;
    const canvas = document.createElement('canvas');
    const ctx = canvas.getContext && canvas.getContext('2d');
    if (!ctx) throw new PhotoError('habit.compress_failed');
    canvas.width = p.width;
    canvas.height = p.height;
    ctx.drawImage(img, 0, 0, p.width, p.height);
    let blob = null;
    for (const q of QUALITIES) {
      blob = await encode(canvas, q);
      if (!blob) throw new PhotoError('habit.compress_failed');
      if (blob.size <= MAX_BYTES) break;
    }
    if (blob.size > MAX_BYTES) throw new PhotoError('habit.too_large');
    return new File([blob], jpegName(file.name), { type: 'image/jpeg' });
  };

  // POST /api/habits/log-images with the one field `file`; the service's `url`.
  const upload = async (file, t) => {
    const api = window.API;
    const form = new FormData();
    form.append('file', file);
    const headers = api && api.token ? { Authorization: `Bearer ${api.token}` } : {};
    const res = await fetch(`${api ? api.baseURL : ''}/api/habits/log-images`, { method: 'POST', headers, body: form });
    let body = {};
    try { body = await res.json(); } catch (_) { body = {}; }
    if (!res.ok) throw new Error((body && typeof body.detail === 'string' && body.detail) || t('habit.upload_status', { status: res.status }));
    return body;
  };

  // Shown only from the service itself or an absolute http(s) address.
  const displayUrl = (url) => {
    const text = String(url || '');
    if (/^https?:\/\//i.test(text)) return text;
    // Any other scheme (javascript:, data:, file:) or a host-relative "//" address is not shown.
    if (!text || /^[a-z][a-z0-9+.-]*:/i.test(text) || text.startsWith('//')) return '';
    const base = window.API ? String(window.API.baseURL || '') : '';
    return base + (text.startsWith('/') ? '' : '/') + text;
  };

  window.HabitPhotos = { plan, jpegName, compress, upload, displayUrl, PhotoError, MAX_SIDE, MAX_BYTES };
})();
