'use strict';
// The about and feedback windows on the real program: the version chip, the
// legal dialog cleaning the service's HTML, a feedback submission with a
// picture reaching the fake service, and both pages' layout.
const assert = require('node:assert/strict');
const net = require('node:net');
const { test, before, after } = require('node:test');
const { useProgram, openPage, until } = require('./fixture.js');
const { checkViews, pageReady } = require('./layout.js');
const { startFakeService } = require('../../dev/local-service/server.js');
const pkg = require('../../package.json');

// The update check of the about page goes to the product's update host; here
// it goes to a loopback proxy that refuses every tunnel, so it fails offline.
let tunnels = 0;
const proxy = net.createServer((socket) => {
  tunnels += 1;
  socket.end('HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n');
});
let proxyUrl;
const ready = new Promise((resolve) => proxy.listen(0, '127.0.0.1', () => {
  proxyUrl = `http://127.0.0.1:${proxy.address().port}`;
  resolve();
}));
const env = {};
let service;
// Registered before the program's own hook, so the proxy is known when it starts.
before(async () => {
  await ready;
  Object.assign(env, { https_proxy: proxyUrl, HTTPS_PROXY: proxyUrl, no_proxy: '127.0.0.0/8,localhost', NO_PROXY: '127.0.0.0/8,localhost' });
  service = await startFakeService({ host: '127.0.0.2' });
});
after(async () => {
  if (service) await service.close();
  proxy.close();
});
const ctx = useProgram({ get env() { return env; } });

let caller = false;
const open = async (cmd, label, global) => {
  if (!caller) await openPage(ctx.channel, 'caller');
  caller = true;
  await ctx.channel.eval('caller', `await __HOST__.core.invoke(${JSON.stringify(cmd)}, { theme: 'dark' }); return null;`);
  await pageReady(ctx.channel, label, global);
  await ctx.channel.eval(label, `API.setBaseURL(${JSON.stringify(service.url)}); return null;`);
};

test('the about window shows the program version and cleans the legal HTML', async () => {
  await open('open_about_window', 'about', 'AboutPage');
  await ctx.channel.eval('about', 'await AboutPage.whenStarted(); return null;');
  assert.ok(tunnels >= 1, 'the automatic check went through the loopback proxy');
  assert.equal(await ctx.channel.eval('about', "I18n.sync('zh-CN'); return document.getElementById('versionText').textContent;"),
    `版本 ${pkg.version}`);
  const seen = await ctx.channel.eval('about', `
    document.querySelector('[data-doc="user_agreement"]').click();
    for (let i = 0; i < 300 && !document.querySelector('.zdlg-mask .zdlg-body'); i++) await new Promise((r) => setTimeout(r, 30));
    const body = document.querySelector('.zdlg-mask .zdlg-body');
    await new Promise((r) => setTimeout(r, 100));
    return { title: document.querySelector('.zdlg-mask h3').textContent, html: body.innerHTML, hit: window.__legalHit === 1,
      img: !!body.querySelector('img'), handler: !!body.querySelector('[onerror]') };`);
  assert.equal(seen.title, '用户协议 v3');
  assert.match(seen.html, /<p>条款<\/p>/);
  assert.deepEqual([seen.hit, seen.handler], [false, false]);
  assert.ok(service.state.requests.some((r) => r.path === '/api/legal/user_agreement?lang=zh-CN' && r.auth === ''));
});

test('every about view fits its window in both languages, dark and light', async () => {
  const problems = await checkViews(ctx.channel, 'about', [
    { name: 'plain', show: '' },
    { name: 'update found', show: "QuonUpdateState.set({ version: '12.34.56' })" },
    // The proxy refuses the tunnel, so an interactive check fails at once.
    { name: 'check failed', show: "document.getElementById('updateRow').click(); for (let i = 0; i < 200 && document.getElementById('updateStatus').textContent !== I18n.t('about.win.update_failed'); i++) await new Promise((r) => setTimeout(r, 50))" },
    { name: 'legal', show: "document.querySelector('[data-doc=\"privacy_policy\"]').click(); await new Promise((r) => setTimeout(r, 300))" },
  ], { reset: "for (const m of document.querySelectorAll('.zdlg-mask')) m.remove(); QuonUpdateState.clear()" });
  assert.deepEqual(problems, []);
});

test('every feedback view fits its window in both languages, dark and light', async () => {
  await open('open_feedback_window', 'feedback', 'FeedbackPage');
  const problems = await checkViews(ctx.channel, 'feedback', [
    { name: 'plain', show: '' },
    { name: 'empty text', show: "document.getElementById('fbSubmit').click()" },
    { name: 'wrong type', show: "FeedbackPage.takeFiles([new File(['x'], 'a.gif', { type: 'image/gif' })])" },
  ], { reset: "document.getElementById('fbTip').textContent = ''" });
  assert.deepEqual(problems, []);
});

test('a feedback with a picture reaches the service and the window closes', async () => {
  await ctx.channel.eval('feedback', `
    const canvas = document.createElement('canvas');
    canvas.width = 8; canvas.height = 8;
    const blob = await new Promise((r) => canvas.toBlob(r, 'image/png'));
    FeedbackPage.takeFiles([new File([blob], 'shot.png', { type: 'image/png' })]);
    for (let i = 0; i < 300 && !document.querySelector('.fb-thumb .fb-remove'); i++) await new Promise((r) => setTimeout(r, 30));
    document.querySelector('[data-type="feature"]').click();
    document.getElementById('fbContent').value = '希望支持深色图标';
    document.getElementById('fbContact').value = 'a@example.com';
    document.getElementById('fbSubmit').click();
    return null;`);
  await until(() => service.state.feedback.length === 1, { what: 'feedback at the service' });
  const [img] = service.state.feedbackImages;
  assert.deepEqual([img.name, img.type], ['shot.png', 'image/png']);
  const sent = service.state.feedback[0];
  assert.deepEqual({ content: sent.content, contact: sent.contact, category: sent.category, images: sent.images },
    { content: '希望支持深色图标', contact: 'a@example.com', category: 'feature', images: [img.url] });
  await until(async () => !(await ctx.channel.windows()).some((w) => w.label === 'feedback'), { what: 'feedback window closed' });
});
