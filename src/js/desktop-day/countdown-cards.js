/* DayCountdownCards: one countdown card of the countdown view, its twelve
 * layouts and its pointer work (open, drag onto the desktop, menu). make(D)
 * takes the page's helpers (el, cmd, t, lang, warn, errText, storageSet,
 * emitAll, openMenu), its anniversaries (anniversaries, renderCountdown) and
 * D.deskCards for their desktop cards. */
(() => {
  'use strict';
  const L = window.DayLayout;
  const DRAG_PX = 8;

  const make = (D) => {
    const self = {
      _annivClickBlockUntil: 0,

      // The pieces every layout draws from, all as text.
      _annivParts(a) {
        const c = L.annivCount(a);
        const unit = D.t(c.unitKey);
        return {
          num: c.num === null ? unit : String(c.num),
          unit: c.num === null ? '' : unit,
          caps: (c.num === null ? '' : unit || D.t('day.anniv.days_caps')).toUpperCase() || D.t('day.anniv.days_caps'),
          title: String(a.title || ''),
          meta: L.annivMeta(a, D.lang(), D.t),
          target: a.target_date || '—',
          isToday: L.annivGroup(a) === 'today',
        };
      },

      annivCard(a) {
        const tpl = L.annivTemplate(a.template);
        const p = self._annivParts(a);
        const group = L.annivGroup(a);
        const card = D.el('div', `da-item tpl-${tpl}`);
        const cls = { today: 'today', week: 'this-week', far: 'far', ended: 'ended' }[group];
        if (cls) card.classList.add(cls);
        if (Number(a.pinned) === 1 || a.pinned === true) card.classList.add('pinned');
        const [c1, c2] = L.annivColors(a.color);
        card.style.setProperty('--c1', c1);
        card.style.setProperty('--c2', c2);
        card.dataset.id = String(a.id);
        const add = (cls2, text, into = card) => into.appendChild(D.el('div', cls2, text));
        const count = (into = card) => {
          const box = D.el('div', 'da-count');
          box.appendChild(D.el('span', 'da-num', p.num));
          if (p.unit) box.appendChild(D.el('span', 'da-unit', p.unit));
          into.appendChild(box);
          return box;
        };
        switch (tpl) {
          case 'heart': { const h = D.el('div', 'da-heart'); count(h); card.appendChild(h); add('da-title', p.title); add('da-meta', p.meta); break; }
          case 'ring': {
            const ring = D.el('div', 'da-ring');
            ring.style.setProperty('--arc', String(L.ringFraction(a)));
            count(ring);
            card.appendChild(ring);
            add('da-title', `${p.title} · ${p.meta}`);
            break;
          }
          case 'polaroid': { const f = D.el('div', 'da-photo'); count(f); card.appendChild(f); add('da-caption', p.title); add('da-meta', p.meta); break; }
          case 'flip': {
            add('da-tag', D.t('day.anniv.tpl.counting_down'));
            const cells = D.el('div', 'da-flip');
            for (const d of (p.num.match(/^\d+$/) ? L.flipCells(Number(p.num)) : [p.num])) cells.appendChild(D.el('span', 'da-cell', d));
            card.appendChild(cells);
            add('da-title', p.title);
            add('da-meta', p.unit ? `${p.meta} · ${p.unit}` : p.meta);
            break;
          }
          case 'ticket': {
            if (p.isToday) card.classList.add('is-today');
            add('da-tag', D.t('day.anniv.tpl.countdown')); add('da-title', p.title); add('da-meta', p.meta);
            const stub = D.el('div', 'da-stub'); stub.appendChild(D.el('span', 'da-num', p.num));
            stub.appendChild(D.el('span', 'da-unit', p.caps)); card.appendChild(stub);
            break;
          }
          case 'stars': add('da-tag', D.t('day.anniv.tpl.constellation')); add('da-stars', '✦ · ✧ · ✦ · ✧ · ✦'); add('da-title', p.title); add('da-meta', p.meta); count(); break;
          case 'herb': {
            add('da-tag', D.t('day.anniv.tpl.specimen', { n: `${String(new Date().getFullYear()).slice(-2)}06` }));
            add('da-leaf', '🌿'); add('da-num', p.num); add('da-unit', `${D.t('day.anniv.tpl.day')} / ${p.caps}`);
            add('da-title', p.title); add('da-meta', p.meta);
            break;
          }
          case 'horizon': add('da-sun', ''); add('da-tag', D.t('day.anniv.tpl.countdown')); add('da-title', p.title); add('da-num', p.num); add('da-unit', p.caps); add('da-meta', p.meta); break;
          case 'ink':
            add('da-seal', D.t('day.anniv.tpl.seal')); add('da-tag', D.t('day.anniv.tpl.ink_tag')); add('da-title', p.title); add('da-meta', p.meta);
            add('da-num', p.num); add('da-unit', `${D.t(p.isToday ? 'day.anniv.tpl.ink_is' : 'day.anniv.tpl.ink_day')} / ${p.caps}`);
            break;
          case 'quon':
            add('da-icon', a.icon || '✦'); add('da-meta', p.meta); add('da-tag', D.t('day.anniv.tpl.countdown_to')); add('da-title', p.title);
            if (a.note) add('da-note', String(a.note));
            count(); add('da-target', p.target);
            break;
          case 'days':
            add('da-title', D.t('day.anniv.tpl.days_head', { title: p.title })); count();
            add('da-target', `${D.t('day.anniv.tpl.target')} ${p.target}`);
            break;
          default: {
            const main = D.el('div', 'da-main');
            add('da-tag', D.t('day.anniv.tpl.countdown_to'), main); add('da-title', p.title, main); add('da-meta', p.meta, main);
            card.appendChild(main);
            const stub = D.el('div', 'da-stub');
            add('da-caps', D.t('day.anniv.days_caps'), stub); add('da-num', p.num, stub); if (p.unit) add('da-unit', p.unit, stub);
            card.appendChild(stub);
          }
        }
        const wrap = D.el('div', 'da-wrap');
        wrap.appendChild(card);
        if (p.isToday && a.note && tpl !== 'quon') wrap.appendChild(D.el('div', 'da-today-note', String(a.note)));
        self._bindAnnivCard(card, a);
        return wrap;
      },

      _bindAnnivCard(card, a) {
        card.addEventListener('pointerdown', (e) => {
          if (e.button !== 0) return;
          const r = card.getBoundingClientRect();
          const x0 = e.clientX;
          const y0 = e.clientY;
          card.classList.add('grabbing');
          let started = false;
          const move = (ev) => {
            if (started || (Math.abs(ev.clientX - x0) <= DRAG_PX && Math.abs(ev.clientY - y0) <= DRAG_PX)) return;
            started = true;
            card.classList.remove('grabbing');
            self._annivClickBlockUntil = Date.now() + 500;
            // The release may still click: swallow that one, at most 1.5 s later.
            const swallow = (ce) => { ce.stopPropagation(); ce.preventDefault(); window.removeEventListener('click', swallow, true); };
            window.addEventListener('click', swallow, true);
            setTimeout(() => window.removeEventListener('click', swallow, true), 1500);
            D.cmd('start_anniv_drag_to_desktop', { id: String(a.id), data: JSON.stringify(D.deskCards._annivCardPayload(a)),
              offsetX: Math.round(x0 - r.left), offsetY: Math.round(y0 - r.top),
              cursorClientX: Math.round(ev.clientX), cursorClientY: Math.round(ev.clientY) });
          };
          const up = () => {
            card.classList.remove('grabbing');
            window.removeEventListener('pointermove', move);
            window.removeEventListener('pointerup', up);
          };
          window.addEventListener('pointermove', move);
          window.addEventListener('pointerup', up);
        });
        card.addEventListener('click', () => {
          if (Date.now() < self._annivClickBlockUntil) return;
          self._openAnnivWindow('preview', a.id);
        });
        card.addEventListener('contextmenu', (e) => {
          e.preventDefault();
          const on = D.deskCards._isAnnivOnDesktop(a.id);
          const entries = [{ id: 'pin', key: on ? 'day.menu.unpin_reminder_desktop' : 'day.menu.pin_reminder_desktop' },
            { id: 'delete', key: 'day.menu.delete', danger: true }];
          D.timelineInput.openMenu(entries, e.clientX, e.clientY, (id) => (id === 'pin' ? D.deskCards._annivToggleDesktop(a) : self._deleteAnniversary(a)), 8);
        });
      },

      async _openAnnivWindow(action, id) {
        D.storageSet('anniv_pending_action', JSON.stringify({ action, id: id ?? null, ts: Date.now() }));
        await D.cmd('open_anniversary_window');
        D.emitAll('anniv-pending-action', { action, id: id ?? null });
      },

      async _deleteAnniversary(a) {
        const Z = window.ZDialog;
        const yes = Z && Z.confirm ? await Z.confirm({ title: D.t('day.anniv.delete_title'),
          message: D.t('day.anniv.delete_msg', { title: a.title || '' }), confirmText: D.t('common.delete'),
          cancelText: D.t('common.cancel'), danger: true }) : false;
        if (!yes) return;
        try {
          await window.API.request('DELETE', `/api/anniversaries/${encodeURIComponent(a.id)}`);
        } catch (err) {
          D.warn('anniversary delete failed:', D.errText(err));
          return;
        }
        D.anniversaries = (D.anniversaries || []).filter((x) => String(x.id) !== String(a.id));
        D.views.renderCountdown();
      },
    };
    return self;
  };

  window.DayCountdownCards = { make };
})();
