/* What the note editor's tools share: the ribbon's lists and titles, the
 * palettes, the table presets, and the small rules on colours, outline and links. */
(() => {
  'use strict';

  const E = window.NoteEditorModel;
  const SNAPSHOT_MS = 500;
  const FLASH_MS = 900;
  const CARET_MARGIN = 16;
  const RECENT_COLORS_KEY = 'note_editor_recent_text_colors';
  const FONTS = [['', 'note_editor.tool.font_default'],
    ["'PingFang SC','HarmonyOS Sans','Microsoft YaHei','Heiti SC',sans-serif", 'note_editor.tool.font_sans'],
    ["'Songti SC','SimSun','STSong','Noto Serif CJK SC',serif", 'note_editor.tool.font_song'],
    ["'Kaiti SC','KaiTi','STKaiti',serif", 'note_editor.tool.font_kai'],
    ['Arial,Helvetica,sans-serif', 'Arial'], ["'Times New Roman',Georgia,serif", 'Times New Roman'],
    ["'SF Mono','Consolas','Courier New',monospace", 'note_editor.tool.font_mono']];
  const SIZES = [12, 14, 16, 18, 20, 24, 28, 32, 36, 48];
  const LINE_SPACING = [1.35, 1.65, 1.9, 2.15];
  const THEME_COLORS = ['#f7f8fb', '#1f2937', '#4b5563', '#2563eb', '#0ea5e9', '#16a34a', '#f97316', '#facc15', '#ef4444', '#9333ea',
    '#e5e7eb', '#111827', '#374151', '#1d4ed8', '#0284c7', '#15803d', '#ea580c', '#eab308', '#dc2626', '#7e22ce',
    '#d1d5db', '#030712', '#6b7280', '#60a5fa', '#38bdf8', '#4ade80', '#fb923c', '#fde047', '#f87171', '#c084fc'];
  const STANDARD_COLORS = ['#000000', '#e84026', '#fa6400', '#f7c600', '#41ba41', '#00a870', '#00a5e0', '#007dff', '#0f2d75', '#9b59f0'];
  const TABLE_PRESETS = [['', 'note_editor.tool.tp_plain'], ['ne-tp-slate', 'note_editor.tool.tp_slate'], ['ne-tp-blue', 'note_editor.tool.tp_blue'],
    ['ne-tp-green', 'note_editor.tool.tp_green'], ['ne-tp-amber', 'note_editor.tool.tp_amber'], ['ne-tp-cyan', 'note_editor.tool.tp_cyan'],
    ['ne-tp-graphite', 'note_editor.tool.tp_graphite'], ['ne-tp-blue-accent', 'note_editor.tool.tp_blue_accent'],
    ['ne-tp-green-accent', 'note_editor.tool.tp_green_accent']];

  const TITLES = {
    bold: 'note_editor.tool.bold',
    italic: 'note_editor.tool.italic',
    underline: 'note_editor.tool.underline',
    strike: 'note_editor.tool.strike',
    sup: 'note_editor.tool.sup',
    sub: 'note_editor.tool.sub',
    code: 'note_editor.tool.code',
    highlight: 'note_editor.tool.highlight',
    color: 'note_editor.tool.color',
    clear: 'note_editor.tool.clear',
    painter: 'note_editor.tool.painter',
    link: 'note_editor.tool.link',
    ol: 'note_editor.tool.ol',
    ul: 'note_editor.tool.ul',
    todo: 'note_editor.tool.todo',
    indent: 'note_editor.tool.indent',
    outdent: 'note_editor.tool.outdent',
    left: 'note_editor.tool.left',
    center: 'note_editor.tool.center',
    right: 'note_editor.tool.right',
    justify: 'note_editor.tool.justify',
    hr: 'note_editor.tool.hr',
    undo: 'note_editor.tool.undo',
    redo: 'note_editor.tool.redo',
    table: 'note_editor.tool.table',
    outline: 'note_editor.tool.outline',
    font: 'note_editor.tool.font',
    size: 'note_editor.tool.size',
    grow: 'note_editor.tool.grow',
    shrink: 'note_editor.tool.shrink',
    more: 'note_editor.tool.more',
    heading: 'note_editor.tool.heading',
    spacing: 'note_editor.tool.spacing',
    preset: 'note_editor.tool.preset',
  };
  const TAB_TITLES = { home: 'note_editor.tool.tab_home', insert: 'note_editor.tool.tab_insert', view: 'note_editor.tool.tab_view' };
  const TABLE_OPS = [['row_above', 'note_editor.tool.t_row_above'], ['row_below', 'note_editor.tool.t_row_below'], ['col_left', 'note_editor.tool.t_col_left'],
    ['col_right', 'note_editor.tool.t_col_right'], ['del_row', 'note_editor.tool.t_del_row'], ['del_col', 'note_editor.tool.t_del_col'],
    ['del_table', 'note_editor.tool.t_del_table']];

  // Colours written as "#" and six hex digits, newest first, at most 10.
  const normalizeColor = (c) => {
    const s = String(c || '').trim().toLowerCase();
    if (/^#[0-9a-f]{6}$/.test(s)) return s;
    if (/^#[0-9a-f]{3}$/.test(s)) return `#${s[1]}${s[1]}${s[2]}${s[2]}${s[3]}${s[3]}`;
    const m = /^rgba?\((\d+),\s*(\d+),\s*(\d+)/.exec(s);
    return m ? `#${[m[1], m[2], m[3]].map((v) => Math.min(255, Number(v)).toString(16).padStart(2, '0')).join('')}` : '';
  };
  const pushRecentColor = (list, color) => {
    const c = normalizeColor(color);
    if (!c) return (list || []).slice(0, 10);
    return [c, ...(list || []).map(normalizeColor).filter((x) => x && x !== c)].slice(0, 10);
  };

  // The larger and smaller steps: the next size of the list past the current
  // one (sizes between two entries step to their neighbour), kept within it.
  const stepSize = (current, dir) => {
    const px = Number(current);
    if (!Number.isFinite(px) || px <= 0) return dir > 0 ? SIZES[SIZES.indexOf(16) + 1] : SIZES[SIZES.indexOf(16) - 1];
    if (dir > 0) return SIZES.find((n) => n > px + 0.25) || SIZES[SIZES.length - 1];
    return [...SIZES].reverse().find((n) => n < px - 0.25) || SIZES[0];
  };

  // Headings of the outline: non-empty h1–h6 outside tables.
  const outlineOf = (root) => [...root.querySelectorAll('h1, h2, h3, h4, h5, h6')]
    .filter((h) => !h.closest('td, th') && h.textContent.trim())
    .map((h) => ({ el: h, level: Number(h.tagName[1]), text: h.textContent.trim() }));

  // The link a popover applies: web and mail addresses only, a bare host gets https.
  const linkTarget = (raw) => {
    const s = String(raw || '').trim();
    if (!s) return '';
    if (E.linkAllowed(s)) return s;
    if (/^[a-z][a-z0-9+.-]*:/i.test(s)) return '';
    return `https://${s}`;
  };

  window.NoteToolDefs = {
    SNAPSHOT_MS, FLASH_MS, CARET_MARGIN, RECENT_COLORS_KEY, FONTS, SIZES, LINE_SPACING, THEME_COLORS, STANDARD_COLORS,
    TABLE_PRESETS, TITLES, TAB_TITLES, TABLE_OPS, normalizeColor, pushRecentColor, stepSize, outlineOf, linkTarget,
  };
})();
