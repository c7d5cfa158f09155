/* ChatImages: the one pending image, prepared before it is kept (at most
 * 1920 px on its longer side and 1.5 MiB, re-encoded as JPEG when needed), the
 * two image calls of the service and the texts their failures show. */
(() => {
  'use strict';
  const MAX_SIDE = 1920;
  const MAX_BYTES = 1572864;
  const QUALITIES = [0.85, 0.7, 0.55];
  const TYPES = ['image/jpeg', 'image/png', 'image/webp'];

  // What preparing an image of this size, byte count and type must do.
  const plan = (width, height, bytes, type) => {
    const longer = Math.max(width, height);
    const scale = longer > MAX_SIDE ? MAX_SIDE / longer : 1;
    const w = Math.max(1, Math.round(width * scale));
    const h = Math.max(1, Math.round(height * scale));
    const reencode = scale < 1 || bytes > MAX_BYTES || type !== 'image/jpeg';
    return { width: w, height: h, scaled: scale < 1, reencode, qualities: reencode ? QUALITIES.slice() : [] };
  };

  const jpgName = (name) => {
    const base = String(name || 'image').replace(/\.[^./\\]*$/, '') || 'image';
    return base + '.jpg';
  };

  const t = (key) => window.I18n.t(key);

  const decode = (file) => new Promise((resolve, reject) => {
    const url = URL.createObjectURL(file);
    const img = new Image();
    img.onload = () => { URL.revokeObjectURL(url); resolve(img); };
    img.onerror = () => { URL.revokeObjectURL(url); reject(new Error('decode')); };
    img.src = url;
  });

  const encode = (canvas, quality) => new Promise((resolve) => canvas.toBlob((b) => resolve(b), 'image/jpeg', quality));

  // Resolves with the file to keep, or rejects with the text to show.
  const prepare = async (file) => {
    if (!file || !/^image\//.test(file.type || '')) throw new Error(t('chat.image.only_images'));
    let img;
    try {
      if (!TYPES.includes(file.type)) throw new Error('type');
      img = await decode(file);
    } catch (_) {
      throw new Error(t('chat.image.unreadable'));
    }
    const p = plan(img.naturalWidth || img.width, img.naturalHeight || img.height, file.size, file.type);
    if (!p.reencode) return file;
    const canvas = document.createElement('canvas');
    canvas.width = p.width;
    canvas.height = p.height;
    const ctx = canvas.getContext('2d');
    if (!ctx) throw new Error(t('chat.image.unreadable'));
    ctx.fillStyle = '#fff';
    ctx.fillRect(0, 0, p.width, p.height);
    ctx.drawImage(img, 0, 0, p.width, p.height);
    for (const q of p.qualities) {
      const blob = await encode(canvas, q);
      if (blob && blob.size <= MAX_BYTES) return new File([blob], jpgName(file.name), { type: 'image/jpeg' });
    }
    throw new Error(t('chat.image.too_large'));
  };

  // ---- the service's image calls -----------------------------------------
  const has = (text, re) => re.test(String(text || ''));

  const quotaKind = (detail) => {
    if (has(detail, /过期|到期|续期|续费|expir|renew/i)) return 'gift_expired';
    if (has(detail, /token|充值|余额|top.?up|balance/i)) return 'paid_token';
    return 'gift_calls';
  };

  // The assistant text for a failed image call, tested in this order.
  const errorText = (status, detail) => {
    const d = typeof detail === 'string' ? detail : detail ? JSON.stringify(detail) : '';
    if (status === 401 || status === 403) return t('chat.image.err.login');
    if (status === 503 || has(d, /not configured|未配置|未开启|not enabled|disabled|api[ _-]?key|ai key/i)) return t('chat.image.err.not_enabled');
    if (has(d, /format|格式|image type|类型|mime|unsupported/i)) return t('chat.image.err.format');
    if (has(d, /size|too large|大小|过大|压缩|compress|\bmb\b/i)) return t('chat.image.err.size');
    if (has(d, /empty|空|no content|没有内容/i)) return t('chat.image.err.empty');
    if (status === 404 || status === 405) return t('chat.image.err.upgrading');
    // eslint-disable-next-line no-control-regex
    if (d && [...d].length <= 60 && !/^[\x00-\x7f]*$/.test(d) && !/Error|Exception|\[[A-Za-z_]+\]/.test(d)) return d;
    return t('chat.image.err.generic');
  };

  class ImageCallError extends Error {
    constructor(message, extra) { super(message); Object.assign(this, extra); }
  }

  // Multipart calls go only to the service's own address with its bearer token.
  const post = async (path, fields) => {
    const api = window.API;
    const form = new FormData();
    for (const [k, v] of fields) {
      if (v && typeof v === 'object' && 'name' in v) form.append(k, v, v.name);
      else form.append(k, v);
    }
    const headers = {};
    if (api && api.token) headers.Authorization = 'Bearer ' + api.token;
    let res;
    try {
      res = await fetch(api.baseURL + path, { method: 'POST', headers, body: form });
    } catch (_) {
      throw new ImageCallError(t('chat.image.err.network'), { network: true });
    }
    let body = {};
    try { body = (await res.json()) || {}; } catch (_) { body = {}; }
    if (res.ok) return body;
    const detail = body.detail === undefined ? '' : body.detail;
    if (res.status === 429) {
      const text = typeof detail === 'string' ? detail : '';
      throw new ImageCallError(text, { quota: true, kind: quotaKind(text), detail: text });
    }
    throw new ImageCallError(errorText(res.status, detail), { status: res.status });
  };

  const extractTodos = (file) => post('/api/ocr/extract-todos', [['file', file]]);
  const visionChat = (file, text, lang) => post('/api/ocr/vision-chat', [['file', file], ['text', text || ''], ['lang', lang]]);

  window.ChatImages = Object.freeze({ MAX_SIDE, MAX_BYTES, QUALITIES, plan, jpgName, prepare, errorText, quotaKind,
    extractTodos, visionChat });
})();
