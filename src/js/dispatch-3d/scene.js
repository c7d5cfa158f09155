/* The workbench's office scene on three.js: desks, workers, badges, load rings
 * and bars, the owner's office, the camera and its moves, hover and picking,
 * flying task cards, the render loop and its frame-rate samples, and the
 * disposal of everything when the page goes. The page drives it through
 * window.Dispatch3dScene. */
import * as THREE from 'three';
import { OrbitControls } from '../../lib/OrbitControls.js';

const R = window.Dispatch3dRules;
const reducedMotion = () => window.matchMedia?.('(prefers-reduced-motion: reduce)').matches === true;

const COLOUR_VARS = {
  page: ['--pc-page-bg', '#161b2b'], page2: ['--pc-page-bg-2', '#1d2336'], panel: ['--pc-popover-bg', '#22293d'],
  card: ['--pc-card-bg', '#2a3248'], field: ['--pc-field-bg', '#323a52'], text: ['--pc-text', '#eef2ff'],
  text2: ['--pc-text-2', '#c7cde0'], line: ['--pc-line', '#46506b'], accent: ['--pc-accent', '#ff9a5f'],
  success: ['--success', '#10b981'], danger: ['--danger', '#ef4444'], warning: ['--warning', '#f59e0b'],
  neutral: ['--neutral', '#a78bfa'],
};

// Theme colours from the CSS variables of the body, where the theme module
// puts the palette class. The page resolves each value (a colour mix or a
// translucent colour too) on a probe; its alpha is dropped. An unreadable
// value gives the fixed fallback.
const toColour = (text) => {
  const m = /^(rgba?|color)\((?:srgb )?([^)]+)\)$/.exec(String(text || '').trim());
  if (!m) return null;
  const v = m[2].split(/[\s,/]+/).filter(Boolean).map(Number);
  if (v.length < 3 || v.slice(0, 3).some((n) => !Number.isFinite(n))) return null;
  const k = m[1] === 'color' ? 1 : 1 / 255;
  return new THREE.Color().setRGB(v[0] * k, v[1] * k, v[2] * k, THREE.SRGBColorSpace);
};
const readColours = () => {
  const host = document.body || document.documentElement;
  const probe = document.createElement('i');
  probe.style.display = 'none';
  host.appendChild(probe);
  const out = {};
  for (const [name, [v, fallback]] of Object.entries(COLOUR_VARS)) {
    probe.style.color = '';
    probe.style.color = `var(${v}, ${fallback})`;
    out[name] = toColour(getComputedStyle(probe).color) || new THREE.Color(fallback);
  }
  probe.remove();
  return out;
};

// A canvas holds its pixels until it is collected, which a page that is
// leaving may never see: a zero size frees them at once. The badges and
// screens are some fifty canvases a load, and each re-target loads again.
const release = (canvas) => {
  if (canvas instanceof HTMLCanvasElement) { canvas.width = 0; canvas.height = 0; }
};

// Only the dark palette is a see-through window over the wallpaper; the
// others paint the scene in their own page colour.
const isDark = () => {
  const el = document.body || document.documentElement;
  return el.classList.contains('theme-dark') || !/(^|\s)theme-/.test(el.className);
};

class Office {
  constructor(host, hooks) {
    this.host = host;
    this.hooks = hooks;
    this.disposables = new Set();
    this.seats = [];
    this.cards = [];
    this.frames = 0;
    this.fpsSamples = [];
    this.fpsWindow = { start: performance.now(), frames: 0 };
    this.move = null;
    this.hovered = null;
    this.selection = [];
    this.primary = null;
    this.running = false;
    this.pointer = new THREE.Vector2();
    this.pointerInside = false;
    this.raycaster = new THREE.Raycaster();
    this.hits = [];
    this.clock = new THREE.Clock();
  }

  own(thing) { this.disposables.add(thing); return thing; }

  init(tier) {
    this.tier = tier;
    this.colours = readColours();
    // No multisampling and plain shadow filtering: under a software renderer
    // both cost more than the whole scene.
    const renderer = new THREE.WebGLRenderer({ antialias: false, alpha: true, powerPreference: 'high-performance' });
    renderer.setPixelRatio(Math.min(window.devicePixelRatio || 1, tier.pixelRatio));
    renderer.setSize(this.host.clientWidth || window.innerWidth, this.host.clientHeight || window.innerHeight);
    renderer.shadowMap.enabled = tier.shadows;
    renderer.shadowMap.type = THREE.PCFShadowMap;
    this.renderer = renderer;
    this.host.appendChild(renderer.domElement);
    this.scene = new THREE.Scene();
    this.camera = new THREE.PerspectiveCamera(34, (this.host.clientWidth || 1) / (this.host.clientHeight || 1), 0.1, 100);
    this.applyTheme();
  }

