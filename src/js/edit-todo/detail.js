/* The read-only detail card of the edit-to-do popup: head and status chip,
 * the other party, the timeline with its delta tag, the notes, the
 * attachments and the recording. Every service text goes in as text. */
(() => {
  'use strict';

  const M = window.EditTodoModel;
  const { str } = M;
  const { invoke } = window.PageKit;
  const t = (key, vars) => window.I18n.t(key, vars);

  const WAVE_BARS = 90;
  const SAVED_MS = 2000;
  const ICONS = { image: '🖼', doc: '📄', sheet: '📊', text: '📝' };

  const el = (tag, cls, text) => {
    const node = document.createElement(tag);
    if (cls) node.className = cls;
    if (text !== undefined && text !== null) node.textContent = String(text);
    return node;
  };

  const chipKey = (todo) => {
    if (todo.status === 'completed') return 'edit_todo.chip.completed';
    if (todo.assignment_state === 'rejected') return 'edit_todo.chip.rejected';
    if (todo.assignment_state === 'pending') return 'edit_todo.chip.pending';
    return 'edit_todo.chip.in_progress';
  };

  const deltaText = (todo) => {
    const tag = M.deltaTag(todo.completed_at, todo.start_time);
    return tag ? t(tag[0], { n: tag[1] }) : '';
  };

  // [label key, time text, {muted, tag}]
  const steps = (todo, flags) => {
    const state = str(todo.assignment_state);
    const completed = todo.status === 'completed';
    const due = ['edit_todo.step.due', todo.start_time];
    const done = ['edit_todo.step.completed', todo.completed_at, { tag: deltaText(todo) }];
    const sent = ['edit_todo.step.sent', todo.dispatched_at || todo.created_at];
    const rejected = ['edit_todo.step.rejected', todo.rejected_at || todo.updated_at];
    const accepted = ['edit_todo.step.accepted', todo.accepted_at || todo.updated_at];
    if (flags.received) {
      if (state === 'rejected') return [sent, due, rejected];
      if (completed) return [sent, due, done];
      if (state === 'accepted') return [sent, accepted, due];
      return [sent, due, ['edit_todo.step.waiting', null, { muted: true, noTime: true }]];
    }
    if (flags.dispatched) {
      if (state === 'rejected') return [sent, due, rejected];
      if (completed) return [sent, due, done];
      return state === 'accepted' ? [sent, accepted, due] : [sent, due];
    }
    return [['edit_todo.step.start', todo.created_at], due, completed ? done : ['edit_todo.step.not_done', null, { muted: true, noTime: true }]];
  };

  const timeline = (todo, flags) => {
    const list = el('ol', 'et-timeline');
    for (const [key, time, opts = {}] of steps(todo, flags)) {
      const item = el('li', opts.muted ? 'et-step muted' : 'et-step');
      item.append(el('span', 'et-step-label', t(key)));
      if (!opts.noTime) item.append(el('span', 'et-step-time', M.stepTime(time)));
      if (opts.tag) item.append(el('span', 'et-step-tag', opts.tag));
      list.append(item);
    }
    return list;
  };

  const attachmentList = (todo, ctx) => {
    const entries = (Array.isArray(todo.attachments) ? todo.attachments : []).filter((a) => a && a.oss_key);
    if (!entries.length) return null;
    const list = el('ul', 'et-attachments');
    for (const a of entries) {
      const item = el('li', 'et-attachment');
      item.append(el('span', 'et-att-icon', ICONS[a.kind] || ICONS.doc), el('span', 'et-att-name', str(a.file_name)),
        el('span', 'et-att-size', M.sizeText(a.size_bytes)));
      if (a.signed_url) {
        const btn = el('button', 'et-btn et-att-download', t('edit_todo.attachment.download'));
        btn.type = 'button';
        btn.addEventListener('click', async () => {
          try {
            const saved = await invoke('save_attachment_as', {
              url: M.absoluteUrl(ctx.serverUrl, a.signed_url), fileName: str(a.file_name) || 'attachment', token: ctx.token,
            });
            if (saved) {
              btn.textContent = t('edit_todo.attachment.saved');
              setTimeout(() => { btn.textContent = t('edit_todo.attachment.download'); }, SAVED_MS);
            }
          } catch (e) {
            console.log('[EditTodo] save_attachment_as failed:', e && e.message ? e.message : e);
          }
        });
        item.append(btn);
      }
      list.append(item);
    }
    return list;
  };

  const duration = (ms) => {
    const s = Math.max(0, Math.round(Number(ms) / 1000) || 0);
    return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
  };

  let voiceUrl = null;
  const voiceRow = (todo, ctx) => {
    const row = el('div', 'et-voice');
    const play = el('button', 'et-voice-play', '▶');
    play.type = 'button';
    play.title = t('edit_todo.voice.play');
    const wave = el('div', 'et-wave');
    for (let i = 0; i < WAVE_BARS; i++) {
      const bar = el('span', 'et-wave-bar');
      bar.style.height = `${20 + Math.round(70 * Math.abs(Math.sin(i * 0.7) * Math.cos(i * 0.23)))}%`;
      wave.append(bar);
    }
    const time = el('span', 'et-voice-time', duration(todo.voice_duration_ms));
    row.append(play, wave, time);
    let audio = null;
    const idle = () => { play.textContent = '▶'; play.title = t('edit_todo.voice.play'); };
    play.addEventListener('click', async () => {
      if (!audio) {
        play.disabled = true;
        const url = window.VoiceCache ? await window.VoiceCache.resolve(str(todo.voice_note_id), ctx.serverUrl, ctx.token) : null;
        play.disabled = false;
        if (!url) {
          time.textContent = t('edit_todo.voice.failed');
          return;
        }
        if (voiceUrl) URL.revokeObjectURL(voiceUrl);
        voiceUrl = url;
        audio = new window.Audio(url);
        audio.addEventListener('loadedmetadata', () => { if (Number.isFinite(audio.duration)) time.textContent = duration(audio.duration * 1000); });
        audio.addEventListener('ended', idle);
      }
      if (audio.paused) {
        audio.play().catch(() => {});
        play.textContent = '❚❚';
        play.title = t('edit_todo.voice.pause');
      } else {
        audio.pause();
        idle();
      }
    });
    return row;
  };

  const render = (root, todo, flags, ctx) => {
    root.replaceChildren();
    const head = el('div', 'et-detail-head');
    head.append(el('span', 'et-detail-title', str(todo.title) || t('common.empty_title')));
    if (!flags.dayViewDetail) head.append(el('span', `et-chip ${chipKey(todo).split('.').pop()}`, t(chipKey(todo))));
    root.append(head);
    if (flags.showDescription) root.append(el('div', 'et-detail-desc', str(todo.description).trim()));
    if (flags.dispatchTask) {
      const party = el('div', 'et-party');
      const name = flags.received ? str(todo._creator_name) : str(todo._assignee_name);
      party.append(el('span', 'et-party-label', t(flags.received ? 'edit_todo.party.creator' : 'edit_todo.party.assignee')),
        el('span', 'et-party-name', name || t('edit_todo.party.unknown')));
      if (flags.dayViewDetail) party.append(el('span', `et-chip ${chipKey(todo).split('.').pop()}`, t(chipKey(todo))));
      root.append(party);
    }
    root.append(timeline(todo, flags));
    if (flags.dispatched && todo.status === 'completed' && str(todo.result_note)) {
      root.append(el('div', 'et-note', t('edit_todo.note_label') + str(todo.result_note)));
    }
    if (flags.dispatchTask && todo.assignment_state === 'rejected' && str(todo.reject_reason)) {
      root.append(el('div', 'et-note', t('edit_todo.reason_label') + str(todo.reject_reason)));
    }
    const attachments = attachmentList(todo, ctx);
    if (attachments) root.append(attachments);
    if (str(todo.voice_note_id)) root.append(voiceRow(todo, ctx));
  };

  window.EditTodoDetail = { render, steps, chipKey, WAVE_BARS };
})();
