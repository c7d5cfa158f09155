/* ChatAttach: the pending image (tray, paste, drop, file, screenshot), the
 * image conversation and the photo to-dos with their candidate cards, and the
 * camera viewfinder. */
(() => {
  'use strict';
  const kit = window.PageKit;
  const U = window.ChatUtil;
  const I = window.ChatImages;
  const t = (key, vars) => window.I18n.t(key, vars);
  const app = () => window.ChatApp;
  const $ = (id) => document.getElementById(id);
  const TITLE_MAX = 80;
  const RAW_MAX = 2000;

  let pendingImage = null; // { file, url }
  let imageBusy = false; // an image request runs: the "+" button spins
  const setBusy = (on) => {
    imageBusy = on;
    const plus = $('plusBtn');
    if (plus) plus.classList.toggle('spinning', on);
  };
  let camera = null; // { stream }

  const revoke = (url) => { try { if (url) URL.revokeObjectURL(url); } catch (_) { /* not ours */ } };
  const objectUrl = (file) => { try { return URL.createObjectURL(file); } catch (_) { return ''; } };

  const drawTray = () => {
    const tray = $('attachTray');
    if (!tray) return;
    tray.textContent = '';
    tray.hidden = !pendingImage;
    if (!pendingImage) return;
    const img = document.createElement('img');
    img.className = 'tray-thumb';
    img.src = pendingImage.url;
    img.addEventListener('click', () => openViewer(pendingImage.url));
    const x = document.createElement('button');
    x.type = 'button';
    x.className = 'tray-remove';
    x.textContent = '×';
    x.setAttribute('aria-label', t('chat.attach.remove'));
    x.addEventListener('click', () => drop());
    tray.append(img, x);
  };

  const openViewer = (url) => {
    window.__chatViewerUrl = url;
    const v = document.createElement('div');
    v.className = 'image-viewer';
    const img = document.createElement('img');
    img.src = url;
    v.appendChild(img);
    v.addEventListener('click', () => { v.remove(); window.__chatViewerUrl = null; });
    document.body.appendChild(v);
  };

  const drop = () => {
    if (pendingImage) revoke(pendingImage.url);
    pendingImage = null;
    drawTray();
    app().refreshSend();
  };

  // Prepares and keeps one image; a second one replaces the first and says so.
  const take = async (file) => {
    let ready;
    try {
      ready = await I.prepare(file);
    } catch (e) {
      app().toast(window.PageKit.errorText(e));
      return false;
    }
    const replacing = !!pendingImage;
    if (pendingImage) revoke(pendingImage.url);
    pendingImage = { file: ready, url: objectUrl(ready) };
    drawTray();
    app().refreshSend();
    if (replacing) app().toast(t('chat.attach.replaced'));
    return true;
  };

  // ---- sending the image -------------------------------------------------------
  const intro = () => app().botBubble(t('chat.ocr.intro'), false);

  const showImageError = (e) => {
    if (e && e.quota) { app().cardRow(window.ChatCards.quota(e.kind, e.detail)); return; }
    app().botBubble(window.PageKit.errorText(e) || t('chat.image.err.generic'), false);
  };

  const showCandidates = (todos) => {
    const tally = { pending: todos.length, added: 0, skipped: 0, failed: 0, summarised: false };
    intro();
    for (const todo of todos) app().cardRow(candidateCard(todo, tally));
  };

  const sendPending = async (caption) => {
    if (!pendingImage || app().state.isProcessing) return;
    const { file, url } = pendingImage;
    pendingImage = null;
    drawTray();
    app().userBubble(caption, [], url);
    const typing = app().typingRow();
    app().setProcessing(true);
    setBusy(true);
    try {
      const res = await I.visionChat(file, caption, app().lang());
      typing.remove();
      if (Array.isArray(res.todos) && res.todos.length) showCandidates(res.todos);
      else app().botBubble(res.reply || t('chat.no_result'));
    } catch (e) {
      typing.remove();
      showImageError(e);
    } finally {
      setBusy(false);
      app().setProcessing(false);
      app().refreshUsage();
    }
  };

  const photoTodos = async (file) => {
    const url = objectUrl(file);
    app().userBubble('', [], url);
    const typing = app().typingRow();
    app().setProcessing(true);
    setBusy(true);
    try {
      const res = await I.extractTodos(file);
      typing.remove();
      if (Array.isArray(res.todos) && res.todos.length) showCandidates(res.todos);
      else { app().botBubble(t('chat.ocr.none'), false); app().botBubble(t('chat.ocr.none_hint'), false); }
    } catch (e) {
      typing.remove();
      showImageError(e);
    } finally {
      setBusy(false);
      app().setProcessing(false);
      app().refreshUsage();
    }
  };

  // ---- the candidate to-do card -----------------------------------------------------
  const summary = (tally) => {
    if (tally.pending > 0 || tally.summarised) return;
    tally.summarised = true;
    const total = tally.added + tally.skipped + tally.failed;
    const line = app().botBubble(tally.failed
      ? t('chat.candidate.summary_failed', { added: tally.added, skipped: tally.skipped, failed: tally.failed })
      : t('chat.candidate.summary', { added: tally.added, skipped: tally.skipped }), false);
    if (tally.failed && tally.failed === total) line.classList.add('warn');
  };

  const candidateCard = (todo, tally) => {
    const C = window.ChatCards;
    const card = C.el('div', 'chat-card candidate-card');
    card.dataset.state = 'editable';
    const title = C.el('input', 'cand-title');
    title.maxLength = TITLE_MAX;
    title.value = String(todo.title || '').slice(0, TITLE_MAX);
    // Date and time chips open the wheel pickers; an empty one says what to pick.
    const value = { date: /^\d{4}-\d{2}-\d{2}$/.test(todo.date_hint || '') ? todo.date_hint : '',
      time: /^\d{2}:\d{2}$/.test(todo.time_hint || '') ? todo.time_hint : '' };
    const chip = (kind) => {
      const b = C.button('chip cand-' + kind);
      const draw = () => {
        b.textContent = value[kind] || t(kind === 'date' ? 'chat.candidate.pick_date' : 'chat.candidate.pick_time');
        b.classList.toggle('empty', !value[kind]);
      };
      b.addEventListener('click', () => C.pickWith(b, kind === 'date' ? window.WheelDatePicker : window.WheelTimePicker, value[kind],
        (v) => { value[kind] = v; b.classList.remove('flash'); draw(); }));
      draw();
      return b;
    };
    const dateIn = chip('date');
    const timeIn = chip('time');
    const raw = C.el('div', 'cand-raw', todo.raw_text || '');
    const rawToggle = C.button('link cand-raw-toggle', t('chat.candidate.expand'), () => {
      const open = raw.classList.toggle('open');
      rawToggle.textContent = t(open ? 'chat.candidate.collapse' : 'chat.candidate.expand');
    });
    rawToggle.hidden = true;
    // The toggle shows only when the source text overflows its line.
    requestAnimationFrame(() => { rawToggle.hidden = !(raw.scrollWidth > raw.clientWidth); });
    const status = C.el('div', 'cand-status');
    const actions = C.el('div', 'card-actions');
    let addedId = null;
    let outcome = null; // 'added' | 'skipped' | 'failed'
    const settle = (next) => {
      if (outcome === null) tally.pending--;
      else tally[outcome]--;
      outcome = next;
      if (next) tally[next]++;
      else tally.pending++;
      summary(tally);
    };
    const editable = () => {
      card.dataset.state = 'editable';
      status.textContent = '';
      actions.hidden = false;
    };
    const closed = (text, undo) => {
      actions.hidden = true;
      status.textContent = text;
      status.appendChild(C.button('link', t('chat.candidate.undo'), undo));
    };
    const add = async () => {
      if (!title.value.trim()) { app().toast(t('chat.candidate.title_empty')); return; }
      if (!value.date || !value.time) {
        if (!value.date) dateIn.classList.add('flash');
        if (!value.time) timeIn.classList.add('flash');
        app().toast(t('chat.candidate.need_time'));
        return;
      }
      try {
        const res = await window.API.request('POST', '/api/todos', { title: title.value.trim(),
          description: [...String(todo.raw_text || '')].slice(0, RAW_MAX).join(''),
          start_time: U.candidateStart(value.date, value.time) });
        addedId = res && (res.id || res.todo_id);
        card.dataset.state = 'added';
        settle('added');
        closed(t('chat.candidate.added'), undoAdd);
      } catch (e) {
        app().toast(String(window.PageKit.errorText(e) || '').slice(0, 100));
        if (outcome !== 'failed') settle('failed');
      }
    };
    const undoAdd = async () => {
      try {
        if (addedId) await window.API.request('DELETE', '/api/todos/' + encodeURIComponent(addedId));
      } catch (e) {
        app().toast(String(window.PageKit.errorText(e) || '').slice(0, 80));
        return;
      }
      addedId = null;
      settle(null);
      editable();
    };
    const skip = () => {
      card.dataset.state = 'skipped';
      settle('skipped');
      closed(t('chat.candidate.skipped'), () => { settle(null); editable(); });
    };
    actions.append(C.button('card-btn', t('chat.candidate.skip'), skip), C.button('card-btn primary', t('chat.candidate.add'), add));
    const when = C.el('div', 'cand-when');
    when.append(dateIn, timeIn);
    card.append(title, when, raw, rawToggle, actions, status,
      C.el('div', 'card-foot', t('chat.candidate.foot_source') + ' · ' + t('chat.candidate.foot_note')));
    return card;
  };

  // ---- screenshot and camera ------------------------------------------------------
  const screenshot = async () => {
    let url;
    try {
      url = await kit.invoke('start_screenshot_capture', { consumeResult: true });
    } catch (_) {
      app().toast(t('chat.attach.screenshot_failed'));
      return;
    }
    if (!url) return;
    try {
      const blob = await (await fetch(url)).blob();
      await take(new File([blob], `quon-screenshot-${Date.now()}.png`, { type: 'image/png' }));
      app().composer.focus();
    } catch (_) {
      app().toast(t('chat.attach.screenshot_failed'));
    }
  };

  // Beauty levels: 0 off, 1 natural (the default); the choice is kept.
  const BEAUTY = ['', 'brightness(1.06) saturate(1.06) contrast(0.97) blur(0.5px)'];
  const beautyLevel = () => (kit.storage.get('quon_cam_beauty') === '0' ? 0 : 1);
  const applyBeauty = () => {
    const v = $('cameraView');
    const level = beautyLevel();
    v.querySelector('video').style.filter = BEAUTY[level] || 'none';
    v.querySelector('.cam-beauty').textContent = t(level ? 'chat.camera.beauty_on' : 'chat.camera.beauty_off');
  };

  const closeCamera = () => {
    if (!camera) return;
    try { for (const track of camera.stream.getTracks()) track.stop(); } catch (_) { /* already stopped */ }
    camera = null;
    const v = $('cameraView');
    if (v) v.hidden = true;
    kit.invoke('restore_chat_after_camera').catch(() => {});
  };

  const openCamera = async () => {
    const md = navigator.mediaDevices;
    if (!md || typeof md.getUserMedia !== 'function') { app().botBubble(t('chat.camera.none'), false); return false; }
    let stream;
    try {
      stream = await md.getUserMedia({ video: { facingMode: 'user' }, audio: false });
    } catch (e) {
      const denied = e && (e.name === 'NotAllowedError' || e.name === 'SecurityError' || e.name === 'PermissionDeniedError');
      app().botBubble(t(denied ? 'chat.camera.denied' : 'chat.camera.none'), false);
      return false;
    }
    camera = { stream };
    const v = $('cameraView');
    const video = v.querySelector('video');
    try { video.srcObject = stream; } catch (_) { /* no video element support */ }
    v.hidden = false;
    applyBeauty();
    kit.invoke('center_chat_for_camera').catch(() => {});
    return true;
  };

  const capture = async (save) => {
    const video = $('cameraView').querySelector('video');
    const canvas = document.createElement('canvas');
    canvas.width = video.videoWidth || 640;
    canvas.height = video.videoHeight || 480;
    const ctx = canvas.getContext('2d');
    ctx.translate(canvas.width, 0);
    ctx.scale(-1, 1);
    if (beautyLevel()) ctx.filter = BEAUTY[beautyLevel()];
    ctx.drawImage(video, 0, 0, canvas.width, canvas.height);
    const blob = await new Promise((r) => canvas.toBlob(r, 'image/jpeg', 0.92));
    if (!save) {
      closeCamera();
      photoTodos(new File([blob], 'camera-shot.jpg', { type: 'image/jpeg' }));
      return;
    }
    const n = new Date();
    const stamp = `${U.ymd(n).replace(/-/g, '')}-${U.pad(n.getHours())}${U.pad(n.getMinutes())}${U.pad(n.getSeconds())}`;
    const bytes = Array.from(new Uint8Array(await blob.arrayBuffer()));
    try {
      const path = await kit.invoke('save_image_bytes_as', { data: bytes, fileName: `quon-photo-${stamp}.jpg` });
      if (path) app().toast(t('chat.camera.saved'));
    } catch (_) { app().toast(t('chat.camera.save_failed')); }
  };

  const pickFile = () => {
    const input = $('imageFile');
    window.ChatModes.markPickerOpening();
    input.value = '';
    input.click();
  };

  const bind = () => {
    const file = $('imageFile');
    file.addEventListener('change', () => {
      window.ChatModes.markPickerClosed();
      const f = file.files && file.files[0];
      if (f) take(f);
    });
    // A chooser closed without a choice is closed too.
    file.addEventListener('cancel', () => window.ChatModes.markPickerClosed());
    $('cameraView').querySelector('.cam-cancel').addEventListener('click', closeCamera);
    $('cameraView').querySelector('.cam-beauty').addEventListener('click', () => {
      kit.storage.set('quon_cam_beauty', String((beautyLevel() + 1) % BEAUTY.length));
      applyBeauty();
    });
    $('cameraView').querySelector('.cam-todo').addEventListener('click', () => capture(false));
    $('cameraView').querySelector('.cam-save').addEventListener('click', () => capture(true));
    document.addEventListener('dragover', (e) => { e.preventDefault(); document.body.classList.add('drag-over'); });
    document.addEventListener('dragleave', (e) => { if (!e.relatedTarget) document.body.classList.remove('drag-over'); });
    document.addEventListener('drop', (e) => {
      e.preventDefault();
      document.body.classList.remove('drag-over');
      const files = e.dataTransfer ? [...e.dataTransfer.files] : [];
      const image = files.find((f) => /^image\//.test(f.type || ''));
      if (image) take(image);
      else if (files.length) app().toast(t('chat.image.only_images'));
    });
  };

  window.ChatAttach = {
    pending: () => pendingImage,
    busy: () => imageBusy,
    take, drop, sendPending, photoTodos, candidateCard, screenshot, openCamera, closeCamera, pickFile,
    reset: () => { drop(); closeCamera(); if (window.ChatVoice) window.ChatVoice.cancel(); },
  };
  kit.onReady(bind);
})();
