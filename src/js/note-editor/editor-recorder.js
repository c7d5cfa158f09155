/* The note editor's voice recording: a modal with the running time, the
 * limit from the quota, then a card uploaded like any attachment. */
(() => {
  'use strict';

  const t = (key, vars) => window.I18n.t(key, vars);
  const pad = (n) => String(n).padStart(2, '0');
  const mmss = (s) => `${pad(Math.floor(s / 60))}:${pad(Math.floor(s % 60))}`;

  const make = (app) => {
    const $ = (id) => document.getElementById(id);
    let session = null;

    const limitSeconds = () => Math.max(10, Number(app.quota && app.quota.audio_seconds) || 120);

    const end = (keep) => {
      const s = session;
      if (!s) return;
      session = null;
      window.clearInterval(s.tick);
      s.keep = keep;
      $('ne-record').hidden = true;
      try { if (s.recorder.state !== 'inactive') s.recorder.stop(); } catch (_) { /* already stopped */ }
      for (const track of s.stream.getTracks()) track.stop();
    };

    const start = async () => {
      if (session) return;
      let stream;
      try {
        if (!navigator.mediaDevices || !navigator.mediaDevices.getUserMedia) throw new Error('no media devices');
        stream = await navigator.mediaDevices.getUserMedia({ audio: true });
      } catch (_) {
        app.toastError(t('note_editor.mic_failed'));
        return;
      }
      let recorder;
      try {
        const webm = window.MediaRecorder && MediaRecorder.isTypeSupported && MediaRecorder.isTypeSupported('audio/webm');
        recorder = new MediaRecorder(stream, webm ? { mimeType: 'audio/webm' } : undefined);
      } catch (_) {
        for (const track of stream.getTracks()) track.stop();
        app.toastError(t('note_editor.mic_failed'));
        return;
      }
      const chunks = [];
      const began = Date.now();
      const s = { stream, recorder, keep: false, tick: 0 };
      session = s;
      recorder.ondataavailable = (e) => { if (e.data && e.data.size) chunks.push(e.data); };
      recorder.onstop = () => {
        if (!s.keep || !chunks.length) return;
        const blob = new Blob(chunks, { type: recorder.mimeType || chunks[0].type || 'audio/webm' });
        app.attachments.addRecording(blob, Date.now() - began);
      };
      const limit = limitSeconds();
      $('ne-record-time').textContent = '00:00';
      $('ne-record-left').textContent = '';
      $('ne-record').hidden = false;
      s.tick = window.setInterval(() => {
        const secs = (Date.now() - began) / 1000;
        $('ne-record-time').textContent = mmss(secs);
        const left = Math.ceil(limit - secs);
        $('ne-record').classList.toggle('warn', left <= 10);
        $('ne-record-left').textContent = left <= 10 && left > 0 ? t('note_editor.record_left', { n: left }) : '';
        if (secs >= limit) {
          app.toast(t('note_editor.record_limit', { time: mmss(limit) }));
          end(true);
        }
      }, 250);
      recorder.start(1000);
    };

    const bind = () => {
      $('ne-record-btn').addEventListener('click', start);
      $('ne-record-stop').addEventListener('click', () => end(true));
      $('ne-record-cancel').addEventListener('click', () => end(false));
    };
    return { bind, start };
  };

  window.NoteRecorder = { make };
})();
