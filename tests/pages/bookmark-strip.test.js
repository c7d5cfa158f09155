'use strict';
// The bookmark strip of the day widget: fitting, icons, opening, events and the import walker.
const test = require('node:test');
const assert = require('node:assert/strict');
const { startedPage, advance, flush } = require('./day-fixture');

const plain = (v) => JSON.parse(JSON.stringify(v));
const pinned = (n) => Array.from({ length: n }, (_, i) => ({ id: i + 1, url: `https://site${i + 1}.example/`, title: `S${i + 1}`, pinned: 1, sort_order: (n - i) * 10 }));

async function stripPage(items, groups = [{ id: 9, name: '未分组', is_default: 1 }]) {
  const state = { items, groups };
  const page = await startedPage({ routes: {
    'GET /api/bookmarks': () => [200, { items: state.items, groups: state.groups }],
    'POST /api/bookmarks/1/click': () => [200, {}],
    'DELETE /api/bookmarks/2': () => [200, {}],
  } });
  const B = page.win.BookmarkStrip;
  Object.defineProperty(page.doc.querySelector('#bookmarkStrip .bm-icons'), 'clientWidth', { value: 200, configurable: true });
  await advance(page, 400, 50);
  return Object.assign(page, { state, B, strip: page.doc.getElementById('bookmarkStrip') });
}

test('fit, fallback characters and URL rules', async () => {
  const { B } = await stripPage([]);
  for (const [w, n, want] of [[200, 8, { shown: 4, hidden: 4 }], [200, 7, { shown: 7, hidden: 0 }], [40, 3, { shown: 0, hidden: 3 }], [400, 2, { shown: 2, hidden: 0 }],
    [110, 4, { shown: 1, hidden: 3 }]]) assert.deepEqual(plain(B.fitCount(w, n)), want, `${w}/${n}`);
  for (const [b, want] of [[{ icon_text: '知乎', url: 'https://z.example' }, '知'], [{ url: 'https://www.github.com/x' }, 'G'], [{ url: 'https://例子.cn' }, '例'],
    [{ url: 'not a url' }, '?'], [{}, '?']]) assert.equal(B.fallbackChar(b), want, JSON.stringify(b));
  for (const [raw, want] of [['example.com/a', 'https://example.com/a'], ['http://a.b', 'http://a.b'], ['HTTPS://A.B', 'HTTPS://A.B'],
    ['ftp://files.example', null], ['javascript:alert(1)', null], ['  ', null]]) assert.equal(B.normalizeUrl(raw), want, raw);
});

test('the strip shows the pinned ones in order, an overflow chip for the rest, the hint when none are pinned', async () => {
  const page = await stripPage(pinned(8).concat([{ id: 50, url: 'https://u.example', pinned: 0, sort_order: 1 }]));
  const icons = [...page.strip.querySelectorAll('.bm-icon')].map((n) => n.title);
  assert.deepEqual(icons, ['S8', 'S7', 'S6', 'S5']);
  const chip = page.strip.querySelector('.bm-more');
  assert.equal(chip.textContent, '+4');
  assert.equal(chip.title, '更多 4 个网址');
  chip.click();
  assert.deepEqual([...page.doc.querySelectorAll('.bm-popover .bm-pop-title')].map((n) => n.textContent), ['S4', 'S3', 'S2', 'S1']);
  chip.click();
  assert.equal(page.doc.querySelector('.bm-popover'), null);

  page.state.items = [];
  page.sockets.last().push({ event: 'bookmark_deleted', data: {} });
  await flush(10);
  assert.equal(page.strip.querySelector('.bm-icons').textContent, '点 + 添加,或粘贴 URL');
  assert.equal(page.B.getState().loaded, true);
});

