/* Texts of the tools page's keep-awake view. */
(window.I18N_DICTS = window.I18N_DICTS || []).push({
  'zh-CN': {
    'tools.keepawake.title': '防止电脑休眠',
    'tools.keepawake.subtitle': '远程连回前，先让这台电脑保持在线',
    'tools.keepawake.desc': '远程连回这台电脑前，先让它别自动睡着掉线',
    'tools.keepawake.idle': '当前正常休眠',
    'tools.keepawake.on': '保持唤醒中',
    'tools.keepawake.on_display': '保持唤醒 + 屏幕常亮',
    'tools.keepawake.switch_title': '保持电脑唤醒',
    'tools.keepawake.switch_desc': '开启后系统不会自动睡眠或休眠，远程随时能连回来',
    'tools.keepawake.display_title': '屏幕也保持常亮',
    'tools.keepawake.display_desc': '连显示器都不熄屏，适合挂机盯着进度；平时不用勾',
    'tools.keepawake.status_off': '当前正常休眠，电脑会按系统设置自动睡眠',
    'tools.keepawake.status_on': '已保持唤醒，系统不会自动睡眠（屏幕仍会正常熄灭）',
    'tools.keepawake.status_on_display': '已保持唤醒，屏幕也会一直亮着',
    'tools.keepawake.note': '关闭这个开关、退出Norlet或重启电脑后，都会自动恢复正常休眠，不用担心忘记关。',
    'tools.keepawake.unsupported': '当前系统暂不支持该功能。',
    'tools.keepawake.failed': '设置失败，请稍后重试'
  },
  'en-US': {
    'tools.keepawake.title': 'Keep PC awake',
    'tools.keepawake.subtitle': 'Keep this PC online before you connect back remotely',
    'tools.keepawake.desc': 'Stop this PC from sleeping so a remote session stays reachable',
    'tools.keepawake.idle': 'Sleeping normally',
    'tools.keepawake.on': 'Staying awake',
    'tools.keepawake.on_display': 'Awake + display on',
    'tools.keepawake.switch_title': 'Keep this PC awake',
    'tools.keepawake.switch_desc': 'While on, the system will not sleep or hibernate, so you can connect back anytime',
    'tools.keepawake.display_title': 'Keep the screen on too',
    'tools.keepawake.display_desc': 'Also stops the display from turning off. Handy when watching progress; leave off otherwise',
    'tools.keepawake.status_off': 'Sleeping normally. The PC follows your system sleep settings.',
    'tools.keepawake.status_on': 'Staying awake. The system will not sleep (the screen can still turn off).',
    'tools.keepawake.status_on_display': 'Staying awake, and the screen stays on too.',
    'tools.keepawake.note': 'Turning this off, quitting the app, or restarting the PC all restore normal sleep. Nothing to remember.',
    'tools.keepawake.unsupported': 'This feature is not supported on your system yet.',
    'tools.keepawake.failed': 'Could not apply the change. Please try again.'
  }
});
