/* Texts of the note cards on the desktop, their menu and the multi-select overlay. */
(window.I18N_DICTS = window.I18N_DICTS || []).push({
  'zh-CN': {
    'note_desk.untitled': '无标题笔记',
    'note_desk.remove': '从桌面移除',
    'note_desk.select_hint': '拖框选中,可拖动整组移动',
    'note_desk.selected': '已选 {n}',
    'note_desk.delete_selected': '删除选中',
    'note_desk.cancel': '取消',
    'note_desk.done': '完成',
  },
  'en-US': {
    'note_desk.untitled': 'Untitled note',
    'note_desk.remove': 'Remove from desktop',
    'note_desk.select_hint': 'Drag a box to select; drag the selection to move it together',
    'note_desk.selected': 'Selected {n}',
    'note_desk.delete_selected': 'Delete selected',
    'note_desk.cancel': 'Cancel',
    'note_desk.done': 'Done',
  },
});
