/* Texts of the screenshot text result window. */
(window.I18N_DICTS = window.I18N_DICTS || []).push({
  'zh-CN': {
    'screenshot.ocr_result.title': '识别文字',
    'screenshot.ocr_result.heading': '选择要复制的文字',
    'screenshot.ocr_result.hint': '单击文字可逐个选择，也可以按住鼠标连续拖选。',
    'screenshot.ocr_result.select_all': '全选',
    'screenshot.ocr_result.clear': '取消选择',
    'screenshot.ocr_result.copy': '复制文字',
    'screenshot.ocr_result.selected_count': '已选择 {count} 项',
    'screenshot.ocr_result.drag_selected': '已连续选择文字',
    'screenshot.ocr_result.no_selection': '请先选择要复制的文字',
    'screenshot.ocr_result.copied': '已复制所选文字',
  },
  'en-US': {
    'screenshot.ocr_result.title': 'Recognize text',
    'screenshot.ocr_result.heading': 'Select text to copy',
    'screenshot.ocr_result.hint': 'Click individual words, or drag to select a continuous passage.',
    'screenshot.ocr_result.select_all': 'Select all',
    'screenshot.ocr_result.clear': 'Clear selection',
    'screenshot.ocr_result.copy': 'Copy text',
    'screenshot.ocr_result.selected_count': '{count} selected',
    'screenshot.ocr_result.drag_selected': 'Continuous text selected',
    'screenshot.ocr_result.no_selection': 'Select the text you want to copy first',
    'screenshot.ocr_result.copied': 'Selected text copied',
  },
});
