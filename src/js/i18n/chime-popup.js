/* Texts of the chime card. */
(window.I18N_DICTS = window.I18N_DICTS || []).push({
  'zh-CN': {
    'chime_popup.label': '整点报时',
    'chime_popup.close': '关闭'
  },
  'en-US': {
    'chime_popup.label': 'Time check',
    'chime_popup.close': 'Close'
  }
});
