/*
 * Finds the desktop icons that lie under the month and caches their screen rectangles for the
 * mouse hook. The icon list belongs to another process, so each rectangle travels through a small
 * buffer allocated there. A refresh reads and filters everything first, then sorts it and swaps it
 * into the shared cache under its lock, only if it differs.
 */
#include "widgets/month_icons.h"

#include <algorithm>
#include <optional>
#include <tuple>
#include <vector>

#include "core/try.h"
#include "widgets/window_styles.h"

namespace norlet::widgets {

using namespace platform;

namespace {

// The remote buffer and the process handle, released on every way out.
class RemoteBuffer {
 public:
  // Takes over the process handle: the caller must not close it, even when allocate fails later.
  RemoteBuffer(Desktop& d, ProcessHandle process) : d_(d), process_(process) {}
  ~RemoteBuffer() {
    // The memory goes first because freeing it needs the handle that is closed next.
    if (address_) d_.virtual_free(process_, address_);
    d_.close_handle(process_);
  }
  // A copy would free the same address and close the same handle twice.
  RemoteBuffer(const RemoteBuffer&) = delete;
  RemoteBuffer& operator=(const RemoteBuffer&) = delete;
  bool allocate(std::size_t size) {
    address_ = d_.virtual_alloc(process_, size, kMemCommit | kMemReserve, kPageReadWrite);
    return address_ != 0;
  }
  std::uintptr_t address() const { return address_; }
  ProcessHandle process() const { return process_; }

 private:
  Desktop& d_;
  ProcessHandle process_;
  std::uintptr_t address_ = 0;
};

// The tuple refers to the fields of r, so it must not outlive that rectangle. It compares left
// first, then top, right and bottom.
auto key(const Rect& r) { return std::tie(r.left, r.top, r.right, r.bottom); }

// The list view resolves the pointer in its own process, so a local address would be meaningless
// to it. The input is written again for every item, because each answer overwrites the left field
// that carries the request.
std::optional<Rect> item_rect(Desktop& d, Hwnd list, const RemoteBuffer& buffer, WParam index) {
  Rect r{};  // left 0 asks for the whole item
  if (!d.write_process_memory(buffer.process(), buffer.address(), &r, sizeof r)) return std::nullopt;
  if (!d.send_message(list, kLvmGetItemRect, index, static_cast<LParam>(buffer.address()))) return std::nullopt;
  if (!d.read_process_memory(buffer.process(), buffer.address(), &r, sizeof r)) return std::nullopt;
  return r;
}

std::expected<std::vector<Rect>, std::string> read_icons_under(WidgetRuntime& rt, Hwnd month) {
  auto& d = rt.desktop;
  Hwnd list = find_desktop_list_view(d);
  if (!list) return std::unexpected(std::string("desktop SysListView32 not found"));
  auto own = d.window_rect(month);
  if (!own) return std::unexpected(std::string("desktop-month window rect unavailable"));
  std::uint32_t pid = d.window_thread_process_id(list).second;
  if (!pid) return std::unexpected(std::string("Explorer pid unavailable"));
  ProcessHandle process = d.open_process(kProcessVmOperation | kProcessVmRead | kProcessVmWrite, pid);
  if (!process) return std::unexpected(std::string("OpenProcess Explorer failed"));
  RemoteBuffer buffer(d, process);
  if (!buffer.allocate(sizeof(Rect))) return std::unexpected(std::string("VirtualAllocEx Explorer failed"));
  long long count = d.send_message(list, kLvmGetItemCount, 0, 0);
  // A count above the limit is treated as an empty desktop, not an error, so the caller's refresh
  // empties the cache.
  if (count > kMaxDesktopIcons) {
    rt.debug("[month-icons-v2] icon view reports " + std::to_string(count) + " items; refused");
    count = 0;
  }
  std::vector<Rect> kept;
  for (long long i = 0; i < count; ++i) {
    auto r = item_rect(d, list, buffer, static_cast<WParam>(i));
    // An item that cannot be read or has no area is skipped; the remaining icons are still
    // collected.
    if (!r || r->left >= r->right || r->top >= r->bottom) continue;
    // Target window 0 means screen coordinates, the same space as the month's window rectangle it
    // is compared with.
    auto tl = d.map_window_points(list, 0, {r->left, r->top});
    auto br = d.map_window_points(list, 0, {r->right, r->bottom});
    if (!tl || !br) continue;
    Rect screen{tl->x, tl->y, br->x, br->y};
    if (rects_overlap(screen, *own)) kept.push_back(screen);
  }
  return kept;
}

}  // namespace

// Returns the number of distinct icons under the month; a failed read returns its error before the
// cache is touched.
std::expected<std::size_t, std::string> refresh_desktop_icon_hit_targets(WidgetRuntime& rt, Hwnd month) {
  auto read = read_icons_under(rt, month);
  NORLET_TRY(read);
  auto& rects = *read;
  // Sorting brings equal rectangles together, which unique needs, and makes the comparison with
  // the cache independent of the list's item order.
  std::sort(rects.begin(), rects.end(), [](const Rect& a, const Rect& b) { return key(a) < key(b); });
  rects.erase(std::unique(rects.begin(), rects.end(), [](const Rect& a, const Rect& b) { return key(a) == key(b); }),
              rects.end());
  auto same = [](const Rect& a, const Rect& b) { return key(a) == key(b); };
  // Yields the old size only on a replacement, so an unchanged desktop logs nothing. Twelve icons
  // of which one moved still count as a change and log old=12 new=12.
  auto replaced = rt.month_icon_rects.update([&](std::vector<Rect>& cache) -> std::optional<std::size_t> {
    if (cache.size() == rects.size() && std::equal(cache.begin(), cache.end(), rects.begin(), same)) return std::nullopt;
    std::size_t old = cache.size();
    cache = rects;
    return old;
  });
  // Logged after the lock: the mouse hook reads the cache meanwhile.
  if (replaced) {
    rt.debug("[month-icons-v2] refreshed hit targets old=" + std::to_string(*replaced) +
             " new=" + std::to_string(rects.size()));
  }
  return rects.size();
}

// Click memory is dropped with the rectangles, so a first click made before a mode switch cannot
// pair with one made after it.
void clear_month_input_caches(WidgetRuntime& rt) {
  rt.month_icon_rects.set({});
  rt.month_icon_last_click.set({});
  rt.month_icon_dblclick_pending.set({});
}

}  // namespace norlet::widgets
