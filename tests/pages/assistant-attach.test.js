'use strict';
// Images, candidate to-dos, topic presets, the camera and dictation of the assistant page.
const test = require('node:test');
const assert = require('node:assert/strict');
const { chatPage } = require('./assistant-fixture');

const plain = (v) => JSON.parse(JSON.stringify(v));

test('image preparation decisions', async () => {
  const p = await chatPage();
  const I = p.win.ChatImages;
  const cases = [
    [[4000, 3000, 900000, 'image/png'], { width: 1920, height: 1440, reencode: true, q: 0.85 }],
    [[1200, 800, 300000, 'image/jpeg'], { width: 1200, height: 800, reencode: false }],
    [[1200, 800, 300000, 'image/webp'], { width: 1200, height: 800, reencode: true, q: 0.85 }],
    [[1000, 1000, 1572865, 'image/jpeg'], { width: 1000, height: 1000, reencode: true }],
    [[1000, 1000, 1572864, 'image/jpeg'], { width: 1000, height: 1000, reencode: false }],
    [[100000, 10, 5000, 'image/jpeg'], { width: 1920, height: 1, reencode: true }],
  ];
  for (const [args, want] of cases) {
    const got = I.plan(...args);
    assert.deepEqual([got.width, got.height, got.reencode], [want.width, want.height, want.reencode], JSON.stringify(args));
    if (want.q) assert.deepEqual(plain(got.qualities), [0.85, 0.7, 0.55]);
  }
  assert.equal(I.jpgName('scan.final.png'), 'scan.final.jpg');
  assert.equal(I.jpgName(''), 'image.jpg');
  // Not an image, and an image type that cannot be read.
  await assert.rejects(I.prepare(new p.win.File(['x'], 'a.txt', { type: 'text/plain' })), /只能放图片哦/);
  await assert.rejects(I.prepare(new p.win.File(['x'], 'a.gif', { type: 'image/gif' })), /只能识别 JPG/);
});

test('image call errors map in order; 429 is the quota card with its kind', async () => {
  const p = await chatPage();
  const I = p.win.ChatImages;
  const rows = [
    [401, 'format bad', '账号登录态过期了,请重新登录后再试'],
    [503, '', 'AI 视觉识别还没开通,联系管理员配置后就能用啦'],
    [500, 'OCR API key missing', 'AI 视觉识别还没开通,联系管理员配置后就能用啦'],
    [400, 'unsupported image type', '这张图的格式认不出来,换成 JPG / PNG / WebP 试试'],
    [413, 'file size over 5MB', '图片有点大(超过 5MB),先压缩一下再上传吧'],
    [400, 'empty file', '图片没读到内容,换一张试试'],
    [404, '', '这个功能服务端还在升级,稍后再试或更新到最新版'],
    [500, '图片里的字太模糊了', '图片里的字太模糊了'],
    [500, 'ValueError: 图片坏了', '这张图没识别成功,稍等一下再试一次吧'],
    [500, 'internal', '这张图没识别成功,稍等一下再试一次吧'],
  ];
  for (const [status, detail, want] of rows) assert.equal(I.errorText(status, detail), want, `${status} ${detail}`);
  for (const [detail, kind] of [['赠送已过期', 'gift_expired'], ['please renew', 'gift_expired'], ['token 余额不足', 'paid_token'], ['', 'gift_calls']]) {
    assert.equal(I.quotaKind(detail), kind, detail);
  }
  // End to end through the page: a 429 shows the quota card; the token goes only to the service.
  p.answers['POST /api/ocr/extract-todos'] = [429, { detail: '请充值 token' }];
  await p.win.ChatAttach.photoTodos(new p.win.File([new Uint8Array(10)], 'camera-shot.jpg', { type: 'image/jpeg' }));
  await p.flush(5);
  const card = p.doc.querySelector('.quota-card');
  assert.equal(card.dataset.kind, 'paid_token');
  assert.match(card.textContent, /请充值 token/);
  const req = p.requests.find((r) => r.path === '/api/ocr/extract-todos');
  assert.equal(req.headers.Authorization, 'Bearer T1');
  p.answers['POST /api/ocr/extract-todos'] = new Error('offline');
  await p.win.ChatAttach.photoTodos(new p.win.File([new Uint8Array(10)], 'camera-shot.jpg', { type: 'image/jpeg' }));
  assert.equal(p.texts().at(-1), '暂时连不上服务,稍等再试一次');
});

