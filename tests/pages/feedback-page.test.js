'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { openPage, createHost, flush, key } = require('./helpers');

const MiB = 1024 * 1024;
const ok = (body) => ({ ok: true, status: 200, json: async () => body });

// The feedback page; uploads wait until the test releases them by index.
async function feedbackPage({ submitStatus = 200 } = {}) {
  const uploads = [];
  const posts = [];
  let closed = 0;
  const host = createHost(null);
  host.window = { getCurrentWindow: () => ({ close: async () => { closed++; } }) };
  const w = openPage('feedback.html', {
    storage: { lang: 'zh-CN', token: 'T1' },
    host,
    before(win) {
      win.console.error = () => {};
      win.fetch = (url, opts) => {
        if (url.endsWith('/api/feedback/images')) {
          const n = uploads.length + 1;
          return new Promise((resolve) => uploads.push({ file: opts.body.get('file'), auth: opts.headers.Authorization,
            done: (good) => resolve(good ? ok({ url: `/img/${n}.png` }) : { ok: false, status: 500, json: async () => ({}) }) }));
        }
        posts.push({ url, auth: opts.headers.Authorization, body: JSON.parse(opts.body) });
        return Promise.resolve({ ok: submitStatus < 300, status: submitStatus, json: async () => ({}) });
      };
    },
  });
  if (w.doc.readyState === 'loading') await new Promise((r) => w.doc.addEventListener('DOMContentLoaded', r));
  w.win.API.setBaseURL('http://127.0.0.1:9');
  const $ = (id) => w.doc.getElementById(id);
  const choose = (files) => {
    Object.defineProperty($('fbFile'), 'files', { value: files, configurable: true });
    $('fbFile').dispatchEvent(new w.win.Event('change'));
  };
  const file = (name, type, bytes = 1000) => new w.win.File([new Uint8Array(bytes)], name, { type });
  return Object.assign(w, { $, uploads, posts, choose, file, closed: () => closed,
    tip: () => $('fbTip').textContent, thumbs: () => w.doc.querySelectorAll('.fb-thumb') });
}

test('choosing four pictures adds three, counts those still uploading, and shows the maximum', async () => {
  const page = await feedbackPage();
  page.choose([1, 2, 3, 4].map((i) => page.file(`p${i}.png`, 'image/png')));
  assert.equal(page.thumbs().length, 3);
  assert.equal(page.uploads.length, 3);
  assert.ok([...page.thumbs()].every((t) => t.classList.contains('uploading')));
  assert.equal(page.$('fbAdd').hidden, true);
  assert.equal(page.tip(), '最多只能添加 3 张图片');
  assert.equal(page.$('fbTip').className, 'fb-tip danger');
  assert.equal(page.uploads[0].auth, 'Bearer T1');

  page.uploads[0].done(true);
  await flush();
  page.uploads[1].done(false);
  await flush();
  assert.equal(page.thumbs().length, 2);
  assert.equal(page.tip(), '图片上传失败,请重试');
  assert.equal(page.$('fbAdd').hidden, false);
  const first = page.thumbs()[0];
  assert.equal(first.classList.contains('uploading'), false);
  first.querySelector('.fb-remove').click();
  assert.equal(page.thumbs().length, 1);
});

test('type and size are checked per file: a GIF and a 3 MiB PNG are refused, the rest still go', async (t) => {
  const cases = [
    { name: 'GIF', type: 'image/gif', bytes: 100, tip: '仅支持 JPG / PNG 图片' },
    { name: '3 MiB PNG', type: 'image/png', bytes: 3 * MiB, tip: '单张图片不能超过 2MB' },
    { name: 'upper-case JPEG type', type: 'IMAGE/JPEG', bytes: 100, tip: '' },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const page = await feedbackPage();
      page.choose([page.file('x', c.type, c.bytes)]);
      assert.equal(page.tip(), c.tip);
      assert.equal(page.uploads.length, c.tip ? 0 : 1);
      assert.equal(page.$('fbFile').value, '');
    });
  }
  const mixed = await feedbackPage();
  mixed.choose([mixed.file('a.gif', 'image/gif'), mixed.file('b.png', 'image/png')]);
  assert.equal(mixed.uploads.length, 1);
});

test('a text of blanks is refused; the counter follows the text', async () => {
  const page = await feedbackPage();
  page.$('fbContent').value = '   \n ';
  page.$('fbContent').dispatchEvent(new page.win.Event('input'));
  assert.equal(page.$('fbCounter').textContent, '5 / 500');
  page.$('fbSubmit').click();
  await flush();
  assert.equal(page.tip(), '请填写反馈内容');
  assert.equal(page.posts.length, 0);
});

test('submitting while a picture uploads sends only the finished ones, then closes after 1000 ms', async () => {
  const page = await feedbackPage();
  page.doc.querySelector('[data-type="bug"]').click();
  page.choose([page.file('a.png', 'image/png'), page.file('b.jpg', 'image/jpeg')]);
  page.uploads[0].done(true);
  await flush();
  page.$('fbContent').value = '  崩溃了  ';
  page.$('fbContact').value = ' me@example.com ';
  page.$('fbSubmit').click();
  assert.equal(page.$('fbSubmit').disabled, true);
  assert.equal(page.$('fbSubmit').textContent, '提交中…');
  await flush();
  assert.deepEqual(page.posts[0].body, { content: '崩溃了', contact: 'me@example.com', category: 'bug', images: ['/img/1.png'] });
  assert.equal(page.posts[0].url, 'http://127.0.0.1:9/api/feedback');
  assert.equal(page.tip(), '感谢反馈,我们会尽快处理');
  page.clock.tick(999);
  assert.equal(page.closed(), 0);
  page.clock.tick(1);
  assert.equal(page.closed(), 1);
  assert.equal(page.$('fbSubmit').disabled, true);
});

test('a failed submission enables the button again; cancel and Escape close', async () => {
  const page = await feedbackPage({ submitStatus: 500 });
  assert.equal(page.win.FeedbackPage.category(), 'other');
  page.$('fbContent').value = 'x';
  page.$('fbSubmit').click();
  await flush();
  assert.equal(page.tip(), '提交失败,请稍后重试');
  assert.equal(page.$('fbSubmit').disabled, false);
  assert.equal(page.$('fbSubmit').textContent, '提交');
  page.$('fbCancel').click();
  key(page.win, page.doc.body, 'Escape');
  assert.equal(page.closed(), 2);
});
