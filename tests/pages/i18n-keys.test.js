'use strict';
// Every text key that a page or script uses exists in both languages and in
// the data scripts its page loads, so that no raw key reaches the screen.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { SRC } = require('./helpers');
const { checkKeys } = require('./key-check');

test('every key the pages and scripts use has both languages on its page', () => {
  assert.deepEqual(checkKeys(SRC), []);
});

test('the check names the file of each missing, one-language or unloaded key', () => {
  const problems = checkKeys(path.join(__dirname, 'fixtures', 'key-check'));
  assert.deepEqual(problems.sort(), [
    'js/demo.js: demo.only_zh missing in en-US',
    'js/demo.js: demo.typo missing in zh-CN and en-US',
    'js/i18n/base.js: demo.count_fmt has other placeholders in en-US',
    'page.html: demo.extra is in no data script the page loads',
    'page.html: demo.unknown missing in zh-CN and en-US',
  ]);
});
