/* Texts of the update check and install: the confirm dialog, the download
 * overlay and the update state's indicator. */
(window.I18N_DICTS = window.I18N_DICTS || []).push({
  'zh-CN': {
    'updater.confirm_title': '发现新版本 {version}',
    'updater.confirm_default_notes': '新版本已就绪,建议立即更新。',
    'updater.confirm_ok': '立即更新',
    'updater.confirm_later': '稍后',
    'updater.preparing': '准备下载…',
    'updater.error': '失败',
    'updater.retry_in_tray': '可在托盘菜单“检查更新”重试',
    'updater.downloading': '正在下载更新',
    'updater.progress_fmt': '{x} MB / {y} MB',
    'updater.downloaded_fmt': '已下载 {mb} MB',
    'updater.install_hint': '完成后将自动安装并重启',
    'updater.installed': '安装完成,正在重启…',
    'updater.available_fmt': '新版本 {version} 可用',
    'updater.badge': '有更新'
  },
  'en-US': {
    'updater.confirm_title': 'New version {version}',
    'updater.confirm_default_notes': 'A new version is ready. Updating now is recommended.',
    'updater.confirm_ok': 'Update now',
    'updater.confirm_later': 'Later',
    'updater.preparing': 'Preparing download…',
    'updater.error': 'Failed',
    'updater.retry_in_tray': 'You can retry with "Check for updates" in the tray menu',
    'updater.downloading': 'Downloading update',
    'updater.progress_fmt': '{x} MB / {y} MB',
    'updater.downloaded_fmt': '{mb} MB downloaded',
    'updater.install_hint': 'It installs and restarts when done',
    'updater.installed': 'Installed. Restarting…',
    'updater.available_fmt': 'Version {version} is available',
    'updater.badge': 'Update'
  }
});
