/* Texts of the hourly chime: card styles and sounds. */
(window.I18N_DICTS = window.I18N_DICTS || []).push({
  'zh-CN': {
      'chime.style.glow-vertical': '光晕竖卡',
      'chime.style.glow-vertical_target': '日期徽章配大号时间，醒目',
      'chime.style.capsule-lines': '胶囊横条',
      'chime.style.capsule-lines_target': '扁平一条，不挡视线',
      'chime.style.calendar-side': '日历侧栏',
      'chime.style.calendar-side_target': '一页日历配时间与农历',
      'chime.style.pc-info-bar': '信息栏',
      'chime.style.pc-info-bar_target': '像系统状态栏，信息最全',
      'chime.style.watchface-compact': '圆形表盘',
      'chime.style.watchface-compact_target': '小巧表盘，指针走动',
      'chime.sound.bell': '钟声',
      'chime.sound.chime': '风铃',
      'chime.sound.beep': '提示音'
  },
  'en-US': {
      'chime.style.glow-vertical': 'Glow card',
      'chime.style.glow-vertical_target': 'A date badge with a large time, easy to spot',
      'chime.style.capsule-lines': 'Capsule bar',
      'chime.style.capsule-lines_target': 'One flat strip that stays out of the way',
      'chime.style.calendar-side': 'Calendar leaf',
      'chime.style.calendar-side_target': 'A calendar page with the time and lunar date',
      'chime.style.pc-info-bar': 'Info bar',
      'chime.style.pc-info-bar_target': 'Like a status bar, with the most details',
      'chime.style.watchface-compact': 'Round watch face',
      'chime.style.watchface-compact_target': 'A small dial with moving hands',
      'chime.sound.bell': 'Bell',
      'chime.sound.chime': 'Wind chime',
      'chime.sound.beep': 'Beep'
  }
});