  applyTheme(opacity = this.opacity ?? 80) {
    this.opacity = opacity;
    this.colours = readColours();
    if (!this.renderer) return;
    if (isDark()) {
      this.scene.background = null;
      this.scene.fog = null;
      this.renderer.setClearColor(0x111623, R.clearAlpha(opacity));
    } else {
      this.scene.background = this.colours.page.clone();
      this.scene.fog = new THREE.Fog(this.colours.page.clone(), 18, 38);
      this.renderer.setClearColor(this.colours.page, 1);
    }
    for (const s of this.seats) this.drawBadge(s);
    if (this.ownerSeat) this.drawOwnerBadge();
  }

  // Lambert shading with the colour in the vertices: one shader program for
  // every solid surface of the office and one for the see-through ones, one
  // material per kind shared by every seat. Under a software renderer each
  // program costs a noticeable part of the first frame to compile.
  mat(extra = {}) {
    const key = JSON.stringify(extra);
    this.mats ??= new Map();
    if (!this.mats.has(key)) this.mats.set(key, this.own(new THREE.MeshLambertMaterial({ vertexColors: true, ...extra })));
    return this.mats.get(key);
  }
  geo(g) { return this.own(g); }

  tint(g, colour) {
    const n = g.attributes.position.count;
    const col = new Float32Array(n * 3);
    for (let k = 0; k < n; k += 1) { col[k * 3] = colour.r; col[k * 3 + 1] = colour.g; col[k * 3 + 2] = colour.b; }
    g.setAttribute('color', new THREE.BufferAttribute(col, 3));
    return g;
  }

  mesh(g, colour, extra) {
    return new THREE.Mesh(this.geo(this.tint(g, colour)), this.mat(extra));
  }

  // Boxes that never move against each other, as one mesh coloured per
  // vertex: a seat's furniture is one draw instead of one per board.
  boxes(parts, parent) {
    const pos = [];
    const nor = [];
    const col = [];
    const idx = [];
    for (const { w, h, d, x, y, z, colour } of parts) {
      const g = new THREE.BoxGeometry(w, h, d);
      g.translate(x, y, z);
      const base = pos.length / 3;
      pos.push(...g.attributes.position.array);
      nor.push(...g.attributes.normal.array);
      for (let k = 0; k < g.attributes.position.count; k += 1) col.push(colour.r, colour.g, colour.b);
      for (const v of g.index.array) idx.push(base + v);
      g.dispose();
    }
    const merged = new THREE.BufferGeometry();
    merged.setAttribute('position', new THREE.Float32BufferAttribute(pos, 3));
    merged.setAttribute('normal', new THREE.Float32BufferAttribute(nor, 3));
    merged.setAttribute('color', new THREE.Float32BufferAttribute(col, 3));
    merged.setIndex(idx);
    merged.computeBoundingSphere();
    const m = new THREE.Mesh(this.geo(merged), this.mat());
    m.castShadow = this.tier.shadows;
    m.receiveShadow = this.tier.shadows;
    parent.add(m);
    return m;
  }

  box(w, h, d, colour, x, y, z, parent, extra) {
    const m = this.mesh(new THREE.BoxGeometry(w, h, d), colour, extra);
    m.position.set(x, y, z);
    m.castShadow = this.tier.shadows;
    m.receiveShadow = this.tier.shadows;
    parent.add(m);
    return m;
  }