test('opening: http(s) through the browser with a click record; another scheme is refused; a failed load says so', async () => {
  const page = await stripPage([{ id: 1, url: 'https://ok.example', title: 'OK', pinned: 1, sort_order: 10 },
    { id: 2, url: 'file:///etc/passwd', title: 'Bad', pinned: 1, sort_order: 20 }]);
  const [ok, bad] = page.strip.querySelectorAll('.bm-icon');
  ok.click();
  bad.click();
  await flush(10);
  assert.deepEqual(plain(page.calls(['open_external_url']).map((c) => c.args)), [{ url: 'https://ok.example' }]);
  assert.deepEqual(page.svc.paths('POST').filter((p) => p.endsWith('/click')), ['/api/bookmarks/1/click']);
  assert.equal(page.doc.querySelector('.bm-toast.error').textContent, '只能打开 http 或 https 网址');

  page.svc.fail.add('GET /api/bookmarks');
  await page.B.refresh();
  const line = page.strip.querySelector('.bm-line').textContent;
  assert.match(line, /^加载失败: /);
  assert.ok(line.length <= '加载失败: '.length + 40);
});

test('icons: the favicon service only when set, else the service fallback once per address', async () => {
  const page = await stripPage([{ id: 1, url: 'https://www.a.example/x', pinned: 1, sort_order: 10 }, { id: 2, url: 'https://b.example', pinned: 1, sort_order: 20 }]);
  const B = page.B;
  const asked = () => page.svc.requests.filter((r) => r.path === '/api/bookmarks/fetch-favicon').map((r) => r.body.url);
  assert.deepEqual(asked(), ['https://www.a.example/x', 'https://b.example']);
  await B.refresh();
  assert.equal(asked().length, 2, 'asked once per address');
  assert.equal(B.iconSrc({ url: 'https://a.example', icon_url: 'data:image/png;base64,AA' }), 'data:image/png;base64,AA');
  page.win.localStorage.setItem('bookmark_favicon_service_v1', 'https://icons.example/{host}?sz={size}');
  assert.equal(B.iconSrc({ url: 'https://www.a.example/x' }), 'https://icons.example/a.example?sz=64');
  page.win.localStorage.setItem('bookmark_favicon_service_v1', 'javascript:{host}');
  assert.equal(B.iconSrc({ url: 'https://a.example' }), '');
});

test('a good fallback answer is shown and stored in the bookmark', async () => {
  const page = await startedPage({ routes: {
    'GET /api/bookmarks': () => [200, { items: [{ id: 4, url: 'https://c.example', pinned: 1, sort_order: 1 }], groups: [] }],
    'POST /api/bookmarks/fetch-favicon': () => [200, { ok: true, icon_data_uri: 'data:image/png;base64,QQ' }],
  } });
  await advance(page, 400, 50);
  assert.equal(page.doc.querySelector('#bookmarkStrip .bm-icon img').getAttribute('src'), 'data:image/png;base64,QQ');
  assert.deepEqual(plain(page.svc.requests.filter((r) => r.method === 'PATCH').map((r) => [r.path, r.body])),
    [['/api/bookmarks/4', { icon_url: 'data:image/png;base64,QQ' }]]);
});

test('the import walker keeps http(s) links with the innermost folder, data:image icons only, and nothing from an empty file', async () => {
  const { B } = await stripPage([]);
  const file = `<!DOCTYPE NETSCAPE-Bookmark-file-1>
<DL><p>
  <DT><A HREF="https://top.example" ICON="https://tracker.example/i.png">Top</A>
  <DT><H3>Work</H3>
  <DL><p>
    <DT><A HREF="http://work.example" ICON="data:image/png;base64,AAAA"> Work site </A>
    <DT><H3>Project</H3>
    <DL><p>
      <DT><A HREF="https://proj.example"></A>
      <DT><A HREF="javascript:alert(1)">Evil</A>
      <DT><A HREF="ftp://files.example">FTP</A>
    </DL><p>
  </DL><p>
</DL>`;
  assert.deepEqual(plain(B.parseBookmarkFile(file)), [
    { url: 'https://top.example', title: 'Top', group_name: null, icon_url: null },
    { url: 'http://work.example', title: 'Work site', group_name: 'Work', icon_url: 'data:image/png;base64,AAAA' },
    { url: 'https://proj.example', title: null, group_name: 'Project', icon_url: null },
  ]);
  assert.deepEqual(plain(B.parseBookmarkFile('<html><body><p>no links</p></body></html>')), []);
  assert.deepEqual(plain(B.parseBookmarkFile('')), []);
});
