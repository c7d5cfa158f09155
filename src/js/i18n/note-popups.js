/* Texts of the note invitation and share-response popups. */
(window.I18N_DICTS = window.I18N_DICTS || []).push({
  'zh-CN': {
    'note_invite.window_title': '笔记邀请',
    'note_invite.brand': 'Norlet · 提醒',
    'note_invite.title': '笔记分享',
    'note_invite.lead': '{name}分享了一条笔记给你',
    'note_invite.who_default': '某人',
    'note_invite.title_hint': '点击查看笔记内容',
    'note_invite.title_hover': '点击打开笔记',
    'note_invite.reject': '拒绝',
    'note_invite.accept': '接受',
    'share_resp.window_title': '笔记邀请响应',
    'share_resp.who_default': '某成员',
    'share_resp.verb_accept': '接受了',
    'share_resp.verb_reject': '拒绝了',
    'share_resp.lead_suffix': '你的笔记分享',
    'share_resp.view_note': '查看笔记'
  },
  'en-US': {
    'note_invite.window_title': 'Note invitation',
    'note_invite.brand': 'Norlet · Reminder',
    'note_invite.title': 'Shared note',
    'note_invite.lead': '{name} shared a note with you',
    'note_invite.who_default': 'Someone',
    'note_invite.title_hint': 'Click to see the note',
    'note_invite.title_hover': 'Click to open the note',
    'note_invite.reject': 'Decline',
    'note_invite.accept': 'Accept',
    'share_resp.window_title': 'Share answer',
    'share_resp.who_default': 'A member',
    'share_resp.verb_accept': 'accepted',
    'share_resp.verb_reject': 'declined',
    'share_resp.lead_suffix': ' your note share',
    'share_resp.view_note': 'View note'
  }
});