  build(model) {
    const { employees, teamOpen } = model;
    this.layout = R.seatLayout(employees.length);
    const L = this.layout;
    const c = this.colours;
    const scene = this.scene;

    scene.add(new THREE.HemisphereLight(0xdfe7ff, 0x1a1f2c, 0.9));
    const sun = new THREE.DirectionalLight(0xffffff, 1.2);
    sun.position.set(6, 12, 8);
    sun.castShadow = this.tier.shadows;
    sun.shadow.mapSize.set(this.tier.shadowMap, this.tier.shadowMap);
    const half = Math.max(L.width, L.depth) / 2 + 2;
    Object.assign(sun.shadow.camera, { left: -half, right: half, top: half, bottom: -half, near: 1, far: 40 });
    scene.add(sun);

    const floor = this.mesh(new THREE.PlaneGeometry(L.width, L.depth), c.page2.clone().lerp(new THREE.Color(0x808080), 0.12));
    floor.rotation.x = -Math.PI / 2;
    floor.position.set(0, 0, (L.floor.from + L.floor.to) / 2);
    floor.receiveShadow = this.tier.shadows;
    scene.add(floor);
    const aisleGlass = { transparent: true, opacity: 0.45 };
    const aisle = this.mesh(new THREE.PlaneGeometry(0.9, L.depth), c.line, aisleGlass);
    aisle.rotation.x = -Math.PI / 2;
    aisle.position.set(0, 0.005, floor.position.z);
    scene.add(aisle);
    for (let r = 0; r + 1 < L.rows; r += 1) {
      const z = L.firstZ + (r + 0.5) * 3.35;
      const cross = this.mesh(new THREE.PlaneGeometry(L.width, 0.6), c.line, aisleGlass);
      cross.rotation.x = -Math.PI / 2;
      cross.position.set(0, 0.005, z);
      scene.add(cross);
    }
    const wall = { transparent: true, opacity: 0.85 };
    this.box(L.width, 0.5, 0.08, c.card, 0, 0.25, L.floor.from, scene, wall);
    this.box(0.08, 0.5, L.depth, c.card, -L.width / 2, 0.25, floor.position.z, scene, wall);
    this.box(0.08, 0.5, L.depth, c.card, L.width / 2, 0.25, floor.position.z, scene, wall);
    this.box(L.width * 0.6, 0.9, 0.06, c.card, 0, 0.45, -4.4, scene, wall);

    employees.forEach((e, i) => this.addSeat(e, i));
    this.addOwner(teamOpen);
    this.setupCamera();
    this.bindPointer();
  }

