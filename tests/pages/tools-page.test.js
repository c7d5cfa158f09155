'use strict';
// The tools page as a whole in jsdom: the real page file and its scripts, a
// fake host bridge, a fake fetch and a virtual clock.
const test = require('node:test');
const assert = require('node:assert/strict');
const { flush } = require('./helpers');

const { page, $, click, visibleViews, plain, PAGE } = require('./tools-fixture');

test('the head script adopts the parent bridge, the theme class and the embedded class', async () => {
  const p = await page({ url: 'http://localhost/tools-standalone.html?embedded=1&theme=mint' });
  // The inline script is run the way the page runs it.
  const inline = PAGE.match(/<script>\n([\s\S]*?)<\/script>/)[1];
  p.win.eval(inline);
  const root = p.doc.documentElement;
  assert.ok(root.classList.contains('theme-mint'));
  assert.ok(root.classList.contains('embedded'));
  const e = new p.win.MouseEvent('contextmenu', { bubbles: true, cancelable: true });
  p.doc.body.dispatchEvent(e);
  assert.equal(e.defaultPrevented, true);
  const bad = await page({ url: 'http://localhost/tools-standalone.html?theme=a%20b' });
  bad.win.eval(inline);
  assert.equal([...bad.doc.documentElement.classList].some((c) => c.startsWith('theme-')), false);
});

test('hub navigation: one view at a time, header texts per view, unknown views go home, back returns', async () => {
  const p = await page();
  assert.deepEqual(visibleViews(p), ['home']);
  assert.equal($(p, 'tools-back').hidden, true);
  const cases = [['share', 'tools.share'], ['import', 'tools.import'], ['keepawake', 'tools.keepawake'], ['nowhere', null]];
  for (const [view, prefix] of cases) {
    p.app.navigate(view);
    const shown = prefix ? view : 'home';
    assert.deepEqual(visibleViews(p), [shown]);
    assert.equal($(p, 'tools-back').hidden, shown === 'home');
    assert.equal($(p, 'tools-view-title').textContent, p.t(prefix ? `${prefix}.title` : 'nav.tools'));
    assert.equal($(p, 'tools-view-subtitle').textContent, p.t(prefix ? `${prefix}.subtitle` : 'tools.subtitle'));
  }
  click(p, p.doc.querySelector('[data-action="share"]'));
  assert.deepEqual(visibleViews(p), ['share']);
  click(p, $(p, 'tools-back'));
  assert.deepEqual(visibleViews(p), ['home']);
  const cards = [...p.doc.querySelectorAll('.tool-card')].map((c) => c.getAttribute('data-action'));
  assert.deepEqual(cards, ['screenshot', 'share', 'import', 'keepawake']);
});

test('the widget opacity message sets the background strength, clamped to 60..100, else 80', async () => {
  const p = await page();
  const cases = [[75, '75%'], [10, '60%'], [300, '100%'], ['x', '80%'], [null, '80%']];
  for (const [value, want] of cases) {
    p.win.dispatchEvent(new p.win.MessageEvent('message', { data: { type: 'widget-theme-sync', __widgetOpacity: value } }));
    assert.equal(p.doc.documentElement.style.getPropertyValue('--widget-bg-strength'), want, String(value));
  }
});

test('the screenshot card toasts its failure, with and without a bridge', async () => {
  const p = await page({ hostOpts: { failInvoke: true } });
  click(p, p.doc.querySelector('[data-action="screenshot"]'));
  await flush();
  assert.deepEqual(plain(p.host.calls.find((c) => c.cmd === 'start_screenshot_capture').args), { consumeResult: false });
  assert.equal(p.toasts.at(-1).msg, p.t('tools.screenshot.failed'));
  const q = await page({ host: false });
  click(q, q.doc.querySelector('[data-action="screenshot"]'));
  await flush();
  assert.equal(q.toasts.at(-1).msg, q.t('tools.screenshot.failed'));
});

