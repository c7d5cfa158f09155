/* The note editor's attachment selection: a long press on a card starts
 * choosing cards (a click then adds or removes one), and the chosen cards are
 * deleted together. Outside that mode the focused card, or the cards inside
 * the body's selection, count as chosen (for the clipboard). */
(() => {
  'use strict';

  const t = (key, vars) => window.I18n.t(key, vars);
  const LONG_PRESS_MS = 500;
  const MOVE_SLOP_PX = 6;
  const CARD = 'figure.ne-att-card';

  const make = (app) => {
    const $ = (id) => document.getElementById(id);
    let selecting = false;
    let note = null;
    const chosen = new Set();
    let press = null;
    let swallowClick = false;

    const allCards = () => [...document.querySelectorAll(`#ne-content ${CARD}, #ne-images ${CARD}, #ne-files ${CARD}, #ne-audio ${CARD}`)];
    const live = () => {
      // Another note was loaded meanwhile: its cards are new.
      if (selecting && note !== app.note) exit();
      for (const c of [...chosen]) if (!c.isConnected) chosen.delete(c);
      return [...chosen];
    };

    const bar = () => {
      let b = $('ne-att-bar');
      if (!selecting) { if (b) b.hidden = true; return; }
      if (!b) {
        b = document.createElement('div');
        b.className = 'ne-att-bar';
        b.id = 'ne-att-bar';
        const count = document.createElement('span');
        count.id = 'ne-att-bar-count';
        const del = document.createElement('button');
        del.type = 'button';
        del.className = 'ne-btn ne-danger';
        del.id = 'ne-att-bar-delete';
        del.addEventListener('click', () => { deleteChosen(); });
        const cancel = document.createElement('button');
        cancel.type = 'button';
        cancel.className = 'ne-btn';
        cancel.id = 'ne-att-bar-cancel';
        cancel.addEventListener('click', () => exit());
        b.append(count, del, cancel);
        document.body.appendChild(b);
      }
      b.hidden = false;
      $('ne-att-bar-count').textContent = t('note_editor.cards.selected', { n: chosen.size });
      $('ne-att-bar-delete').textContent = t('note_editor.cards.delete');
      $('ne-att-bar-delete').disabled = chosen.size === 0;
      $('ne-att-bar-cancel').textContent = t('note_editor.cards.cancel');
      // The page above the bar ends where the bar begins: nothing of the note lies under it.
      const footer = $('ne-status');
      const room = window.innerHeight - b.getBoundingClientRect().top - (footer ? footer.offsetHeight : 0) + 8;
      if (room > 0) document.body.style.setProperty('--ne-att-bar-room', `${Math.ceil(room)}px`);
    };
    const mark = () => {
      document.body.classList.toggle('ne-att-selecting', selecting);
      for (const card of allCards()) {
        card.classList.toggle('ne-att-selected', chosen.has(card));
        let check = card.querySelector('.ne-att-check');
        if (selecting && !check) {
          check = document.createElement('span');
          check.className = 'ne-att-check';
          card.appendChild(check);
        } else if (!selecting && check) check.remove();
      }
      bar();
    };

    const enter = (card) => {
      selecting = true;
      note = app.note;
      chosen.clear();
      if (card) chosen.add(card);
      mark();
    };
    const exit = () => {
      selecting = false;
      note = null;
      chosen.clear();
      mark();
    };
    const toggle = (card) => {
      if (chosen.has(card)) chosen.delete(card); else chosen.add(card);
      mark();
    };

    const deleteChosen = async () => {
      const cards = live();
      if (!cards.length) return 0;
      let n = 0;
      // One after another: each deletion asks the service first.
      for (const card of cards) if (await app.attachments.deleteCard(card)) n += 1;
      exit();
      if (n) app.toast(t('note_editor.cards.deleted', { n }));
      return n;
    };

    // What the clipboard and Delete act on.
    const selectedCards = () => {
      if (selecting) return live();
      const focused = document.activeElement && document.activeElement.closest && document.activeElement.closest(CARD);
      if (focused) return [focused];
      const sel = window.getSelection();
      if (!sel || !sel.rangeCount || sel.isCollapsed) return [];
      const range = sel.getRangeAt(0);
      return [...document.querySelectorAll(`#ne-content ${CARD}`)].filter((c) => range.intersectsNode(c));
    };

    const cancelPress = () => {
      if (press) window.clearTimeout(press.timer);
      press = null;
    };
    const onDown = (e) => {
      swallowClick = false;
      const card = e.target.closest && e.target.closest(CARD);
      if (!card || app.readonly || e.button !== 0 || e.target.closest('.ne-att-del, .ne-att-retry, audio')) return;
      cancelPress();
      press = { x: e.clientX, y: e.clientY, card };
      press.timer = window.setTimeout(() => {
        const { card: target } = press || {};
        press = null;
        if (!target || !target.isConnected) return;
        swallowClick = true;
        if (selecting) toggle(target); else enter(target);
      }, LONG_PRESS_MS);
    };
    const onMove = (e) => {
      if (press && (Math.abs(e.clientX - press.x) > MOVE_SLOP_PX || Math.abs(e.clientY - press.y) > MOVE_SLOP_PX)) cancelPress();
    };
    // Runs before the viewer's and the cards' own click handlers.
    const onClick = (e) => {
      const card = e.target.closest && e.target.closest(CARD);
      if (swallowClick) {
        swallowClick = false;
        if (card) { e.preventDefault(); e.stopPropagation(); return; }
      }
      if (!selecting) return;
      if (!card) return;
      e.preventDefault();
      e.stopPropagation();
      live();
      if (selecting) toggle(card);
    };
    const onKey = (e) => {
      if (e.key === 'Escape' && selecting) { exit(); return; }
      // A focused card or the selection mode act; typing in the body or a field does not.
      const onCard = e.target && e.target.matches && e.target.matches(CARD);
      const inField = e.target && e.target.closest && e.target.closest('input, textarea');
      if ((e.key === 'Delete' || e.key === 'Backspace') && !app.readonly && !inField && (onCard || selecting)) {
        const cards = selectedCards();
        if (!cards.length) return;
        e.preventDefault();
        if (!selecting) { enter(); for (const c of cards) chosen.add(c); }
        deleteChosen();
      }
    };

    const bind = () => {
      document.addEventListener('pointerdown', onDown);
      document.addEventListener('pointermove', onMove);
      document.addEventListener('pointerup', cancelPress);
      document.addEventListener('pointercancel', cancelPress);
      document.addEventListener('click', onClick, true);
      document.addEventListener('keydown', onKey);
    };

    return { bind, enter, exit, toggle, selectedCards, deleteChosen, get selecting() { return selecting; }, get chosen() { return live(); } };
  };

  window.NoteCardSelect = { make, LONG_PRESS_MS };
})();
