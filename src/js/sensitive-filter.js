/* SensitiveFilter: an instant local warning for typed text. The service checks
 * again with its own list; this only catches the obvious early. */
(function () {
  'use strict';

  var WORDS = [
    // abuse and profanity
    '傻逼', '傻B', '煞笔', '脑残', '贱人', '滚蛋', '去死', '王八蛋', '混蛋', '狗东西', '他妈的', '操你妈', '尼玛',
    'fuck', 'FUCK', 'shit', 'SHIT',
    // sexual
    '色情', '黄片', '裸聊', '约炮', '卖淫', '嫖娼', '援交', '成人视频', 'porn',
    // illegal activity
    '赌博', '网络赌博', '赌场', '毒品', '冰毒', '海洛因', '大麻', '枪支', '枪支弹药', '假币', '伪钞', '洗钱', '传销', '传销组织'
  ];

  var root = {};
  WORDS.forEach(function (w) {
    var node = root;
    var low = w.toLowerCase();
    for (var i = 0; i < low.length; i++) {
      var ch = low[i];
      node = node[ch] || (node[ch] = {});
    }
    node.$ = true;
  });

  function find(text) {
    if (text === null || text === undefined || text === '') return null;
    var typed = String(text);
    var low = typed.toLowerCase();
    // toLowerCase can change the length of some characters; fall back to the lowered text then.
    var source = low.length === typed.length ? typed : low;
    for (var start = 0; start < low.length; start++) {
      var node = root;
      var end = -1;
      for (var i = start; i < low.length; i++) {
        node = node[low[i]];
        if (!node) break;
        if (node.$) end = i + 1;
      }
      if (end > 0) return source.slice(start, end);
    }
    return null;
  }

  window.SensitiveFilter = {
    find: find,
    contains: function (text) { return find(text) !== null; }
  };
})();