test('keep-awake drawing: off, on, on with the display, unsupported and without a bridge', async () => {
  const cases = [
    ['off', { enabled: false, keep_display_on: false, supported: true }, { card: true, toggle: false, display: false, disabled: true, active: false, status: 'tools.keepawake.status_off', summary: 'tools.keepawake.idle' }],
    ['on', { enabled: true, keep_display_on: false, supported: true }, { card: true, toggle: true, display: false, disabled: false, active: true, status: 'tools.keepawake.status_on', summary: 'tools.keepawake.on' }],
    ['display', { enabled: true, keep_display_on: true, supported: true }, { card: true, toggle: true, display: true, disabled: false, active: true, status: 'tools.keepawake.status_on_display', summary: 'tools.keepawake.on_display' }],
    ['unsupported', { enabled: true, keep_display_on: false, supported: false }, { card: false, toggle: true, display: false, disabled: false, active: true, status: 'tools.keepawake.status_on', summary: 'tools.keepawake.idle' }],
    ['no bridge', null, { card: false, toggle: false, display: false, disabled: true, active: false, status: 'tools.keepawake.status_off', summary: 'tools.keepawake.idle' }],
  ];
  for (const [name, status, want] of cases) {
    const p = await page(status ? { results: { keep_awake_status: status } } : { host: false });
    p.app.navigate('keepawake');
    await flush();
    const got = {
      card: !$(p, 'keepawake-card').hidden,
      toggle: $(p, 'keepawake-toggle').checked,
      display: $(p, 'keepawake-display').checked,
      disabled: $(p, 'keepawake-display').disabled,
      active: $(p, 'keepawake-status-panel').classList.contains('is-active'),
      status: $(p, 'keepawake-status-text').getAttribute('data-i18n'),
      summary: $(p, 'keepawake-summary').getAttribute('data-i18n'),
    };
    assert.deepEqual(got, want, name);
    assert.equal($(p, 'keepawake-unsupported').hidden, want.card, name);
    assert.equal($(p, 'keepawake-display-row').classList.contains('is-disabled'), want.disabled, name);
    assert.equal($(p, 'keepawake-status-text').textContent, p.t(want.status), name);
  }
});

test('keep-awake changes send both controls; a failure toasts and reloads the status', async () => {
  let fail = false;
  const p = await page({ results: {
    keep_awake_status: { enabled: false, keep_display_on: false, supported: true },
    keep_awake_set: (a) => (fail ? Promise.reject(new Error('no')) : { enabled: a.enabled, keep_display_on: a.keepDisplayOn, supported: true }),
  } });
  const toggle = $(p, 'keepawake-toggle');
  toggle.checked = true;
  toggle.dispatchEvent(new p.win.Event('change'));
  await flush();
  assert.deepEqual(plain(p.host.calls.filter((c) => c.cmd === 'keep_awake_set').map((c) => c.args)), [{ enabled: true, keepDisplayOn: false }]);
  assert.equal($(p, 'keepawake-display').disabled, false);
  fail = true;
  const before = p.host.calls.filter((c) => c.cmd === 'keep_awake_status').length;
  $(p, 'keepawake-display').checked = true;
  $(p, 'keepawake-display').dispatchEvent(new p.win.Event('change'));
  await flush();
  assert.equal(p.toasts.at(-1).msg, p.t('tools.keepawake.failed'));
  assert.equal(p.host.calls.filter((c) => c.cmd === 'keep_awake_status').length, before + 1);
  assert.equal($(p, 'keepawake-toggle').checked, false, 'drawn from the reloaded status');
});

const SOURCE = [{ handle: 'h1', name: 'Photos', path: '/home/u/Photos' }];
const LIVE = { sessionId: 's1', phase: 'ready', sequence: 1, url: 'http://192.168.1.20:53117/s/abc', expiresAt: 0, maxDownloads: 5 };

