/* Texts of the notes pages: the list, the Markdown export and import. */
(window.I18N_DICTS = window.I18N_DICTS || []).push({
  'zh-CN': {
    'notes.untitled': '(无标题)',
    'notes.editor.export': '导出',
    'notes.editor.export_title': '导出为 Markdown',
    'notes.export.processing': '正在导出…',
    'notes.export.attachments': '附件',
    'notes.export.dialog_title': '导出笔记',
    'notes.export.done': '导出完成',
    'notes.export.packing': '正在打包附件…',
    'notes.export.failed': '导出失败，请稍后重试',
    'notes.import.failed': '导入失败',
    'notes.import.unzipping': '正在导入…',
    'notes.import.done': '已导入',
    'notes.import.att': '附件',
    'notes.import.failed_n': '个未导入',
    'notes.import.too_large': '解压失败: zip 文件不能超过 {n}MB',
    'notes.import.title': '导入 Markdown 或 zip',
    'notes.screenshot.auto_title': '{year}年{month}月{day}日截图笔记'
  },
  'en-US': {
    'notes.untitled': '(Untitled)',
    'notes.editor.export': 'Export',
    'notes.editor.export_title': 'Export as Markdown',
    'notes.export.processing': 'Exporting…',
    'notes.export.attachments': 'Attachments',
    'notes.export.dialog_title': 'Export note',
    'notes.export.done': 'Export complete',
    'notes.export.packing': 'Packaging attachments…',
    'notes.export.failed': 'Export failed. Please try again.',
    'notes.import.failed': 'Import failed',
    'notes.import.unzipping': '正在导入…',
    'notes.import.done': 'Imported',
    'notes.import.att': '附件',
    'notes.import.failed_n': '个未导入',
    'notes.import.too_large': 'Unpacking failed: the zip file must not exceed {n} MB',
    'notes.import.title': 'Import Markdown or zip',
    'notes.screenshot.auto_title': 'Screenshot note {year}-{month}-{day}'
  }
});
