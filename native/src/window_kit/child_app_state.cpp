/*
 * Decides whether a child window's page looks solid or like glass, from two independent sources:
 * the global state and what lies beneath the window. Each source reaches the page as its own
 * attribute through one shared script. The first apply for a handle registers it, takes a new
 * generation, measures once and starts a follower thread; later applies for that handle only send
 * state again. The generation ties a follower and its posted results to one registration, so an
 * outdated one ends without writing.
 */
#include "window_kit/child_app_state.h"

#include <array>
#include <set>
#include <vector>

#include "platform/window_classes.h"
#include "core/neighbours.h"
#include "window_kit/app_threads.h"
#include "core/diagnostics.h"
#include "window_kit/window_helpers.h"
#include "core/window_labels.h"

namespace norlet::window_kit {
namespace {
using framework::App;
using framework::Window;

// Child windows are whatever is not ruled out here, by prefix or as a desk card, so a new window
// label gets a follower unless it is added.
constexpr std::array<std::string_view, 9> kNonChildLabels{
    "main",          "login",         "note-menu",           kDayLabel,          "chime-popup",
    kMonthLabel, "note-select-overlay", "reminder-queue-popup", "mac-screenshot-editor"};
constexpr std::array<std::string_view, 3> kNonChildPrefixes{"task-", "note-invite-", "share-resp-"};

// Input-method, handwriting and candidate windows float over everything and
// are no application the user works in.
constexpr std::array<std::string_view, 8> kInputClasses{
    platform::kClassIme,    platform::kClassSogouUi,    platform::kClassMsctfIme, platform::kClassSogouStatus,
    platform::kClassSogouTsf, platform::kClassCandidate, platform::kClassCicero,  platform::kClassImeCandidateHost};
// Shell windows do not count as cover. The one exception is the desktop's own root, which is kept
// in the walk to mark where the bare desktop shows.
constexpr std::array<std::string_view, 5> kShellClasses{platform::kClassProgman, platform::kClassWorkerW,
                                                         platform::kClassTray, platform::kClassSecondaryTray,
                                                         platform::kClassCoreWindow};

// Turning one source off leaves the page solid while the other attribute is still set, because the
// look is derived from both on every run. Running it twice changes nothing more. If the body does
// not exist yet, only the root element is marked now and the body follows on DOMContentLoaded.
constexpr const char* kScript = R"js((function () {
  var enabled = __ENABLED__;
  var source = '__SOURCE__';
  function sync(el) {
    if (!el) return;
    el.toggleAttribute(source, enabled);
    if (el.hasAttribute('data-pc-child-global-app-state') || el.hasAttribute('data-pc-child-underlay-app-state')) {
      el.setAttribute('data-pc-child-app-state', '1');
      el.setAttribute('data-widget-app-state', '');
      el.classList.add('promoted', 'promoted-solid');
    } else {
      el.removeAttribute('data-pc-child-app-state');
      el.removeAttribute('data-widget-app-state');
      el.classList.remove('promoted', 'promoted-solid');
    }
  }
  sync(document.documentElement);
  if (document.body) {
    sync(document.body);
  } else {
    document.addEventListener('DOMContentLoaded', function () { sync(document.body); }, { once: true });
  }
})();)js";

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement that contains the pattern is not
  // expanded again.
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

template <std::size_t N>
bool one_of(std::string_view value, const std::array<std::string_view, N>& list) {
  for (auto v : list) {
    if (v == value) return true;
  }
  return false;
}

// One window below the measured one. A desktop root ends the search at a sample point without
// counting as cover.
struct Underneath {
  platform::Rect bounds;
  bool desktop_root;
};

// The loop sleeps before its first tick because the caller has just measured. It ends when the
// sleep or the tick returns false. The app and its threads are captured by reference, so both must
// outlive the thread.
void start_follower(App& app, const std::string& label, std::uint64_t generation, platform::Hwnd hwnd) {
  auto& threads = app_threads(app);
  threads.start([&app, &threads, label, generation, hwnd] {
    ChildFollower follower(app, label, generation, hwnd);
    while (threads.sleep(kFollowerPeriodMs) && follower.tick()) {
    }
  });
}
}  // namespace

ChildFollowState& child_follow_state(App& app) {
  return app.states().get_or_make<ChildFollowState>([&] { return std::make_shared<ChildFollowState>(); });
}

std::string child_app_state_script(bool enabled, std::string_view source) {
  std::string text = kScript;
  replace_all(text, "__ENABLED__", enabled ? "true" : "false");
  replace_all(text, "__SOURCE__", source);
  return text;
}

bool is_child_window_label(std::string_view label) {
  if (is_desk_card_label(label) || one_of(label, kNonChildLabels)) return false;
  for (auto prefix : kNonChildPrefixes) {
    if (label.starts_with(prefix)) return false;
  }
  return true;
}

bool widget_raised() {
  const auto& flags = widget_flags();
  return flags.day_elevated.load() || flags.month_elevated.load();
}