async function sharePage(results = {}) {
  const p = await page({ results: Object.assign({ select_local_share_sources: SOURCE, create_local_share_session: LIVE, stop_local_share_session: { ok: true } }, results) });
  p.app.navigate('share');
  click(p, $(p, 'share-source-zone'));
  await flush();
  return p;
}

const creates = (p) => p.host.calls.filter((c) => c.cmd === 'create_local_share_session');

test('rules: custom expiry, download limit and access code bounds', async () => {
  const expiry = [['0', null], ['1441', null], ['2.5', null], ['1', 1], ['1440', 1440]];
  for (const [minutes, want] of expiry) {
    const p = await sharePage();
    p.app.chooseExpiry(p.doc.querySelector('[data-seconds="custom"]'));
    $(p, 'share-custom-minutes').value = minutes;
    click(p, $(p, 'share-start'));
    await flush();
    if (want === null) {
      assert.equal(creates(p).length, 0, minutes);
      assert.equal(p.toasts.at(-1).msg, p.t('tools.share.expiry_invalid'));
    } else {
      assert.equal(creates(p)[0].args.input.expiresInMinutes, want, minutes);
    }
  }
  for (const [limit, want] of [['0', 5], ['', 5], ['-3', 1], ['500', 99], ['12', 12]]) {
    const p = await sharePage();
    $(p, 'share-max-downloads').value = limit;
    click(p, $(p, 'share-start'));
    await flush();
    assert.equal(creates(p)[0].args.input.maxDownloads, want, `limit ${limit}`);
    assert.equal(creates(p)[0].args.input.expiresInMinutes, 30);
  }
  for (const [code, want] of [['12345', 'invalid'], ['      ', null], [' abcdef ', 'abcdef'], ['x'.repeat(33), 'invalid']]) {
    const p = await sharePage();
    $(p, 'share-access-code').value = code;
    click(p, $(p, 'share-start'));
    await flush();
    if (want === 'invalid') {
      assert.equal(creates(p).length, 0, code);
      assert.equal(p.toasts.at(-1).msg, p.t('tools.share.access_code_invalid'));
    } else {
      assert.equal(creates(p)[0].args.input.accessCode, want, JSON.stringify(code));
    }
  }
});

test('a live share draws its card; a failure toasts once however often it is drawn', async () => {
  const p = await sharePage();
  assert.equal($(p, 'share-selected').hidden, false);
  assert.equal($(p, 'share-selected-name').textContent, 'Photos');
  assert.equal($(p, 'share-selected-path').title, '/home/u/Photos');
  click(p, $(p, 'share-start'));
  await flush();
  assert.equal($(p, 'share-session').hidden, false);
  assert.ok($(p, 'tools-share').classList.contains('is-sharing'));
  assert.equal($(p, 'share-url').value, LIVE.url);
  assert.equal($(p, 'share-open').disabled, false);
  assert.equal($(p, 'share-downloads').textContent, '0 / 5');
  assert.equal($(p, 'share-countdown').textContent, '--:--');
  assert.equal($(p, 'share-summary').textContent, p.t('tools.share.active', { count: 1 }));
  assert.equal($(p, 'share-max-downloads').disabled, true);

  p.bus.deliver('local-share-progress', { sessionId: 's1', bytes: 1536, sequence: 2 });
  p.clock.tick(200);
  assert.equal($(p, 'share-bytes').textContent, '1.5 KB');

  const failed = { sessionId: 's1', phase: 'failed', sequence: 3, errorCode: 'IO' };
  p.bus.deliver('local-share-state-changed', failed);
  p.app.renderShare(p.app.shareController.session);
  p.win.dispatchEvent(new p.win.CustomEvent('i18n:changed'));
  const failures = p.toasts.filter((x) => x.msg === p.t('tools.share.failed'));
  assert.equal(failures.length, 1);
  assert.equal($(p, 'share-session').hidden, true);
  assert.equal($(p, 'share-source-zone').hidden, false, 'the selection is reset');
  assert.equal($(p, 'share-start').disabled, true);
  assert.equal($(p, 'share-max-downloads').disabled, false);
  assert.equal($(p, 'share-summary').textContent, p.t('tools.share.active', { count: 0 }));
});

