/* Texts of the bookmark strip. */
(window.I18N_DICTS = window.I18N_DICTS || []).push({
  'zh-CN': {
    'bm.login_first': '请先登录',
    'bm.load_failed': '加载失败: {msg}',
    'bm.hint': '点 + 添加,或粘贴 URL',
    'bm.more': '更多 {n} 个网址',
    'bm.bad_scheme': '只能打开 http 或 https 网址',
    'bm.deleted': '已删除',
    'bm.sync_failed': '同步失败',
    'bm.delete': '删除',
  },
  'en-US': {
    'bm.login_first': 'Please sign in first',
    'bm.load_failed': 'Loading failed: {msg}',
    'bm.hint': 'Tap + to add, or paste a URL',
    'bm.more': '{n} more sites',
    'bm.bad_scheme': 'Only http and https sites can be opened',
    'bm.deleted': 'Deleted',
    'bm.sync_failed': 'Sync failed',
    'bm.delete': 'Delete',
  },
});
