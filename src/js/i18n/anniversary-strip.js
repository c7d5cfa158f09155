/* Texts of the pinned-anniversary strip. */
(window.I18N_DICTS = window.I18N_DICTS || []).push({
  'zh-CN': {
    'anniv.strip.title': '倒数纪念日',
    'anniv.strip.today': '今天',
    'anniv.strip.days': '天',
    'anniv.strip.days_ago': '天前',
    'anniv.strip.yearly': '(每年)',
  },
  'en-US': {
    'anniv.strip.title': 'Countdowns',
    'anniv.strip.today': 'Today',
    'anniv.strip.days': 'd',
    'anniv.strip.days_ago': 'd ago',
    'anniv.strip.yearly': ' (yearly)',
  },
});
