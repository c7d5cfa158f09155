/* HabitCheckinCard: the check-in card of one habit, editable (amount, mood,
 * note, photos) or read-only (a recorded check-in). The page hands it the
 * habit and what to do on save and close; the card builds the request body. */
(() => {
  'use strict';

  const MOODS = ['😴', '😐', '🙂', '😄', '💪'];
  const MAX_PHOTOS = 3;
  const NOTE_MAX = 200;

  const esc = (v) => PageKit.escHtml(v == null ? '' : String(v));
  const t = (key, vars) => (window.I18n ? window.I18n.t(key, vars) : key);
  const el = (id) => document.getElementById(id);

  // The body of POST /api/habits/{id}/checkin.
  const checkinBody = (ctx) => {
    const body = {};
    if (ctx.accumulate) body.count_value = ctx.count;
    if (ctx.mood) body.mood_emoji = ctx.mood;
    const note = String(ctx.note || '').trim();
    if (note) body.note = note;
    if (ctx.images.length) body.images = ctx.images.slice();
    return body;
  };

  const stepperRange = (info) => ({ min: 1, max: Math.max(1, info.target_count - info.current) });

  const localTime = (iso) => {
    const d = new Date(iso);
    if (!iso || Number.isNaN(d.getTime())) return t('habit.time_unknown');
    return `${String(d.getHours()).padStart(2, '0')}:${String(d.getMinutes()).padStart(2, '0')}`;
  };

  let ctx = null;

  const facts = (info, progressKey, done, total) => {
    const pct = Math.min(100, Math.round((Math.min(done, total) / Math.max(1, total)) * 100));
    return `<dl class="hw-facts">`
      + `<dt>${esc(t('habit.fact_frequency'))}</dt><dd>${esc(info.frequency)}</dd>`
      + `<dt>${esc(t('habit.fact_target'))}</dt><dd>${esc(info.target)}</dd>`
      + `<dt>${esc(t('habit.fact_reminder'))}</dt><dd>${esc(info.reminders)}</dd>`
      + `<dt>${esc(t('habit.fact_mode'))}</dt><dd>${esc(info.mode)}</dd></dl>`
      + `<div class="hw-progress-row"><span>${esc(t(progressKey))}</span>`
      + `<span>${esc(`${Math.min(done, total)}/${total} ${info.unit}`)}</span></div>`
      + `<div class="hw-bar"><i style="width:${pct}%"></i></div>`;
  };

  const photosHtml = () => ctx.images.map((url, i) => {
    const shown = window.HabitPhotos.displayUrl(url);
    const img = shown ? `<img alt="" src="${esc(shown)}">` : '';
    const cross = ctx.readOnly ? '' : `<button type="button" class="hw-photo-x" data-photo="${i}" title="${esc(t('habit.remove_photo'))}">×</button>`;
    return `<span class="hw-photo">${img}${cross}</span>`;
  }).join('');

  const renderPhotos = () => {
    const box = el('hw-photos');
    if (box) box.innerHTML = photosHtml();
  };

  const saveLabel = () => (ctx.accumulate ? t('habit.save_amount', { n: ctx.count, unit: ctx.info.unit }) : t('habit.save_done'));

  const renderEditable = () => {
    const { info } = ctx;
    let amount;
    if (ctx.accumulate) {
      const r = stepperRange(info);
      amount = `<div class="hw-stepper"><button type="button" id="hw-minus">−</button><span id="hw-count">${ctx.count}</span>`
        + `<button type="button" id="hw-plus">+</button></div>`
        + `<div class="hw-hint">${esc(t('habit.record_hint', { n: r.max, unit: info.unit }))}</div>`;
    } else {
      amount = `<div class="hw-hint">${esc(info.target)} · ${esc(info.mode)}</div>`;
    }
    el('hw-card-body').innerHTML = facts(info, 'habit.progress_label', info.current, info.target_count) + amount
      + `<div class="hw-label">${esc(t('habit.mood_question'))}</div><div class="hw-moods">`
      + MOODS.map((m) => `<button type="button" class="hw-mood${ctx.mood === m ? ' on' : ''}" data-mood="${m}">${m}</button>`).join('')
      + `</div><div class="hw-label">${esc(t('habit.note_label'))}</div>`
      + `<textarea id="hw-note" maxlength="${NOTE_MAX}" placeholder="${esc(t('habit.note_placeholder'))}"></textarea>`
      + `<div class="hw-label">${esc(t('habit.photos_label'))}</div>`
      + `<div class="hw-photos" id="hw-photos"></div><input type="file" id="hw-file" accept="image/*" hidden>`
      + `<button type="button" class="hw-add-photo" id="hw-add-photo">+</button>`;
    el('hw-note').value = ctx.note;
    renderPhotos();
    el('hw-card-foot').innerHTML = `<button type="button" class="hw-btn" id="hw-cancel">${esc(t('habit.cancel'))}</button>`
      + `<button type="button" class="hw-btn primary" id="hw-save">${esc(saveLabel())}</button>`;
  };

  const renderReadOnly = () => {
    const { info } = ctx;
    const done = ctx.count;
    el('hw-card-body').innerHTML = facts(info, 'habit.progress_day_label', done, info.target_count)
      + `<div class="hw-row"><span>${esc(t('habit.day_record'))}</span><span>${esc(`${done} ${info.unit}`)}</span></div>`
      + `<div class="hw-label">${esc(t('habit.mood_felt'))}</div><div class="hw-value">${esc(ctx.mood || t('habit.not_filled'))}</div>`
      + `<div class="hw-label">${esc(t('habit.note_label'))}</div><div class="hw-value">${esc(ctx.note || t('habit.not_filled'))}</div>`
      + `<div class="hw-label">${esc(t('habit.photos_taken'))}</div>`
      + (ctx.images.length ? `<div class="hw-photos" id="hw-photos">${photosHtml()}</div>` : `<div class="hw-value">${esc(t('habit.no_photos'))}</div>`);
    el('hw-card-foot').innerHTML = `<button type="button" class="hw-btn" id="hw-cancel">${esc(t('habit.close'))}</button>`;
  };

  const renderHead = () => {
    const status = ctx.readOnly ? t('habit.status_done') : t('habit.status_pending');
    const subtitle = ctx.readOnly
      ? t('habit.readonly_subtitle', { date: ctx.date || '', time: localTime(ctx.checkedAt) })
      : ctx.info.subtitle;
    el('hw-card-head').innerHTML = `<span class="hw-card-icon">${esc(ctx.icon)}</span>`
      + `<div class="hw-card-titles"><div class="hw-card-title">${esc(ctx.title)}</div>`
      + `<div class="hw-card-sub">${esc(subtitle)}</div></div><span class="hw-chip">${esc(status)}</span>`;
  };

  const render = () => {
    renderHead();
    if (ctx.readOnly) renderReadOnly();
    else renderEditable();
  };

  const addPhoto = async (file) => {
    if (ctx.images.length >= MAX_PHOTOS) {
      ctx.toast(t('habit.photo_limit'));
      return;
    }
    ctx.toast(t('habit.uploading'));
    try {
      const small = await window.HabitPhotos.compress(file);
      const r = await window.HabitPhotos.upload(small, t);
      if (r && r.url) {
        ctx.images.push(String(r.url));
        renderPhotos();
      }
    } catch (e) {
      ctx.toast(e && e.key ? t(e.key) : window.PageKit.errorText(e) || t('habit.upload_failed'));
    }
  };

  const onClick = async (e) => {
    if (!ctx) return;
    const target = e.target;
    if (target.id === 'hw-cancel') return ctx.onClose();
    if (target.id === 'hw-minus' || target.id === 'hw-plus') {
      const r = stepperRange(ctx.info);
      ctx.count = Math.min(r.max, Math.max(r.min, ctx.count + (target.id === 'hw-plus' ? 1 : -1)));
      el('hw-count').textContent = String(ctx.count);
      el('hw-save').textContent = saveLabel();
      return;
    }
    const mood = target.closest && target.closest('[data-mood]');
    if (mood) {
      ctx.mood = ctx.mood === mood.dataset.mood ? '' : mood.dataset.mood;
      document.querySelectorAll('.hw-mood').forEach((b) => b.classList.toggle('on', b.dataset.mood === ctx.mood));
      return;
    }
    if (target.dataset && target.dataset.photo !== undefined) {
      ctx.images.splice(Number(target.dataset.photo), 1);
      renderPhotos();
      return;
    }
    if (target.id === 'hw-add-photo') {
      if (ctx.images.length >= MAX_PHOTOS) ctx.toast(t('habit.photo_limit'));
      else el('hw-file').click();
      return;
    }
    if (target.id === 'hw-save' && !ctx.saving) {
      ctx.note = el('hw-note').value;
      ctx.saving = true;
      try {
        await ctx.onSave(ctx.habitId, checkinBody(ctx));
      } finally {
        if (ctx) ctx.saving = false;
      }
    }
  };

  const open = (options) => {
    const h = options.habit;
    const info = window.HabitScheduleFormat.checkinInfo(h, t);
    ctx = {
      habitId: String(h.id), title: h.title || '', icon: h.icon || '✨', readOnly: !!options.readOnly,
      date: options.date || '', checkedAt: '', accumulate: info.accumulate, info,
      count: 1, mood: '', note: '', images: [], saving: false,
      onSave: options.onSave, onClose: options.onClose, toast: options.toast,
    };
    if (ctx.readOnly) {
      const log = options.log || null;
      ctx.count = log ? (info.accumulate ? Number(log.count_value) || 0 : 1) : 0;
      ctx.mood = (log && log.mood_emoji) || '';
      ctx.note = (log && log.note) || '';
      ctx.images = log && Array.isArray(log.images) ? log.images.map(String) : [];
      ctx.checkedAt = (log && log.checked_at) || '';
    }
    render();
    el('hw-card-mask').hidden = false;
  };

  const close = () => {
    ctx = null;
    el('hw-card-mask').hidden = true;
  };

  const bind = () => {
    el('hw-card').addEventListener('click', onClick);
    el('hw-card').addEventListener('change', (e) => {
      if (e.target.id === 'hw-file' && e.target.files && e.target.files[0]) {
        const file = e.target.files[0];
        e.target.value = '';
        addPhoto(file);
      }
    });
  };

  window.HabitCheckinCard = {
    open, close, bind, checkinBody, stepperRange, localTime,
    isOpen: () => !!ctx, context: () => ctx,
  };
})();