  addSeat(e, i) {
    const open = e.openTasks.length;
    const compact = R.isCompact(i, open, this.tier);
    const animated = R.isAnimated(i, open, this.tier);
    const group = new THREE.Group();
    group.position.set(e.seat.x, 0, e.seat.z);
    group.rotation.y = e.seat.rotation;
    this.scene.add(group);
    const c = this.colours;
    const tone = new THREE.Color(e.color);
    const deskTone = c.card.clone().lerp(new THREE.Color(0xffffff), 0.15);
    const board = (w, h, d, x, y, z, colour = deskTone) => ({ w, h, d, x, y, z, colour });
    const parts = [board(1.9, 0.08, 0.95, 0, 0.74, 0)];
    if (!compact) {
      for (const [x, z] of [[-0.86, -0.4], [0.86, -0.4], [-0.86, 0.4], [0.86, 0.4]]) parts.push(board(0.06, 0.72, 0.06, x, 0.36, z));
      parts.push(board(0.55, 0.08, 0.5, 0, 0.46, 0.8, c.field), board(0.55, 0.6, 0.08, 0, 0.8, 1.05, c.field));
    } else {
      parts.push(board(1.8, 0.7, 0.85, 0, 0.36, 0));
    }
    // The screen's back and frame.
    parts.push(board(0.94, 0.6, 0.03, 0, 1.12, -0.32, new THREE.Color(0x1b2130)));
    const desk = this.boxes(parts, group);
    const skin = new THREE.Color(0xf1c9a5);
    const worker = new THREE.Group();
    worker.position.set(0, 0, 0.78);
    group.add(worker);
    const body = this.mesh(new THREE.CylinderGeometry(0.2, 0.24, compact ? 0.5 : 0.62, compact ? 8 : 16), tone);
    body.position.y = compact ? 0.75 : 0.82;
    body.castShadow = this.tier.shadows;
    worker.add(body);
    const head = this.mesh(new THREE.SphereGeometry(0.17, compact ? 8 : 16, compact ? 6 : 12), skin);
    head.position.y = compact ? 1.14 : 1.28;
    worker.add(head);
    const arms = [];
    if (!compact) {
      for (const side of [-1, 1]) {
        const arm = this.box(0.08, 0.08, 0.42, tone, side * 0.2, 0.86, -0.22, worker);
        arms.push(arm);
      }
    }
    // The screen: a dashboard in the member's colour.
    const screenCanvas = document.createElement('canvas');
    screenCanvas.width = 256;
    screenCanvas.height = 160;
    const screenTex = this.own(new THREE.CanvasTexture(screenCanvas));
    screenTex.colorSpace = THREE.SRGBColorSpace;
    const screenMat = this.own(new THREE.MeshBasicMaterial({ map: screenTex }));
    const screen = new THREE.Mesh(this.geo(new THREE.PlaneGeometry(0.9, 0.56)), screenMat);
    screen.position.set(0, 1.12, -0.3);
    screen.rotation.y = Math.PI;
    screen.rotation.x = 0;
    group.add(screen);
    // Floor ring and load bar.
    const ringMat = this.own(new THREE.MeshBasicMaterial({ color: this.loadColour(open), transparent: true, opacity: 0.55, side: THREE.DoubleSide }));
    const ring = new THREE.Mesh(this.geo(new THREE.RingGeometry(1.05, 1.18, compact ? 24 : 48)), ringMat);
    ring.rotation.x = -Math.PI / 2;
    ring.position.y = 0.01;
    group.add(ring);
    const ring2Mat = this.own(new THREE.MeshBasicMaterial({ color: this.colours.accent, transparent: true, opacity: 0.4, side: THREE.DoubleSide }));
    const ring2 = new THREE.Mesh(this.geo(new THREE.RingGeometry(1.26, 1.34, 48)), ring2Mat);
    ring2.rotation.x = -Math.PI / 2;
    ring2.position.y = 0.012;
    ring2.visible = false;
    group.add(ring2);
    // Drawn like the rings (one shader program for both), fully opaque.
    const barMat = this.own(new THREE.MeshBasicMaterial({ color: this.loadColour(open), transparent: true, opacity: 1, side: THREE.DoubleSide }));
    const bar = new THREE.Mesh(this.geo(new THREE.BoxGeometry(1, 0.05, 0.09)), barMat);
    const len = R.barLength(open);
    bar.scale.x = len;
    bar.position.set(-0.95 + len / 2, 0.8, 0.49);
    group.add(bar);
    // The badge sprite floats above the desk.
    const badgeCanvas = document.createElement('canvas');
    badgeCanvas.width = 512;
    badgeCanvas.height = 160;
    const badgeTex = this.own(new THREE.CanvasTexture(badgeCanvas));
    badgeTex.colorSpace = THREE.SRGBColorSpace;
    const badgeMat = this.own(new THREE.SpriteMaterial({ map: badgeTex, depthTest: false, transparent: true }));
    const badge = new THREE.Sprite(badgeMat);
    badge.scale.set(1.9, 0.6, 1);
    badge.position.set(e.seat.x, 2.15, e.seat.z);
    badge.renderOrder = 10;
    this.scene.add(badge);
    const seat = {
      e, index: i, group, worker, arms, body, head, screen, screenCanvas, screenTex, ring, ring2, ringMat, bar, badge,
      badgeCanvas, badgeTex, compact, animated, desk, scale: 1, hoverScale: 1, phase: i * 0.7,
    };
    desk.userData.seat = seat;
    badge.userData.seat = seat;
    body.userData.seat = seat;
    this.seats.push(seat);
    this.drawScreen(seat);
    this.drawBadge(seat);
    if (e.avatar) this.loadAvatar(seat, e.avatar);
  }

  loadColour(open) {
    const kind = R.loadKind(open);
    return this.colours[kind].clone();
  }

  drawScreen(seat) {
    const g = seat.screenCanvas.getContext('2d');
    const tone = seat.e.color;
    g.fillStyle = '#0f1422';
    g.fillRect(0, 0, 256, 160);
    g.fillStyle = tone;
    g.font = 'bold 20px sans-serif';
    g.fillText('WORKING', 14, 30);
    const rows = R.screenRows(seat.e.openTasks.length, seat.compact);
    for (let r = 0; r < rows; r += 1) {
      g.globalAlpha = 0.35 + 0.12 * r;
      g.fillRect(14, 44 + r * 18, 120 - r * 12, 9);
    }
    g.globalAlpha = 1;
    for (let b = 0; b < 5; b += 1) {
      const h = 16 + ((b * 37 + seat.index * 11) % 50);
      g.fillRect(160 + b * 16, 140 - h, 10, h);
    }
    seat.screenTex.needsUpdate = true;
  }

  badgeFrame(g, w, h, border) {
    const c = this.colours;
    g.clearRect(0, 0, w, h);
    const r = 34;
    g.beginPath();
    g.moveTo(r, 4); g.arcTo(w - 4, 4, w - 4, h - 4, r); g.arcTo(w - 4, h - 4, 4, h - 4, r);
    g.arcTo(4, h - 4, 4, 4, r); g.arcTo(4, 4, w - 4, 4, r); g.closePath();
    g.fillStyle = `#${c.panel.getHexString()}`;
    g.globalAlpha = 0.94;
    g.fill();
    g.globalAlpha = 1;
    g.lineWidth = 6;
    g.strokeStyle = border;
    g.stroke();
  }

