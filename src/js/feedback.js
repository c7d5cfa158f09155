/* The feedback window: category, text, up to three pictures uploaded as they
 * are chosen, an optional contact; it closes itself after a submission. */
(() => {
  'use strict';
  const kit = window.PageKit;
  const FB_IMG_MAX = 3;
  const FB_IMG_MAX_BYTES = 2 * 1024 * 1024;
  const TEXT_MAX = 500;
  const CLOSE_AFTER_MS = 1000;
  const TYPES = ['image/jpeg', 'image/jpg', 'image/png'];
  // Used only when the service API object did not load.
  const FALLBACK_SERVICE = String(window.__NORLET_SERVICE__ || '');

  const $ = (id) => document.getElementById(id);
  const t = (key, vars) => (window.I18n ? window.I18n.t(key, vars) : key);
  const serviceBase = () => (window.API && window.API.baseURL) || FALLBACK_SERVICE;
  const authorization = () => (window.API && window.API.token ? 'Bearer ' + window.API.token : '');

  let category = 'other';
  let submitted = false;
  const pictures = []; // { el, url } in thumbnail order; url empty while uploading

  const closeWindow = () => {
    try {
      const p = kit.host().window.getCurrentWindow().close();
      if (p && typeof p.catch === 'function') p.catch((e) => console.error('[Feedback] 关闭窗口失败:', e));
    } catch (e) {
      console.error('[Feedback] 关闭窗口失败:', e);
    }
  };

  const tip = (text, tone) => {
    const el = $('fbTip');
    el.textContent = text || '';
    el.className = 'fb-tip' + (tone ? ' ' + tone : '');
  };

  const countText = () => { $('fbCounter').textContent = `${$('fbContent').value.length} / ${TEXT_MAX}`; };
  const refreshAdd = () => { $('fbAdd').hidden = pictures.length >= FB_IMG_MAX; };

  const localPreview = (file) => {
    try { return window.URL && typeof window.URL.createObjectURL === 'function' ? window.URL.createObjectURL(file) : ''; } catch (_) { return ''; }
  };

  const forget = (pic) => {
    const i = pictures.indexOf(pic);
    if (i >= 0) pictures.splice(i, 1);
    pic.el.remove();
    refreshAdd();
  };

  const upload = async (file) => {
    const form = new window.FormData();
    form.append('file', file, file.name || 'image.png');
    const res = await fetch(serviceBase() + '/api/feedback/images', { method: 'POST', headers: { Authorization: authorization() }, body: form });
    if (!res.ok) throw new Error('HTTP ' + res.status);
    const body = await res.json();
    if (!body || !body.url) throw new Error('no url');
    return String(body.url);
  };

  const addPicture = (file) => {
    const el = document.createElement('div');
    el.className = 'fb-thumb uploading';
    const img = document.createElement('img');
    img.alt = '';
    const src = localPreview(file);
    if (src) img.src = src;
    el.appendChild(img);
    $('fbImages').insertBefore(el, $('fbAdd'));
    const pic = { el, url: '' };
    pictures.push(pic);
    refreshAdd();
    upload(file).then((url) => {
      pic.url = url;
      el.classList.remove('uploading');
      const remove = document.createElement('button');
      remove.type = 'button';
      remove.className = 'fb-remove';
      remove.textContent = '×';
      remove.title = t('feedback.images_remove');
      remove.setAttribute('aria-label', remove.title);
      remove.addEventListener('click', () => forget(pic));
      el.appendChild(remove);
      tip('', '');
    }, (e) => {
      console.error('[Feedback] 附图上传失败:', e);
      forget(pic);
      tip(t('feedback.images_upload_err'), 'danger');
    });
  };

  const takeFiles = (files) => {
    for (const file of files) {
      if (pictures.length >= FB_IMG_MAX) {
        tip(t('feedback.images_max_fmt', { max: FB_IMG_MAX }), 'danger');
        return;
      }
      if (!TYPES.includes(String(file.type || '').toLowerCase())) {
        tip(t('feedback.images_type_err'), 'danger');
        continue;
      }
      if (file.size > FB_IMG_MAX_BYTES) {
        tip(t('feedback.images_size_err'), 'danger');
        continue;
      }
      addPicture(file);
    }
  };

  const submit = async () => {
    if (submitted) return;
    const content = $('fbContent').value.trim();
    if (!content) {
      tip(t('feedback.tip_empty'), 'danger');
      return;
    }
    const btn = $('fbSubmit');
    btn.disabled = true;
    btn.textContent = t('feedback.tip_submitting');
    // Pictures still uploading are not waited for.
    const images = pictures.filter((p) => p.url).map((p) => p.url);
    try {
      const res = await fetch(serviceBase() + '/api/feedback', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', Authorization: authorization() },
        body: JSON.stringify({ content, contact: $('fbContact').value.trim(), category, images }),
      });
      if (!res.ok) throw new Error('HTTP ' + res.status);
      submitted = true;
      tip(t('feedback.tip_success'), 'ok');
      setTimeout(closeWindow, CLOSE_AFTER_MS);
    } catch (e) {
      console.error('[Feedback] 提交反馈失败:', e);
      tip(t('feedback.tip_failed'), 'danger');
      btn.disabled = false;
      btn.textContent = t('feedback.submit');
    }
  };

  const start = () => {
    if (window.I18n) window.I18n.apply(document);
    $('closeBtn').addEventListener('click', closeWindow);
    $('fbCancel').addEventListener('click', closeWindow);
    document.addEventListener('keydown', (e) => { if (e.key === 'Escape' && !e.defaultPrevented) closeWindow(); });
    for (const tab of document.querySelectorAll('.fb-tabs [data-type]')) {
      tab.addEventListener('click', () => {
        category = tab.getAttribute('data-type');
        for (const other of document.querySelectorAll('.fb-tabs [data-type]')) other.classList.toggle('active', other === tab);
      });
    }
    $('fbContent').addEventListener('input', countText);
    $('fbAdd').addEventListener('click', () => $('fbFile').click());
    $('fbFile').addEventListener('change', () => {
      const files = Array.from($('fbFile').files || []);
      $('fbFile').value = '';
      takeFiles(files);
    });
    $('fbSubmit').addEventListener('click', submit);
    window.addEventListener('i18n:changed', () => {
      if (!$('fbSubmit').disabled) $('fbSubmit').textContent = t('feedback.submit');
    });
    countText();
  };

  kit.onReady(start);
  window.FeedbackPage = { takeFiles, submit, category: () => category };
})();
