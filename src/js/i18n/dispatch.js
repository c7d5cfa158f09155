/* Texts of the dispatch page's attachments. */
(window.I18N_DICTS = window.I18N_DICTS || []).push({
  'zh-CN': {
    'dispatch.attach.max_count': '最多 3 个附件',
    'dispatch.attach.bad_type': '不支持的文件类型(仅图片/文档/表格)',
    'dispatch.attach.too_big': '单个附件不能超过 10MB({size})',
    'dispatch.attach.quota': '总配额不够,还剩 {left}',
    'dispatch.attach.upload_failed': '附件上传失败:{msg}',
  },
  'en-US': {
    'dispatch.attach.max_count': 'At most 3 attachments',
    'dispatch.attach.bad_type': 'Unsupported file type (images, documents and sheets only)',
    'dispatch.attach.too_big': 'A single attachment must not exceed 10MB ({size})',
    'dispatch.attach.quota': 'Not enough quota left: {left}',
    'dispatch.attach.upload_failed': 'Attachment upload failed: {msg}',
  },
});