  // Names and roles are drawn as text on the canvas, never parsed as markup.
  drawBadge(seat) {
    const g = seat.badgeCanvas.getContext('2d');
    const c = this.colours;
    const open = seat.e.openTasks.length;
    const border = open >= R.BUSY ? `#${c.danger.getHexString()}` : `#${c.line.getHexString()}`;
    this.badgeFrame(g, 512, 160, border);
    g.save();
    g.beginPath();
    g.arc(80, 80, 50, 0, Math.PI * 2);
    g.clip();
    if (seat.avatarImage) g.drawImage(seat.avatarImage, 30, 30, 100, 100);
    else {
      g.fillStyle = seat.e.color;
      g.fillRect(30, 30, 100, 100);
      g.fillStyle = '#ffffff';
      g.font = 'bold 48px sans-serif';
      g.textAlign = 'center';
      g.fillText(Array.from(seat.e.name)[0] || '?', 80, 97);
    }
    g.restore();
    g.textAlign = 'left';
    g.fillStyle = `#${c.text.getHexString()}`;
    g.font = 'bold 38px sans-serif';
    g.fillText(this.fit(g, seat.e.name, 250), 150, 70);
    g.fillStyle = `#${c.text2.getHexString()}`;
    g.font = '26px sans-serif';
    g.fillText(this.fit(g, `${seat.e.roleText || seat.e.role || ''} ${seat.e.seatCode}`.trim(), 250), 150, 112);
    g.fillStyle = open >= R.BUSY ? `#${c.danger.getHexString()}` : `#${c.accent.getHexString()}`;
    g.font = 'bold 44px sans-serif';
    g.textAlign = 'right';
    g.fillText(String(open), 486, 96);
    seat.badgeTex.needsUpdate = true;
  }

  fit(g, text, width) {
    let s = String(text);
    if (g.measureText(s).width <= width) return s;
    while (s.length > 1 && g.measureText(`${s}…`).width > width) s = s.slice(0, -1);
    return `${s}…`;
  }

  loadAvatar(seat, url) {
    const img = new Image();
    img.crossOrigin = 'anonymous';
    img.onload = () => { seat.avatarImage = img; this.drawBadge(seat); };
    img.src = url;
  }

  addOwner(teamOpen) {
    const group = new THREE.Group();
    group.position.set(0, 0, -5.95);
    this.scene.add(group);
    const c = this.colours;
    const deskTone = c.accent.clone().lerp(c.card, 0.55);
    this.box(2.6, 0.1, 1.1, deskTone, 0, 0.76, 0, group);
    this.box(2.5, 0.7, 1.0, deskTone, 0, 0.36, 0, group);
    const body = this.mesh(new THREE.CylinderGeometry(0.22, 0.26, 0.66, 16), c.accent);
    body.position.set(0, 0.84, 0.9);
    group.add(body);
    const head = this.mesh(new THREE.SphereGeometry(0.18, 16, 12), new THREE.Color(0xf1c9a5));
    head.position.set(0, 1.32, 0.9);
    group.add(head);
    const canvas = document.createElement('canvas');
    canvas.width = 512;
    canvas.height = 160;
    const tex = this.own(new THREE.CanvasTexture(canvas));
    tex.colorSpace = THREE.SRGBColorSpace;
    const badge = new THREE.Sprite(this.own(new THREE.SpriteMaterial({ map: tex, depthTest: false, transparent: true })));
    badge.scale.set(2.1, 0.66, 1);
    badge.position.set(0, 2.3, -5.95);
    badge.renderOrder = 10;
    this.scene.add(badge);
    this.ownerSeat = { canvas, tex, badge, group, open: teamOpen, hoverScale: 1 };
    badge.userData.owner = true;
    this.drawOwnerBadge();
  }