test('a candidate needs its time, is sent with the local offset, and undo keeps it when deletion fails', async () => {
  const p = await chatPage({ answers: {
    'POST /api/ocr/extract-todos': { todos: [{ title: '交报告', date_hint: '2026-01-06', time_hint: '', raw_text: '周二交报告' },
      { title: '', date_hint: '2026-01-06', time_hint: '10:00', raw_text: '' }] },
    'POST /api/todos': { id: 't1' },
    'DELETE /api/todos/t1': [500, { detail: 'nope' }],
  } });
  await p.win.ChatAttach.photoTodos(new p.win.File([new Uint8Array(10)], 'camera-shot.jpg', { type: 'image/jpeg' }));
  await p.flush(5);
  assert.ok(p.texts().includes('已从图片文字中识别出可加入待办的信息,请确认后添加。'));
  const [first, second] = [...p.doc.querySelectorAll('.candidate-card')];
  const add = (card) => [...card.querySelectorAll('button')].find((b) => b.textContent === '加入待办');
  add(first).click();
  await p.flush(5);
  assert.equal(p.requests.filter((r) => r.path === '/api/todos').length, 0);
  const timeChip = first.querySelector('.cand-time');
  assert.ok(timeChip.classList.contains('flash'));
  assert.equal(timeChip.textContent, '选时间');
  assert.equal(first.querySelector('.cand-date').textContent, '2026-01-06');
  p.win.WheelTimePicker.open = (o) => o.onConfirm('09:30');
  timeChip.click();
  assert.equal(timeChip.textContent, '09:30');
  add(first).click();
  await p.flush(5);
  const body = p.requests.find((r) => r.path === '/api/todos').body;
  const local = new Date(2026, 0, 6, 9, 30);
  const off = -local.getTimezoneOffset();
  const want = `${off >= 0 ? '+' : '-'}${String(Math.floor(Math.abs(off) / 60)).padStart(2, '0')}:${String(Math.abs(off) % 60).padStart(2, '0')}`;
  assert.deepEqual(plain(body), { title: '交报告', description: '周二交报告', start_time: '2026-01-06T09:30:00' + want });
  assert.equal(p.win.ChatUtil.offsetText(local), want);
  assert.equal(first.dataset.state, 'added');
  // Undo whose deletion fails keeps it added.
  first.querySelector('.cand-status .link').click();
  await p.flush(5);
  assert.equal(first.dataset.state, 'added');
  // An empty title is refused; skipping the last pending one adds the summary.
  add(second).click();
  await p.flush(3);
  assert.equal(p.requests.filter((r) => r.path === '/api/todos').length, 1);
  [...second.querySelectorAll('button')].find((b) => b.textContent === '跳过').click();
  assert.equal(p.texts().at(-1), '已加入 1 条,跳过 1 条');
});

test('topic presets at 18:59 and 19:00 and on a Monday', async () => {
  const p = await chatPage();
  const presets = (d) => plain(p.win.ChatUtil.topicPresets(d)).map((x) => [x.key.split('.').pop(), x.start]);
  const D = p.win.Date;
  assert.deepEqual(presets(new D(2026, 0, 7, 18, 59)), [['tonight', '2026-01-07T20:00:00'], ['tomorrow', '2026-01-08T09:00:00'],
    ['monday', '2026-01-12T09:00:00']]);
  assert.deepEqual(presets(new D(2026, 0, 7, 19, 0)), [['tomorrow', '2026-01-08T09:00:00'], ['monday', '2026-01-12T09:00:00']]);
  assert.deepEqual(presets(new D(2026, 0, 5, 8, 0)).at(-1), ['monday', '2026-01-12T09:00:00']);
  assert.deepEqual(presets(new D(2026, 0, 11, 8, 0)).at(-1), ['monday', '2026-01-12T09:00:00']);
});

