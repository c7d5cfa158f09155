'use strict';
// The service's bookmark and bookmark-group endpoints as the day widget's
// strip and manager call them; every change pushes a bookmark_* event.
// `state.faviconAnswers` maps a site URL to the fetch-favicon answer.

function bookmarkRoutes(state, pushEvent) {
  state.bookmarks = [];
  state.bookmarkGroups = [{ id: 1, name: '未分组', is_default: 1, sort_order: 0 }];
  state.bookmarkClicks = [];
  state.bookmarkImports = [];
  state.faviconAnswers = {};
  state.nextBookmarkId = 1;
  state.nextBookmarkGroupId = 2;

  const findBm = (id) => state.bookmarks.find((x) => String(x.id) === String(id));
  const findGroup = (id) => state.bookmarkGroups.find((x) => String(x.id) === String(id));
  const defaultGroup = () => state.bookmarkGroups.find((g) => g.is_default === 1);
  const pinnedCount = (except) => state.bookmarks.filter((b) => b.pinned === 1 && String(b.id) !== String(except)).length;
  const tooMany = [400, { detail: '快捷条最多 10 个,请先取消其他置顶' }];
  const FIELDS = ['url', 'title', 'group_id', 'pinned', 'sort_order', 'icon_url', 'icon_text'];
  const pick = (body) => Object.fromEntries(FIELDS.filter((k) => body[k] !== undefined).map((k) => [k, body[k]]));

  return [
    ['GET', /^\/api\/bookmarks$/, () => [200, { items: state.bookmarks, groups: state.bookmarkGroups }]],
    ['POST', /^\/api\/bookmarks$/, (m, body) => {
      if (!/^https?:\/\//i.test(String(body.url || ''))) return [400, { detail: 'bad url' }];
      const b = Object.assign({ id: state.nextBookmarkId++, title: null, pinned: 0, sort_order: 0, group_id: null, icon_url: null, icon_text: null }, pick(body));
      if (b.pinned === 1 && pinnedCount() >= 10) return tooMany;
      state.bookmarks.push(b);
      pushEvent('bookmark_created', { id: b.id });
      return [200, b];
    }],
    ['POST', /^\/api\/bookmarks\/reorder$/, (m, body) => {
      for (const it of Array.isArray(body.items) ? body.items : []) {
        const b = findBm(it.id);
        if (b) b.sort_order = Number(it.sort_order) || 0;
      }
      pushEvent('bookmark_reordered', {});
      return [200, { ok: true }];
    }],
    ['POST', /^\/api\/bookmarks\/fetch-favicon$/, (m, body) => [200, state.faviconAnswers[body.url] || { ok: false, icon_data_uri: null }]],
    ['POST', /^\/api\/bookmarks\/import$/, (m, body) => {
      const items = Array.isArray(body.items) ? body.items : [];
      state.bookmarkImports.push(items.length);
      let imported = 0;
      let skipped = 0;
      let groupsAdded = 0;
      for (const it of items) {
        if (!/^https?:\/\//i.test(String(it.url || '')) || state.bookmarks.some((b) => b.url === it.url)) { skipped++; continue; }
        let group = defaultGroup();
        if (it.group_name) {
          group = state.bookmarkGroups.find((g) => g.name === it.group_name);
          if (!group) {
            group = { id: state.nextBookmarkGroupId++, name: it.group_name, is_default: 0, sort_order: state.bookmarkGroups.length };
            state.bookmarkGroups.push(group);
            groupsAdded++;
          }
        }
        state.bookmarks.push({ id: state.nextBookmarkId++, url: it.url, title: it.title || null, group_id: group ? group.id : null,
          pinned: 0, sort_order: 0, icon_url: it.icon_url || null, icon_text: null });
        imported++;
      }
      if (imported) pushEvent('bookmark_imported', { imported });
      return [200, { imported, skipped, groups_added: groupsAdded }];
    }],
    ['PATCH', /^\/api\/bookmarks\/(\w+)$/, (m, body) => {
      const b = findBm(m[1]);
      if (!b) return [404, { detail: 'Not Found' }];
      if (body.pinned === 1 && b.pinned !== 1 && pinnedCount(b.id) >= 10) return tooMany;
      Object.assign(b, pick(body));
      pushEvent('bookmark_updated', { id: b.id });
      return [200, b];
    }],
    ['DELETE', /^\/api\/bookmarks\/(\w+)$/, (m) => {
      if (!findBm(m[1])) return [404, { detail: 'Not Found' }];
      state.bookmarks = state.bookmarks.filter((x) => String(x.id) !== m[1]);
      pushEvent('bookmark_deleted', { id: m[1] });
      return [200, { ok: true }];
    }],
    ['POST', /^\/api\/bookmarks\/(\w+)\/click$/, (m) => { state.bookmarkClicks.push(m[1]); return [200, { ok: true }]; }],
    ['GET', /^\/api\/bookmark-groups$/, () => [200, state.bookmarkGroups]],
    ['POST', /^\/api\/bookmark-groups$/, (m, body) => {
      const name = String(body.name || '').trim();
      if (!name) return [400, { detail: '分组名不能为空' }];
      const g = { id: state.nextBookmarkGroupId++, name, is_default: 0, sort_order: state.bookmarkGroups.length };
      state.bookmarkGroups.push(g);
      pushEvent('bookmark_group_created', { id: g.id });
      return [200, g];
    }],
    ['PATCH', /^\/api\/bookmark-groups\/(\w+)$/, (m, body) => {
      const g = findGroup(m[1]);
      if (!g) return [404, { detail: 'Not Found' }];
      if (body.name !== undefined) g.name = String(body.name);
      pushEvent('bookmark_group_updated', { id: g.id });
      return [200, g];
    }],
    ['DELETE', /^\/api\/bookmark-groups\/(\w+)$/, (m) => {
      const g = findGroup(m[1]);
      if (!g) return [404, { detail: 'Not Found' }];
      if (g.is_default === 1) return [400, { detail: '默认分组不能删除' }];
      const def = defaultGroup();
      state.bookmarkGroups = state.bookmarkGroups.filter((x) => x !== g);
      for (const b of state.bookmarks) if (String(b.group_id) === String(g.id)) b.group_id = def ? def.id : null;
      pushEvent('bookmark_group_deleted', { id: g.id });
      return [200, { ok: true }];
    }],
  ];
}

module.exports = { bookmarkRoutes };
