/* DayScrollbar: the one scroll bar at the widget's edge that follows whichever
 * tab is shown, and the window messages of the page's own frames. make(D)
 * takes the page's helpers ($), its frames (HEAVY_FRAME_NAMES, frameOf,
 * postToFrame, dragSize.frameDrag) and the tab and view it shows (_activeTab, viewMode). */
(() => {
  'use strict';
  const R = window.DayRules;
  const FRAME_SCROLL_TABS = ['team', 'notes'];
  // The scrolling list of each frame page, read directly where the frame's document can be read.
  const FRAME_LIST = { team: 'tp-list', notes: 'nd-view' };
  const LOCAL_AREA = { day: 'timelineScroll', quad: 'quadView', anniv: 'annivView' };

  const make = (D) => {
    const self = {
      _scrollbarFrame: 0,
      _frameScroll: {},
      _sb: null,

      _bindScrollbar() {
        const panel = D.$('widgetPanel');
        if (!panel || self._sb) return;
        const bar = document.createElement('div');
        bar.id = 'widgetScrollbar';
        bar.className = 'widget-scrollbar';
        bar.hidden = true;
        const thumb = document.createElement('div');
        thumb.className = 'wsb-thumb';
        bar.appendChild(thumb);
        panel.appendChild(bar);
        self._sb = { bar, thumb, metrics: null, drag: null };
        bar.addEventListener('pointerdown', (e) => self._onScrollbarDown(e));
        window.addEventListener('pointermove', (e) => self._onScrollbarMove(e));
        window.addEventListener('pointerup', () => { if (self._sb) self._sb.drag = null; });
        window.addEventListener('resize', () => self.scheduleScrollbarUpdate());
        document.addEventListener('scroll', () => self.scheduleScrollbarUpdate(), true);
        window.addEventListener('message', (e) => self._onFrameMessage(e));
      },

      // Only the page's own frames, from the program's own origin, may report scrolling or move the widget.
      _frameTabOf(source) {
        if (!source) return null;
        for (const name of D.tabs.HEAVY_FRAME_NAMES) {
          const f = D.tabs.frameOf(name);
          if (f && f.contentWindow === source) return name;
        }
        return null;
      },

      _onFrameMessage(e) {
        const d = e && e.data;
        if (!d || typeof d !== 'object') return;
        if (!('__widgetScroll' in d) && !('__widgetDrag' in d)) return;
        const tab = self._frameTabOf(e.source);
        if (!tab || e.origin !== window.location.origin) return;
        if (d.__widgetScroll) {
          if (d.tab !== tab || d.tab !== D._activeTab) return;
          self._frameScroll[tab] = { visible: d.visible !== false, scrollTop: Number(d.scrollTop) || 0, scrollHeight: Number(d.scrollHeight) || 0,
            clientHeight: Number(d.clientHeight) || 0, trackTop: Number(d.trackTop) || 0, trackHeight: Number(d.trackHeight) || 0 };
          self.scheduleScrollbarUpdate();
        } else if (d.__widgetDrag) {
          D.dragSize.frameDrag(String(d.__widgetDrag), Number(d.x), Number(d.y));
        }
      },

      scheduleScrollbarUpdate() {
        if (self._scrollbarFrame) return;
        self._scrollbarFrame = window.requestAnimationFrame(() => { self._scrollbarFrame = 0; self._updateScrollbar(); });
      },

      _frameList(tab) {
        try {
          const f = D.tabs.frameOf(tab);
          const doc = f && f.contentDocument;
          return (doc && doc.getElementById(FRAME_LIST[tab])) || null;
        } catch (_) {
          return null;
        }
      },

      // The local scrolling element of the shown tab, or null.
      _localScrollArea() {
        if (D._activeTab === 'day') return D.$(LOCAL_AREA[D.viewMode] || 'timelineScroll');
        if (D._activeTab === 'me') return D.$('meScroll');
        return null;
      },

      // {scrollTop, scrollHeight, clientHeight, trackTop, trackHeight} of the shown tab, or null when it has none.
      _scrollState() {
        const tab = D._activeTab;
        const panel = D.$('widgetPanel');
        const panelTop = panel ? panel.getBoundingClientRect().top : 0;
        if (FRAME_SCROLL_TABS.includes(tab)) {
          const f = D.tabs.frameOf(tab);
          const list = self._frameList(tab);
          if (f && list && list.scrollHeight > 0) {
            const lr = list.getBoundingClientRect();
            return { scrollTop: list.scrollTop, scrollHeight: list.scrollHeight, clientHeight: list.clientHeight,
              trackTop: f.getBoundingClientRect().top - panelTop + lr.top, trackHeight: lr.height || list.clientHeight };
          }
          const s = self._frameScroll[tab];
          if (!s || !s.visible || !f) return null;
          const top = f.getBoundingClientRect().top - panelTop;
          return Object.assign({}, s, { trackTop: top + s.trackTop, trackHeight: s.trackHeight || s.clientHeight });
        }
        const area = self._localScrollArea();
        if (!area || area.hidden) return null;
        const r = area.getBoundingClientRect();
        return { scrollTop: area.scrollTop, scrollHeight: area.scrollHeight, clientHeight: area.clientHeight, trackTop: r.top - panelTop, trackHeight: r.height };
      },

      _updateScrollbar() {
        const sb = self._sb;
        if (!sb) return;
        if (FRAME_SCROLL_TABS.includes(D._activeTab)) D.tabs.postToFrame(D._activeTab, { type: 'widget-scroll-request', tab: D._activeTab });
        const s = self._scrollState();
        const m = s && R.thumbMetrics({ scrollHeight: s.scrollHeight, clientHeight: s.clientHeight, scrollTop: s.scrollTop, track: s.trackHeight });
        sb.metrics = m ? Object.assign({ track: s.trackHeight }, m) : null;
        sb.bar.hidden = !m;
        if (!m) return;
        sb.bar.style.top = `${Math.round(s.trackTop)}px`;
        sb.bar.style.height = `${Math.round(s.trackHeight)}px`;
        sb.thumb.style.height = `${m.thumb}px`;
        sb.thumb.style.transform = `translateY(${m.offset}px)`;
      },

      _onScrollbarDown(e) {
        const sb = self._sb;
        if (!sb || !sb.metrics || e.button !== 0) return;
        e.preventDefault();
        const top = sb.bar.getBoundingClientRect().top;
        const m = sb.metrics;
        const y = e.clientY - top;
        let grab = y - m.offset;
        if (e.target !== sb.thumb || grab < 0 || grab > m.thumb) {
          grab = m.thumb / 2;
          self._scrollToOffset(y - grab);
        }
        sb.drag = { grab, top };
      },

      _onScrollbarMove(e) {
        const sb = self._sb;
        if (!sb || !sb.drag || !sb.metrics) return;
        self._scrollToOffset(e.clientY - sb.drag.top - sb.drag.grab);
      },

      _scrollToOffset(offset) {
        const m = self._sb.metrics;
        const top = R.scrollForOffset(offset, m.track, m.thumb, m.overflow);
        const tab = D._activeTab;
        if (FRAME_SCROLL_TABS.includes(tab)) {
          D.tabs.postToFrame(tab, { type: 'widget-scroll-set', tab, scrollTop: top });
          const list = self._frameList(tab);
          if (list) list.scrollTop = top;
          if (self._frameScroll[tab]) self._frameScroll[tab].scrollTop = top;
        } else {
          const area = self._localScrollArea();
          if (area) area.scrollTop = top;
        }
        self.scheduleScrollbarUpdate();
      },
    };
    return self;
  };

  window.DayScrollbar = { make };
})();
