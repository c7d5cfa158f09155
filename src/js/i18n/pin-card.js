/* Texts of the pin card. */
(window.I18N_DICTS = window.I18N_DICTS || []).push({
  'zh-CN': {
    'pin_card.title': '置顶卡片',
    'pin_card.next_label': '下一条',
    'pin_card.later_label': '后续',
    'pin_card.overdue_label': '已过期',
    'pin_card.empty': '今天的事都干完了 ✨',
    'pin_card.prev': '上一条',
    'pin_card.next': '下一条',
    'pin_card.recenter': '回到当前',
    'pin_card.toggle': '展开/收起',
    'pin_card.expand': '展开',
    'pin_card.group.overdue': '已过期',
    'pin_card.group.upcoming': '即将到来',
    'pin_card.group.done': '已完成',
    'pin_card.list_empty': '今日无待办'
  },
  'en-US': {
    'pin_card.title': 'Pinned card',
    'pin_card.next_label': 'Up next',
    'pin_card.later_label': 'Later',
    'pin_card.overdue_label': 'Overdue',
    'pin_card.empty': 'All done for today ✨',
    'pin_card.prev': 'Previous',
    'pin_card.next': 'Next',
    'pin_card.recenter': 'Recenter',
    'pin_card.toggle': 'Expand/collapse',
    'pin_card.expand': 'Expand',
    'pin_card.group.overdue': 'Overdue',
    'pin_card.group.upcoming': 'Upcoming',
    'pin_card.group.done': 'Done',
    'pin_card.list_empty': 'Nothing for today'
  }
});