  drawOwnerBadge() {
    const o = this.ownerSeat;
    const g = o.canvas.getContext('2d');
    const c = this.colours;
    const t = (k, v) => window.I18n.t(k, v);
    this.badgeFrame(g, 512, 160, `#${c.accent.getHexString()}`);
    g.textAlign = 'left';
    g.fillStyle = `#${c.text.getHexString()}`;
    g.font = 'bold 38px sans-serif';
    g.fillText(this.fit(g, t('team.3d.office'), 300), 36, 66);
    g.fillStyle = `#${c.text2.getHexString()}`;
    g.font = '26px sans-serif';
    g.fillText(this.fit(g, t('team.3d.office.pending'), 300), 36, 112);
    g.fillStyle = `#${c.accent.getHexString()}`;
    g.font = 'bold 38px sans-serif';
    g.textAlign = 'right';
    g.fillText(this.fit(g, t('team.3d.count_items', { count: o.open }), 150), 486, 96);
    o.tex.needsUpdate = true;
  }

  setOwnerOpen(count) {
    if (!this.ownerSeat || this.ownerSeat.open === count) return;
    this.ownerSeat.open = count;
    this.drawOwnerBadge();
  }

  // A member's tasks changed: its badge, screen, ring and bar follow.
  refreshSeat(index) {
    const seat = this.seats[index];
    if (!seat) return;
    const open = seat.e.openTasks.length;
    seat.ringMat.color.copy(this.loadColour(open));
    seat.bar.material.color.copy(this.loadColour(open));
    const len = R.barLength(open);
    seat.bar.scale.x = len;
    seat.bar.position.x = -0.95 + len / 2;
    seat.animated = R.isAnimated(seat.index, open, this.tier);
    this.drawScreen(seat);
    this.drawBadge(seat);
  }

  setupCamera() {
    const narrow = (this.host.clientWidth || window.innerWidth) < 900;
    const view = R.overviewCamera(this.layout, narrow);
    this.overview = view;
    this.camera.position.set(view.position.x, view.position.y, view.position.z);
    const controls = new OrbitControls(this.camera, this.renderer.domElement);
    controls.enableDamping = true;
    controls.dampingFactor = 0.08;
    controls.minDistance = view.minDistance;
    controls.maxDistance = view.maxDistance;
    controls.maxPolarAngle = view.maxPolarAngle;
    controls.enablePan = false;
    controls.autoRotateSpeed = 0.25;
    controls.target.set(view.target.x, view.target.y, view.target.z);
    controls.update();
    this.controls = controls;
    this.setAutoRotate(false);
  }

  setAutoRotate(on) { if (this.controls) this.controls.autoRotate = !!on && this.tier.autoRotate && !reducedMotion(); }

  moveTo(position, target, seconds) {
    this.move = {
      start: performance.now(), ms: seconds * 1000,
      fromPos: this.camera.position.clone(), toPos: new THREE.Vector3(position.x, position.y, position.z),
      fromTarget: this.controls.target.clone(), toTarget: new THREE.Vector3(target.x, target.y, target.z),
    };
  }

  toOverview(seconds) {
    const narrow = (this.host.clientWidth || window.innerWidth) < 900;
    const v = R.overviewCamera(this.layout, narrow);
    this.moveTo(v.position, v.target, seconds);
    this.setAutoRotate(true);
  }

  toOwner() {
    this.setAutoRotate(false);
    this.moveTo(R.OWNER_VIEW.position, R.OWNER_VIEW.target, R.MOVES.owner);
  }

  setSelection(indices, primary, panelOpen) {
    this.selection = indices.slice();
    this.primary = primary;
    this.panelOpen = panelOpen;
    for (const s of this.seats) {
      const on = panelOpen && this.selection.includes(s.index);
      s.ringMat.color.copy(on ? this.colours.accent : this.loadColour(s.e.openTasks.length));
      s.ring2.visible = panelOpen && s.index === primary;
      s.screen.material.color.setScalar(on ? 1.25 : 1);
    }
  }

  bindPointer() {
    const el = this.renderer.domElement;
    this.onMove = (ev) => {
      if (ev.pointerType === 'touch') { this.pointerInside = false; return; }
      const r = el.getBoundingClientRect();
      this.pointer.set(((ev.clientX - r.left) / r.width) * 2 - 1, -((ev.clientY - r.top) / r.height) * 2 + 1);
      this.pointerInside = !this.hooks.overPanels(ev.clientX, ev.clientY);
    };
    this.onLeave = () => { this.pointerInside = false; };
    this.onDown = (ev) => { this.downAt = [ev.clientX, ev.clientY]; };
    this.onClick = (ev) => {
      if (this.downAt && Math.hypot(ev.clientX - this.downAt[0], ev.clientY - this.downAt[1]) > 6) return;
      const hit = this.pick(ev);
      const multi = ev.ctrlKey || ev.metaKey || ev.shiftKey;
      if (hit?.owner) this.hooks.onOwner();
      else if (hit?.seat) this.hooks.onPick(hit.seat.index, multi);
      else this.hooks.onEmpty();
    };
    el.addEventListener('pointermove', this.onMove);
    el.addEventListener('pointerleave', this.onLeave);
    el.addEventListener('pointerdown', this.onDown);
    el.addEventListener('click', this.onClick);
  }