test('camera absent, denied and present', async () => {
  const cases = [
    [undefined, '没找到可用的摄像头,换『图片』选张照片吧', false],
    [{ getUserMedia: async () => { throw Object.assign(new Error('none'), { name: 'NotFoundError' }); } }, '没找到可用的摄像头,换『图片』选张照片吧', false],
    [{ getUserMedia: async () => { throw Object.assign(new Error('no'), { name: 'NotAllowedError' }); } }, '摄像头权限被拒了,去系统设置允许后再试', false],
    [{ getUserMedia: async () => ({ getTracks: () => [{ stop() {} }] }) }, null, true],
  ];
  for (const [md, text, opened] of cases) {
    const p = await chatPage({ before: (win) => { Object.defineProperty(win.navigator, 'mediaDevices', { value: md, configurable: true }); } });
    await p.win.ChatAttach.openCamera();
    await p.flush(3);
    assert.equal(p.$('cameraView').hidden, !opened);
    const cmds = p.host.calls.map((c) => c.cmd);
    assert.equal(cmds.includes('center_chat_for_camera'), opened);
    if (text) assert.equal(p.texts().at(-1), text);
    if (opened) {
      p.$('cameraView').querySelector('.cam-cancel').click();
      await p.flush(2);
      assert.equal(p.$('cameraView').hidden, true);
      assert.ok(p.host.calls.some((c) => c.cmd === 'restore_chat_after_camera'));
    }
  }
});

test('dictation: a 400 ms press records nothing, a tap-started recording goes on, no recogniser says so', async () => {
  const made = [];
  class FakeRecogniser {
    constructor() { made.push(this); this.started = 0; this.stopped = 0; this.aborted = 0; }
    start() { this.started++; }
    stop() { this.stopped++; }
    abort() { this.aborted++; }
  }
  const p = await chatPage({ before: (win) => { win.webkitSpeechRecognition = FakeRecogniser; } });
  const talk = p.$('voiceTalk');
  const press = (ms) => {
    talk.dispatchEvent(new p.win.Event('pointerdown'));
    p.clock.tick(ms);
    talk.dispatchEvent(new p.win.Event('pointerup'));
  };
  p.$('voiceOverlay').hidden = false;
  press(400);
  assert.equal(made.length, 1);
  assert.equal(made[0].aborted, 1);
  assert.equal(p.$('voiceOverlay').hidden, false);
  assert.equal(p.$('voiceOverlay').dataset.state, 'idle');
  assert.equal(p.$('voiceCount').textContent, '30');
  // From the voice button: records at once; a tap 400 ms later leaves it recording.
  p.$('voiceBtn').click();
  assert.equal(p.win.ChatVoice.recording, true);
  p.clock.tick(400);
  talk.dispatchEvent(new p.win.Event('pointerdown'));
  assert.equal(p.win.ChatVoice.recording, true);
  p.clock.tick(600);
  made.at(-1).onresult({ resultIndex: 0, results: [Object.assign([{ transcript: '明天 开会' }], { isFinal: true })] });
  talk.dispatchEvent(new p.win.Event('pointerdown'));
  assert.equal(p.win.ChatVoice.recording, false);
  assert.equal(p.app.composer.text(), '明天开会');
  assert.equal(p.$('voiceOverlay').hidden, true);

  const none = await chatPage();
  none.$('voiceBtn').click();
  assert.equal(none.$('voiceOverlay').hidden, true);
  assert.equal(none.$('voiceBtn').title, '语音不可用');
  // Holding Space does not trap input without a recogniser.
  const e = new none.win.KeyboardEvent('keydown', { key: ' ', bubbles: true, cancelable: true });
  none.doc.body.dispatchEvent(e);
  assert.equal(e.defaultPrevented, false);
});