bool global_app_state_for(std::string_view label) {
  if (!is_child_window_label(label)) return false;
  if (widget_raised()) return true;
  return label == "chat" && neighbour_flags().chat_opened_over_app.load();
}

void sync_child_window_app_state(App& app) {
  for (auto& w : app.windows()) {
    if (is_child_window_label(w->label())) apply_child_app_state(app, *w, global_app_state_for(w->label()));
  }
}

void apply_child_app_state(App& app, Window& window, bool active) {
  const auto& label = window.label();
  if (window.closed()) {
    stderr_line("[application-state-child] sync " + label + " failed: the window is closed");
  } else {
    window.eval(child_app_state_script(active, kGlobalStateAttribute));
  }
  if (!is_child_window_label(label)) return;
  auto hwnd = native_handle(app, window);
  if (!hwnd) return;
  auto& state = child_follow_state(app);
  {
    // last_underlay_state takes memory_mutex while this lock is held, so the order is
    // followed_mutex first; taking them the other way round elsewhere could deadlock. A known
    // handle must not get a second follower, while a label reused by a new handle falls through
    // and is registered afresh.
    std::lock_guard lock(state.followed_mutex);
    auto it = state.followed.find(label);
    if (it != state.followed.end() && it->second == *hwnd) {
      // A reload gives a document without the underlay attribute; the
      // follower only writes on a change, so put the last state back now.
      auto last = last_underlay_state(app, label);
      if (last && *last) apply_child_underlay_state(app, window, true);
      return;
    }
  }
  // Taking a new generation retires a follower left from the label's former handle: its next tick
  // sees the mismatch and stops.
  auto generation = remember_child_app_state(app, label);
  {
    std::lock_guard lock(state.followed_mutex);
    state.followed[label] = *hwnd;
  }
  // Measuring here spares the page the wait for the first tick. The last state was just reset to
  // NotMeasured, so even an uncovered result counts as a change and is sent.
  bool covered = detect_underlay_app_state(app, *hwnd);
  if (update_child_underlay_state(app, label, generation, covered)) apply_child_underlay_state(app, window, covered);
  start_follower(app, label, generation, *hwnd);
}

std::uint64_t remember_child_app_state(App& app, const std::string& label) {
  auto& state = child_follow_state(app);
  std::lock_guard lock(state.memory_mutex);
  auto& entry = state.memory[label];
  ++entry.generation;
  entry.last = Underlay::NotMeasured;
  return entry.generation;
}

// The check and the write share one lock, so a change is reported once and whoever gets true must
// send it to the page. After a reset, the results off, on, on return true, true, false.
bool update_child_underlay_state(App& app, const std::string& label, std::uint64_t generation, bool covered) {
  auto& state = child_follow_state(app);
  std::lock_guard lock(state.memory_mutex);
  auto it = state.memory.find(label);
  if (it == state.memory.end() || it->second.generation != generation) return false;
  auto now = covered ? Underlay::On : Underlay::Off;
  if (it->second.last == now) return false;
  it->second.last = now;
  return true;
}

bool is_current_child_generation(App& app, const std::string& label, std::uint64_t generation) {
  auto& state = child_follow_state(app);
  std::lock_guard lock(state.memory_mutex);
  auto it = state.memory.find(label);
  return it != state.memory.end() && it->second.generation == generation;
}

std::optional<bool> last_underlay_state(App& app, const std::string& label) {
  auto& state = child_follow_state(app);
  std::lock_guard lock(state.memory_mutex);
  auto it = state.memory.find(label);
  if (it == state.memory.end() || it->second.last == Underlay::NotMeasured) return std::nullopt;
  return it->second.last == Underlay::On;
}

void forget_child_window(App& app, const std::string& label, platform::Hwnd hwnd) {
  auto& state = child_follow_state(app);
  std::lock_guard lock(state.followed_mutex);
  auto it = state.followed.find(label);
  // The handle must match too, or an old follower that ends late would erase the entry of a newer
  // window with the same label.
  if (it != state.followed.end() && it->second == hwnd) state.followed.erase(it);
}

void apply_child_underlay_state(App&, Window& window, bool covered) {
  if (window.closed()) {
    stderr_line("[business-underlay] sync " + window.label() + " failed: the window is closed");
    return;
  }
  window.eval(child_app_state_script(covered, kUnderlayStateAttribute));
}