  pick(ev) {
    const el = this.renderer.domElement;
    const r = el.getBoundingClientRect();
    const p = new THREE.Vector2(((ev.clientX - r.left) / r.width) * 2 - 1, -((ev.clientY - r.top) / r.height) * 2 + 1);
    return this.hitAt(p);
  }

  hitAt(p) {
    this.raycaster.setFromCamera(p, this.camera);
    if (!this.targets) {
      this.targets = [];
      for (const s of this.seats) this.targets.push(s.badge, s.desk, s.body);
      if (this.ownerSeat) this.targets.push(this.ownerSeat.badge);
    }
    this.hits.length = 0;
    const hits = this.raycaster.intersectObjects(this.targets, false, this.hits);
    if (!hits.length) return null;
    const u = hits[0].object.userData;
    return u.owner ? { owner: true } : { seat: u.seat, badge: hits[0].object === u.seat.badge };
  }

  // The badge's place on screen, for the preview popover.
  screenPoint(index) {
    const s = this.seats[index];
    if (!s) return null;
    const v = s.badge.position.clone().project(this.camera);
    const w = this.host.clientWidth || window.innerWidth;
    const h = this.host.clientHeight || window.innerHeight;
    return { x: (v.x + 1) / 2 * w, y: (1 - v.y) / 2 * h, visible: v.z < 1 };
  }

  flyCard(fromOwner, toIndex, title) {
    const to = this.seats[toIndex];
    if (!to) return;
    const canvas = document.createElement('canvas');
    canvas.width = 256;
    canvas.height = 96;
    const g = canvas.getContext('2d');
    this.badgeFrame(g, 256, 96, `#${this.colours.accent.getHexString()}`);
    g.fillStyle = `#${this.colours.text.getHexString()}`;
    g.font = 'bold 30px sans-serif';
    g.textAlign = 'center';
    g.fillText(Array.from(String(title)).slice(0, 7).join(''), 128, 60);
    const tex = new THREE.CanvasTexture(canvas);
    const mat = new THREE.SpriteMaterial({ map: tex, depthTest: false, transparent: true });
    const sprite = new THREE.Sprite(mat);
    sprite.scale.set(1.2, 0.45, 1);
    sprite.renderOrder = 12;
    this.scene.add(sprite);
    const from = new THREE.Vector3(0, 1.6, -5.95);
    const dest = new THREE.Vector3(to.e.seat.x, 1.6, to.e.seat.z);
    this.cards.push({ sprite, tex, mat, from, dest, start: performance.now(), ms: 780 + Math.random() * 100 });
  }

  resize() {
    const w = this.host.clientWidth || window.innerWidth;
    const h = this.host.clientHeight || window.innerHeight;
    this.renderer.setSize(w, h);
    this.camera.aspect = w / Math.max(1, h);
    this.camera.updateProjectionMatrix();
    if (!this.panelOpen && !this.move && !this.ownerView) {
      const v = R.overviewCamera(this.layout, w < 900);
      this.camera.position.set(v.position.x, v.position.y, v.position.z);
      this.controls.target.set(v.target.x, v.target.y, v.target.z);
    }
  }

  start(onFirstFrame) {
    this.running = true;
    this.onFirstFrame = onFirstFrame;
    this.onResize = () => this.resize();
    window.addEventListener('resize', this.onResize);
    const loop = () => {
      if (!this.running) return;
      this.raf = window.requestAnimationFrame(loop);
      this.tick();
    };
    this.raf = window.requestAnimationFrame(loop);
    // The window is still hidden behind the launcher, where animation frames
    // come late or not at all: the first frame is drawn at once.
    this.tick();
  }

