'use strict';
// The colour checks of layout.js on a small fixture page in the real web view:
// what they fail, what they pass and what they cannot tell.
const assert = require('node:assert/strict');
const { test } = require('node:test');
const { useProgram, openPage } = require('./fixture.js');
const { measureColours } = require('./layout.js');

const ctx = useProgram();

const FIXTURE = `
  <div style="background:#fff;padding:8px;font:14px sans-serif">
    <p id="white">白字看不见</p>
    <p style="color:#111">Plain ink 正文</p>
    <p style="color:#888">Grey small</p>
    <p style="color:#888;font-size:24px">Grey large</p>
    <p style="color:#111">Party 🎉 ⏰ 🔥</p>
    <p style="color:#111">Lost \u0378 here</p>
    <button disabled style="color:#fff;background:#fff;border:0">关</button>
    <div style="background:url(data:image/gif;base64,R0lGODlhAQABAAAAACw=);color:#fff">Over a picture</div>
    <div style="background:rgba(0,0,0,.8)"><span style="color:#222">Dark on dark glass</span></div>
  </div>`;

test('the colour checks fail unreadable text and missing glyphs, and set aside what they cannot measure', async () => {
  await openPage(ctx.channel, 'fixture');
  await ctx.channel.eval('fixture', `document.body.innerHTML = ${JSON.stringify(FIXTURE)};
    document.getElementById('white').style.color = '#fff'; return null;`);
  const { problems, unknown } = await measureColours(ctx.channel, 'fixture', { where: 'fixture [zh-CN, dark]' });

  const about = (text) => problems.filter((p) => p.includes(text));
  assert.match(about('白字看不见')[0] || '', /^fixture \[zh-CN, dark\]: contrast 1\.00:1 \(needs 4\.5\) of "白字看不见" \(p#white\), #ffffff on #ffffff$/);
  assert.match(about('Grey small')[0] || '', /contrast 3\.5\d:1 \(needs 4\.5\)/);
  assert.match(about('Dark on dark glass')[0] || '', /needs 4\.5/);
  assert.deepEqual(about('Grey large'), [], 'large text needs 3:1 only');
  assert.deepEqual(about('Plain ink'), []);
  assert.deepEqual(about('关'), [], 'a disabled control is exempt');

  assert.deepEqual(problems.filter((p) => p.includes('no font draws')),
    ['fixture [zh-CN, dark]: no font draws "\u0378" (U+0378) in "Lost \u0378 here"'], 'the emoji and Chinese are drawn');
  assert.deepEqual(unknown, ['over an image: "Over a picture"']);
  assert.equal(problems.length, 4);
});