// Collects the windows below this one that could hide the desktop, then samples a grid of points
// over its rectangle. A null handle, or a missing or empty rectangle, counts as not covered.
bool detect_underlay_app_state(App& app, platform::Hwnd hwnd) {
  auto& d = app.desktop();
  if (hwnd == 0) return false;
  auto rect = d.window_rect(hwnd);
  if (!rect || rect->empty()) return false;

  platform::Hwnd desktop_root = 0;
  // Without a visible root this stays 0, which matches no candidate, and all shell windows are
  // then skipped by class.
  if (auto list_view = neighbours::desktop_widgets()->find_desktop_list_view(app)) {
    auto root = d.ancestor(list_view, platform::kGaRoot);
    if (root != 0 && d.is_visible(root)) desktop_root = root;
  }
  auto& flags = widget_flags();
  const platform::Hwnd embedded_month = flags.embedded_month.load();
  const bool month_embedded = flags.month_embedded.load();
  std::set<platform::Hwnd> followed;
  {
    auto& state = child_follow_state(app);
    std::lock_guard lock(state.followed_mutex);
    // Copied so that the lock is not held during the many window queries of the walk.
    for (auto& [label, h] : state.followed) followed.insert(h);
  }

  std::vector<Underneath> beneath;
  auto candidate = d.get_window(hwnd, platform::kGwHwndNext);
  // The z-order can change during the walk and lead it in circles, so the count bounds it.
  for (int examined = 0; candidate != 0 && examined < kUnderlayWalkLimit;
       ++examined, candidate = d.get_window(candidate, platform::kGwHwndNext)) {
    if (!d.is_visible(candidate) || d.is_iconic(candidate)) continue;
    // A cloaked window still reports itself visible though DWM does not show it, for example on
    // another virtual desktop. A failed query counts as not cloaked.
    if (auto cloaked = d.dwm_get_attribute(candidate, platform::kDwmwaCloaked); cloaked && *cloaked != 0) continue;
    // Windows of this process and desk widgets normally do not count. Followed child windows and
    // the embedded month window do, so they bypass those two tests but still face the class and
    // bounds tests below.
    const bool exempt = followed.count(candidate) || (month_embedded && candidate == embedded_month);
    if (!exempt) {
      if (d.get_prop(candidate, kDeskWidgetProp)) continue;
      auto pid = d.window_thread_process_id(candidate).second;
      if (pid != 0 && pid == d.own_process_id()) continue;
    }
    std::string cls = d.class_name(candidate).value_or("");
    if (cls.size() > platform::kClassNameBuffer - 1) cls.resize(platform::kClassNameBuffer - 1);
    if (cls.starts_with(platform::kClassHandwriting) || one_of(cls, kInputClasses)) continue;
    const bool is_root = candidate == desktop_root;
    if (!is_root && one_of(cls, kShellClasses)) continue;
    platform::Rect bounds;
    // The DWM frame leaves out the invisible resize borders that the plain window rectangle
    // includes and that would count as cover.
    if (auto frame = d.dwm_extended_frame_bounds(candidate)) {
      bounds = *frame;
    } else if (auto r = d.window_rect(candidate)) {
      bounds = *r;
    } else {
      continue;
    }
    if (bounds.empty()) continue;
    beneath.push_back({bounds, is_root});
  }

  const int width = rect->width(), height = rect->height();
  int counted = 0;
  for (int i = 0; i < kUnderlayGrid; ++i) {
    for (int j = 0; j < kUnderlayGrid; ++j) {
      // Samples lie at the cell centres: for a width of 800 the offsets are 40, 120 and so on up
      // to 760. Multiplying before dividing keeps the integer rounding below one pixel.
      platform::Point p{rect->left + ((2 * i + 1) * width) / (2 * kUnderlayGrid),
                        rect->top + ((2 * j + 1) * height) / (2 * kUnderlayGrid)};
      // The list runs from top to bottom, so the first window containing the point is the one seen
      // there, and those behind it are ignored.
      for (const auto& u : beneath) {
        if (!u.bounds.contains(p)) continue;
        if (!u.desktop_root) ++counted;
        break;
      }
    }
  }
  // With 100 points a single hit gives 0.01 and already reaches the threshold.
  return counted / double(kUnderlayGrid * kUnderlayGrid) >= kUnderlayThreshold;
}

bool ChildFollower::tick() {
  // A superseded follower leaves the memory alone, since the entry now belongs to its successor.
  if (!is_current_child_generation(app_, label_, generation_)) {
    forget_child_window(app_, label_, hwnd_);
    return false;
  }
  auto window = app_.window(label_);
  auto hwnd = window ? native_handle(app_, *window) : std::nullopt;
  if (!window || !hwnd || *hwnd != hwnd_) {
    forget_child_window(app_, label_, hwnd_);
    // Raising the generation makes results already posted for the old window drop out when they
    // run.
    remember_child_app_state(app_, label_);
    return false;
  }
  bool covered = detect_underlay_app_state(app_, hwnd_);
  if (update_child_underlay_state(app_, label_, generation_, covered)) {
    // The window may be closed or replaced before this runs on the main thread, so the generation
    // is checked again and the window is looked up by label instead of being captured.
    app_.post_main([&app = app_, label = label_, generation = generation_, covered] {
      if (!is_current_child_generation(app, label, generation)) return;
      if (auto w = app.window(label)) apply_child_underlay_state(app, *w, covered);
    });
  }
  return true;
}

}  // namespace norlet::window_kit
