/* Texts of the about window: hero, update row, legal rows. */
(window.I18N_DICTS = window.I18N_DICTS || []).push({
  'zh-CN': {
    'about.win.title': '关于',
    'about.win.tagline': '你的 AI 陪伴助手',
    'about.win.version_fmt': '版本 {version}',
    'about.win.up_to_date': '已最新',
    'about.win.update_failed': '检查失败,请稍后重试',
    'about.win.client_only': '只能在客户端内检查更新',
    'about.win.copyright': '© 2026 Norlet 团队 保留所有权利',
    'settings.about.app_name': 'Norlet',
    'settings.about.check_update': '检查更新',
    'settings.update.found_fmt': '发现新版本 v{version}',
    'settings.update.checking': '检查中…',
    'menu.user_agreement': '用户协议',
    'menu.privacy_policy': '隐私政策',
    'settings.legal.no_content': '暂无内容',
    'settings.legal.load_failed_fmt': '加载失败:{error}'
  },
  'en-US': {
    'about.win.title': 'About',
    'about.win.tagline': 'Your AI companion',
    'about.win.version_fmt': 'Version {version}',
    'about.win.up_to_date': 'Up to date',
    'about.win.update_failed': 'Check failed, please try again later',
    'about.win.client_only': 'Updates can only be checked in the app',
    'about.win.copyright': '© 2026 The Norlet team. All rights reserved.',
    'settings.about.app_name': 'Norlet',
    'settings.about.check_update': 'Check for updates',
    'settings.update.found_fmt': 'New version v{version}',
    'settings.update.checking': 'Checking…',
    'menu.user_agreement': 'User Agreement',
    'menu.privacy_policy': 'Privacy Policy',
    'settings.legal.no_content': 'No content yet',
    'settings.legal.load_failed_fmt': 'Could not load: {error}'
  }
});