  tick() {
    const now = performance.now();
    const dt = Math.min(0.1, this.clock.getDelta());
    const time = this.clock.elapsedTime;
    const still = reducedMotion();
    // Hover: the badge under the pointer, not over the page's panels.
    let hovered = null;
    if (this.pointerInside) {
      const hit = this.hitAt(this.pointer);
      if (hit?.seat && hit.badge) hovered = hit.seat.index;
    }
    if (hovered !== this.hovered) {
      this.hovered = hovered;
      this.hooks.onHover(hovered);
    }
    for (const s of this.seats) {
      const want = s.index === this.hovered ? 1.12 : 1;
      s.hoverScale += (want - s.hoverScale) * Math.min(1, dt * 12);
      s.badge.scale.set(1.9 * s.hoverScale, 0.6 * s.hoverScale, 1);
      const target = !this.panelOpen ? 1 : s.index === this.primary ? 1.028 : this.selection.includes(s.index) ? 1.016 : 1;
      s.scale += (target - s.scale) * Math.min(1, dt * 8);
      s.group.scale.setScalar(s.scale);
      if (still) continue;
      const busy = s.e.openTasks.length >= R.BUSY;
      const pulse = busy ? 0.5 + 0.35 * Math.sin(time * 4.2 + s.phase) : 0.45 + 0.15 * Math.sin(time * 2 + s.phase);
      s.ringMat.opacity = pulse;
      if (s.animated) {
        const speed = R.typingSpeed(s.e.mood, s.compact);
        const k = Math.sin(time * speed + s.phase);
        s.head.position.y = (s.compact ? 1.14 : 1.28) + 0.012 * k;
        for (let j = 0; j < s.arms.length; j += 1) s.arms[j].position.y = 0.86 + 0.02 * Math.sin(time * speed * 1.6 + j * Math.PI);
      }
    }
    this.hooks.onFrame?.();
    if (this.move) {
      const t = Math.min(1, (now - this.move.start) / this.move.ms);
      const k = R.easeInOutCubic(t);
      this.camera.position.lerpVectors(this.move.fromPos, this.move.toPos, k);
      this.controls.target.lerpVectors(this.move.fromTarget, this.move.toTarget, k);
      if (t >= 1) this.move = null;
    }
    for (let n = this.cards.length - 1; n >= 0; n -= 1) {
      const card = this.cards[n];
      const t = Math.min(1, (now - card.start) / card.ms);
      const k = R.easeInOutCubic(t);
      card.sprite.position.lerpVectors(card.from, card.dest, k);
      card.sprite.position.y += Math.sin(Math.PI * k) * 1.2;
      if (t >= 1) {
        this.scene.remove(card.sprite);
        card.tex.dispose();
        card.mat.dispose();
        release(card.tex.image);
        this.cards.splice(n, 1);
      }
    }
    this.controls.update();
    this.renderer.render(this.scene, this.camera);
    this.frames += 1;
    this.fpsWindow.frames += 1;
    if (now - this.fpsWindow.start >= 1000) {
      this.fpsSamples.push(Math.round((this.fpsWindow.frames * 1000) / (now - this.fpsWindow.start)));
      if (this.fpsSamples.length > 8) this.fpsSamples.shift();
      this.fpsWindow = { start: now, frames: 0 };
    }
    if (this.frames === 1 && this.onFirstFrame) this.onFirstFrame();
  }

  dispose() {
    this.running = false;
    if (this.raf) window.cancelAnimationFrame(this.raf);
    window.removeEventListener('resize', this.onResize);
    const el = this.renderer?.domElement;
    if (el) {
      el.removeEventListener('pointermove', this.onMove);
      el.removeEventListener('pointerleave', this.onLeave);
      el.removeEventListener('pointerdown', this.onDown);
      el.removeEventListener('click', this.onClick);
    }
    for (const card of this.cards) { card.tex.dispose(); card.mat.dispose(); release(card.tex.image); }
    this.cards.length = 0;
    this.scene?.traverse((o) => {
      o.geometry?.dispose?.();
      const mats = Array.isArray(o.material) ? o.material : o.material ? [o.material] : [];
      for (const m of mats) { m.map?.dispose?.(); release(m.map?.image); m.dispose?.(); }
    });
    for (const d of this.disposables) { d.dispose?.(); release(d.image); }
    this.disposables.clear();
    this.scene?.clear();
    this.controls?.dispose();
    if (this.renderer) {
      this.renderer.dispose();
      this.renderer.forceContextLoss();
      release(el);
      el?.remove();
    }
    this.seats = [];
    this.targets = null;
    this.ownerSeat = null;
  }
}

window.Dispatch3dScene = {
  create: (host, hooks) => new Office(host, hooks),
  THREE_REVISION: THREE.REVISION,
};
window.dispatchEvent(new CustomEvent('dispatch3d:scene-ready'));
