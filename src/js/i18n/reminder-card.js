/* Texts of the desk reminder card. */
(window.I18N_DICTS = window.I18N_DICTS || []).push({
  'zh-CN': {
    'day.reminder_desktop.source_received_from': '收 {name}',
    'day.reminder_desktop.source_received': '收',
    'day.reminder_desktop.source_dispatched_to': '派 {name}',
    'day.reminder_desktop.source_dispatched': '派',
    'day.reminder_desktop.source_personal': '个人待办',
    'day.reminder_desktop.remind_time_label': '提醒时间：',
    'day.reminder_desktop.deadline_time_label': '截止时间：',
    'day.reminder_desktop.no_time': '未设置时间',
    'day.reminder_desktop.remove': '从桌面移除'
  },
  'en-US': {
    'day.reminder_desktop.source_received_from': 'From {name}',
    'day.reminder_desktop.source_received': 'From',
    'day.reminder_desktop.source_dispatched_to': 'To {name}',
    'day.reminder_desktop.source_dispatched': 'To',
    'day.reminder_desktop.source_personal': 'Personal todo',
    'day.reminder_desktop.remind_time_label': 'Reminder: ',
    'day.reminder_desktop.deadline_time_label': 'Deadline: ',
    'day.reminder_desktop.no_time': 'No time set',
    'day.reminder_desktop.remove': 'Remove from desktop'
  }
});
