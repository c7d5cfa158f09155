/* The slider puzzle that guards sending an SMS code: the knob is dragged until
 * the piece fits its gap, and the release sends the code with that position. */
(() => {
  'use strict';

  const L = window.LoginPage;
  const { $ } = L;

  const DEFAULTS = { width: 280, height: 150, piece: 50, targetY: 50 };
  const TRACK_DEFAULT_PX = 280;
  const KNOB_DEFAULT_PX = 44;
  const NEAR_SHARE = 0.85;
  const CLOSE_AFTER_PASS_MS = 600;
  const RELOAD_AFTER_MISS_MS = 700;
  const CLOSE_AFTER_FAILURE_MS = 1500;

  const p = { id: null, pending: null, x: 0, dragging: false, submitting: false, ...DEFAULTS };

  const tip = (key) => L.setText($('captchaTip'), key);
  const loading = (key) => {
    $('captchaLoading').hidden = false;
    L.setText($('captchaLoading'), key);
  };

  const isOpen = () => $('captchaModal').classList.contains('open');

  const trackRange = () => {
    const track = $('captchaTrack').clientWidth || TRACK_DEFAULT_PX;
    const knob = $('captchaKnob').offsetWidth || KNOB_DEFAULT_PX;
    return Math.max(1, track - knob);
  };

  // The knob moves along the track; the piece moves the same share of the image.
  const setKnob = (px) => {
    const range = trackRange();
    const k = Math.min(Math.max(0, px), range);
    p.x = (k / range) * (p.width - p.piece);
    $('captchaKnob').style.left = `${k}px`;
    $('captchaPiece').style.left = `${p.x}px`;
    const near = k >= range * NEAR_SHARE;
    $('captchaTrack').classList.toggle('near', near);
    if (p.dragging) tip(near ? 'captcha.tip.near' : 'captcha.tip.drag');
  };

  const imageUrl = (path) => {
    const base = String(API.baseURL).replace(/\/+$/, '');
    return `${base}${path}${String(path).includes('?') ? '&' : '?'}t=${Date.now()}`;
  };

  const load = async () => {
    p.id = null;
    p.dragging = false;
    p.submitting = false;
    setKnob(0);
    tip('captcha.tip.idle');
    loading('common.loading');
    try {
      const c = await API.captchaNew();
      p.id = c.captcha_id;
      p.width = c.width || DEFAULTS.width;
      p.height = c.height || DEFAULTS.height;
      p.piece = c.piece_size || DEFAULTS.piece;
      p.targetY = c.target_y || DEFAULTS.targetY;
      Object.assign($('captchaStage').style, { width: `${p.width}px`, height: `${p.height}px` });
      Object.assign($('captchaPiece').style, { top: `${p.targetY}px`, width: `${p.piece}px`, height: `${p.piece}px` });
      let waiting = 2;
      for (const [img, path] of [[$('captchaBg'), c.bg_url], [$('captchaPiece'), c.piece_url]]) {
        img.onload = () => { if (--waiting === 0) $('captchaLoading').hidden = true; };
        img.onerror = () => loading('captcha.image_failed');
        img.src = imageUrl(path);
      }
    } catch (e) {
      $('captchaLoading').hidden = false;
      L.showMsg($('captchaLoading'), L.serviceText(e, 'captcha.load_failed'));
    }
    L.fitWindow();
  };

  const open = (pending) => {
    p.pending = pending;
    $('captchaModal').classList.add('open');
    load();
  };

  const close = () => {
    $('captchaModal').classList.remove('open');
    p.dragging = false;
    p.submitting = false;
  };

  const submit = async () => {
    if (p.submitting || !p.pending) return;
    p.submitting = true;
    tip('captcha.tip.ok');
    const pending = p.pending;
    try {
      await API.sendSmsCode(pending.phone, pending.purpose, p.id, String(Math.round(p.x)));
      tip('captcha.passed');
      L.smsSent(pending.purpose);
      setTimeout(close, CLOSE_AFTER_PASS_MS);
    } catch (e) {
      const text = L.errText(e, I18n.t('common.err.send_failed'));
      L.showMsg($('captchaTip'), { text });
      if (L.PUZZLE_WORDS.test(text)) {
        setTimeout(load, RELOAD_AFTER_MISS_MS);
      } else {
        L.showMsg(pending.purpose === 'register' ? $('regMsg') : $('loginMsg'), { text });
        setTimeout(close, CLOSE_AFTER_FAILURE_MS);
      }
    }
  };

  const bind = () => {
    let startX = 0;
    let startLeft = 0;
    const point = (e) => (e.touches && e.touches[0] ? e.touches[0].clientX : e.clientX);
    const down = (e) => {
      if (p.submitting) return;
      p.dragging = true;
      startX = point(e);
      startLeft = parseFloat($('captchaKnob').style.left) || 0;
      e.preventDefault();
    };
    const move = (e) => { if (p.dragging) setKnob(startLeft + point(e) - startX); };
    const up = () => {
      if (!p.dragging) return;
      p.dragging = false;
      submit();
    };
    $('captchaKnob').addEventListener('mousedown', down);
    $('captchaKnob').addEventListener('touchstart', down, { passive: false });
    document.addEventListener('mousemove', move);
    document.addEventListener('touchmove', move);
    document.addEventListener('mouseup', up);
    document.addEventListener('touchend', up);
    $('captchaReload').addEventListener('click', load);
    $('captchaClose').addEventListener('click', close);
    $('captchaModal').addEventListener('click', (e) => { if (e.target === $('captchaModal')) close(); });
  };

  L.puzzle = { open, close, isOpen, bind };
})();