test('a share that reached its download limit ends like a stopped one', async () => {
  const p = await sharePage();
  click(p, $(p, 'share-start'));
  await flush();
  p.bus.deliver('local-share-state-changed', { sessionId: 's1', phase: 'completed', sequence: 4 });
  assert.equal($(p, 'share-status-text').textContent, p.t('tools.share.state.completed'));
  assert.equal($(p, 'share-session').hidden, true);
  assert.equal($(p, 'share-source-zone').hidden, false);
  assert.equal($(p, 'share-access-code').disabled, false);
  assert.equal($(p, 'share-summary').textContent, p.t('tools.share.active', { count: 0 }));
});

test('start failures: no LAN, other errors; the log carries the code only', async () => {
  for (const [code, key] of [['NO_PRIVATE_LAN_INTERFACE', 'tools.share.no_lan'], ['EMPTY_SHARE_SOURCE', 'tools.share.failed']]) {
    const p = await sharePage({ create_local_share_session: () => Promise.reject({ code, message: 'secret-code-123456' }) });
    const logged = [];
    p.win.console.error = (...a) => logged.push(a.join(' '));
    $(p, 'share-access-code').value = 'secret-code-123456';
    click(p, $(p, 'share-start'));
    await flush();
    p.clock.tick(500);
    assert.equal(p.toasts.at(-1).msg, p.t(key));
    assert.equal($(p, 'share-starting').hidden, true);
    assert.equal($(p, 'tools-share').classList.contains('is-starting'), false);
    assert.deepEqual(logged, [`[local-share] create session failed ${code}`]);
  }
});

test('the starting panel shows after 180 ms; stop asks first and toasts; the countdown runs down', async () => {
  let answer;
  const pending = new Promise((r) => { answer = r; });
  const p = await sharePage({ create_local_share_session: () => pending });
  click(p, $(p, 'share-start'));
  await flush();
  p.clock.tick(179);
  assert.equal($(p, 'share-starting').hidden, true);
  p.clock.tick(1);
  assert.equal($(p, 'share-starting').hidden, false);
  assert.ok($(p, 'tools-share').classList.contains('is-starting'));
  p.win.Date.now = () => 1000000;
  answer(Object.assign({}, LIVE, { expiresAt: 1000000 + 65500 }));
  await flush();
  assert.equal($(p, 'share-countdown').textContent, '1:06');
  p.win.Date.now = () => 1000000 + 66000;
  p.clock.tick(1000);
  assert.equal($(p, 'share-countdown').textContent, '0:00');

  p.answer = false;
  click(p, $(p, 'share-stop'));
  await flush();
  assert.equal(p.host.calls.some((c) => c.cmd === 'stop_local_share_session'), false, 'declined');
  assert.equal(p.confirms[0].danger, true);
  assert.equal(p.confirms[0].title, p.t('tools.share.stop_confirm_title'));
  p.answer = true;
  click(p, $(p, 'share-stop'));
  await flush();
  assert.equal(p.app.shareController.session.status, 'stopped');
  assert.equal(p.toasts.at(-1).msg, p.t('tools.share.stopped'));
  assert.equal($(p, 'share-source-zone').hidden, false);
});

test('the link opens only as http or https, through the native opener', async () => {
  const p = await sharePage();
  click(p, $(p, 'share-start'));
  await flush();
  click(p, $(p, 'share-open'));
  await flush();
  assert.deepEqual(p.host.calls.filter((c) => c.cmd === 'open_external_url').map((c) => c.args.url), [LIVE.url]);
  $(p, 'share-url').value = 'javascript:alert(1)';
  click(p, $(p, 'share-open'));
  await flush();
  assert.equal(p.host.calls.filter((c) => c.cmd === 'open_external_url').length, 1);
  assert.equal(p.toasts.at(-1).msg, p.t('tools.share.open_failed'));
});

