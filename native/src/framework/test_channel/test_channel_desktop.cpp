// The desktop model as the test channel shows it, the simulated shell's
// scenarios, and the steps of a virtual-clock advance.
#include <algorithm>
#include <set>

#include "base/try.h"
#include "framework/app.h"
#include "framework/test_channel/test_channel_rig.h"

namespace norlet::framework {

using namespace platform;

namespace {

// Rounds of pumping after a scenario; messages a procedure posts in answer
// to another settle well within this.
constexpr int kPumpRounds = 16;

Json rect_json(const Rect& r) { return Json{{"left", r.left}, {"top", r.top}, {"right", r.right}, {"bottom", r.bottom}}; }

// A rectangle as [left, top, right, bottom] or {left, top, right, bottom}.
std::expected<Rect, std::string> rect_arg(const Json& request, const char* key, Rect fallback) {
  auto it = request.find(key);
  // A missing or null key takes the fallback; a key that is present but malformed is an error.
  if (it == request.end() || it->is_null()) return fallback;
  auto num = [](const Json& v) { return v.is_number_integer(); };
  if (it->is_array() && it->size() == 4 && std::all_of(it->begin(), it->end(), num)) {
    return Rect{(*it)[0].get<int>(), (*it)[1].get<int>(), (*it)[2].get<int>(), (*it)[3].get<int>()};
  }
  if (it->is_object()) {
    Rect r;
    using Field = std::pair<const char*, int*>;
    // The fields are checked in this order and the error names the first bad one:
    // {"left":1,"top":2} under "rect" gives "rect needs right".
    for (auto [name, slot] : std::initializer_list<Field>{{"left", &r.left}, {"top", &r.top}, {"right", &r.right}, {"bottom", &r.bottom}}) {
      auto v = it->find(name);
      if (v == it->end() || !v->is_number_integer()) return std::unexpected(std::string(key) + " needs " + name);
      *slot = v->get<int>();
    }
    return r;
  }
  return std::unexpected(std::string(key) + " must be [left, top, right, bottom]");
}

std::string text_arg(const Json& request, const char* key, const std::string& fallback) {
  auto it = request.find(key);
  return it != request.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// Absent and non-boolean values, such as 1 or "true", count as false.
bool flag_arg(const Json& request, const char* key) {
  auto it = request.find(key);
  return it != request.end() && it->is_boolean() && it->get<bool>();
}

std::expected<int, std::string> modifier_vk(const std::string& name) {
  if (name == "ctrl") return kVkControl;
  if (name == "shift") return kVkShift;
  if (name == "alt") return kVkMenu;
  if (name == "win") return kVkLWin;
  return std::unexpected("unknown modifier " + name);
}

}  // namespace

// Builds the JSON of one window. shell() compares two of these objects key by key, so a key added
// here also takes part in its "changed" list. "label" is present just for windows found in labels.
Json TestRig::describe(const WindowState& s, const std::map<Hwnd, std::string>& labels) const {
  Json props = Json::array();
  // Property names go in without their values, so a new value under an existing name does not
  // count as a change.
  for (auto& [name, value] : s.props) props.push_back(name);
  Json w{{"handle", s.hwnd},
         {"class", s.class_name},
         {"title", s.title},
         {"process", s.process_id},
         {"ours", s.process_id == app_.desktop().own_process_id()}};
  if (auto l = labels.find(s.hwnd); l != labels.end()) w["label"] = l->second;
  w.update(Json{{"visible", (s.style & kWsVisible) != 0},
                {"minimized", (s.style & kWsMinimize) != 0},
                {"maximized", (s.style & kWsMaximize) != 0},
                {"cloaked", s.cloaked},
                {"topmost", (s.ex_style & kWsExTopmost) != 0},
                {"foreground", app_.desktop().foreground() == s.hwnd},
                {"owner", s.owner},
                {"rect", rect_json(s.rect)},
                {"style", s.style},
                {"ex_style", s.ex_style},
                {"props", props}});
  return w;
}

// Keeps the order of the model's window list; shell() relies on it to report the z-order before
// and after an action.
Json TestRig::snapshot() const {
  std::map<Hwnd, std::string> labels;
  for (auto& w : app_.windows()) labels[w->hwnd()] = w->label();
  Json out = Json::array();
  for (auto& s : app_.desktop().top_level_snapshot()) out.push_back(describe(s, labels));
  return out;
}

std::expected<Json, std::string> TestRig::desktop() { return snapshot(); }

// Runs the queues of the main thread and of every simulated program's
// thread, as their message loops would, until nothing is left.
int TestRig::pump_all() {
  auto& d = app_.desktop();
  std::set<std::uint32_t> threads;
  if (shell_) threads.insert(shell_->thread_id());
  for (auto& s : d.top_level_snapshot())
    if (s.process_id != d.own_process_id()) threads.insert(s.thread_id);
  // The main thread is pumped by itself at the start of each round, so it must not be in the set
  // as well.
  threads.erase(app_.main_thread_id());
  int total = 0;
  // A message handled on one thread may post to another that was already pumped in this round,
  // hence the repetition. The first round that runs nothing ends it, and the limit stops windows
  // that keep posting to each other. The thread set is fixed before the first round, so a thread
  // whose first window appears during pumping waits for the next call.
  for (int round = 0; round < kPumpRounds; ++round) {
    int n = d.pump(app_.main_thread_id());
    for (auto t : threads) n += d.pump(t);
    total += n;
    if (n == 0) break;
  }
  return total;
}

// Accepts a numeric handle or the label of an application window. 0 means no window; a number is
// returned without a check that it exists, so callers that need a live window ask the model.
Hwnd TestRig::window_arg(const Json& request, const char* key) const {
  auto it = request.find(key);
  if (it == request.end()) return 0;
  if (it->is_number_unsigned()) return it->get<Hwnd>();
  if (it->is_string()) {
    if (auto w = app_.window(it->get<std::string>())) return w->hwnd();
  }
  return 0;
}

// Plays one action between two snapshots and answers with the difference. Results particular to
// the action collect in extra and are merged into the answer at the end. An action refused with an
// error returns early, without pumping or comparing.
std::expected<Json, std::string> TestRig::shell(const Json& request) {
  if (!shell_) return std::unexpected("the simulated shell is not in the model (NORLET_TEST_SHELL=simulated asks for it)");
  auto& d = app_.desktop();
  std::string action = text_arg(request, "action", "");
  Json before = snapshot();
  Hwnd fg_before = d.foreground();
  Json extra = Json::object();

  if (action == "show-desktop") {
    extra["passed"] = input_->chord({kVkLWin}, 'D');
  } else if (action == "foreground-app") {
    sim::AppWindow a;
    auto rect = rect_arg(request, "rect", a.rect);
    NORLET_TRY(rect);
    a.rect = *rect;
    a.kind = flag_arg(request, "maximized") ? sim::AppKind::Maximized : sim::AppKind::Normal;
    a.title = text_arg(request, "title", a.title);
    a.class_name = text_arg(request, "class", a.class_name);
    Hwnd h = shell_->open_app(a);
    apps_.push_back(h);
    extra["handle"] = h;
  } else if (action == "close-app") {
    Hwnd h = window_arg(request, "handle");
    // A handle that was given but names nothing is an error. Without one, the application opened
    // last that still exists is closed: with A, B and C in apps_ and C already gone, that is B.
    if (request.contains("handle") && !h) return std::unexpected("no such window");
    if (!h) {
      std::erase_if(apps_, [&](Hwnd a) { return !d.is_window(a); });
      if (apps_.empty()) return std::unexpected("no application window is open");
      h = apps_.back();
    }
    if (!d.is_window(h)) return std::unexpected("no such window");
    // Our framework windows close through their pages; this is for the others.
    for (auto& w : app_.windows())
      if (w->hwnd() == h) return std::unexpected("window " + w->label() + " closes through its page");
    d.send_message(h, kWmSysCommand, kScClose, 0);
    std::erase(apps_, h);
    extra["handle"] = h;
  } else if (action == "ime") {
    auto rect = rect_arg(request, "rect", {800, 600, 1120, 700});
    NORLET_TRY(rect);
    extra["handle"] = shell_->open_ime_window(*rect, text_arg(request, "class", kClassImeCandidateHost),
                                              flag_arg(request, "foreground"));
  } else if (action == "desktop-icons") {
    // Replaces the icons of the desktop's icon view: [{name, rect}], list-view client pixels.
    auto list = request.find("icons");
    if (list == request.end() || !list->is_array()) return std::unexpected("desktop-icons needs icons");
    shell_->clear_icons();
    for (auto& icon : *list) {
      // The fallback is an empty rectangle, so an icon without a rect fails the same check as one
      // without area.
      auto rect = rect_arg(icon, "rect", {});
      if (!rect || rect->empty()) return std::unexpected("every icon needs a rect");
      shell_->add_icon(text_arg(icon, "name", "icon"), *rect);
    }
    extra["count"] = list->size();
  } else if (action == "tray-overflow") {
    auto rect = rect_arg(request, "rect", {1560, 880, 1860, 1030});
    NORLET_TRY(rect);
    extra["handle"] = shell_->open_tray_overflow(*rect, text_arg(request, "class", kClassTrayOverflowXaml));
  } else if (action == "file-dialog") {
    auto rect = rect_arg(request, "rect", {460, 240, 1460, 840});
    NORLET_TRY(rect);
    // Without "owner" the dialog belongs to the foreground window; an owner that was given but not
    // found is refused instead of falling back to it.
    Hwnd owner = request.contains("owner") ? window_arg(request, "owner") : d.foreground();
    if (request.contains("owner") && !owner) return std::unexpected("no such owner window");
    extra["handle"] = shell_->open_dialog(owner, *rect, text_arg(request, "title", "Open"));
  } else if (action == "click" || action == "press" || action == "release" || action == "move") {
    // A press stays down until its release, so pollers of the button state see it;
    // a move between them is a drag.
    auto x = request.find("x");
    auto y = request.find("y");
    if (x == request.end() || y == request.end() || !x->is_number_integer() || !y->is_number_integer()) {
      return std::unexpected(action + " needs x and y");
    }
    std::string name = text_arg(request, "button", "left");
    sim::Button button = sim::Button::Left;
    if (name == "right") button = sim::Button::Right;
    else if (name == "middle") button = sim::Button::Middle;
    else if (name != "left") return std::unexpected("unknown button " + name);
    Point p{x->get<int>(), y->get<int>()};
    // Looked up before the input is sent, because the click itself may open, move or close the
    // window at this point.
    extra["target"] = d.window_from_point(p);
    if (action == "press") extra["passed"] = input_->mouse_down(p, button);
    else if (action == "move") extra["passed"] = input_->mouse_move(p);
    else if (action == "release") extra["passed"] = input_->mouse_up(p, button);
    else extra["passed"] = input_->click(p, button);
  } else if (action == "key") {
    auto vk = request.find("vk");
    int code = 0;
    // A single character is used by its character code. "D" gives 68, which is also the
    // virtual-key code of that key; virtual-key codes of letters match the upper-case characters,
    // so "d" (100) means a different key.
    if (vk != request.end() && vk->is_number_integer()) code = vk->get<int>();
    else if (vk != request.end() && vk->is_string() && vk->get<std::string>().size() == 1) code = vk->get<std::string>()[0];
    if (code <= 0 || code > 0xFE) return std::unexpected("vk must be a virtual-key code or one character");
    std::vector<int> mods;
    if (auto m = request.find("modifiers"); m != request.end() && m->is_array()) {
      for (auto& name : *m) {
        auto mod = modifier_vk(name.is_string() ? name.get<std::string>() : "");
        NORLET_TRY(mod);
        mods.push_back(*mod);
      }
    }
    // The names were all checked above before the first key goes down, so an unknown modifier
    // cannot leave another one held. Release runs in reverse: ctrl and shift go down in that
    // order, then shift comes up before ctrl.
    for (int mod : mods) input_->key_down(mod);
    extra["passed"] = input_->press(code);
    for (auto it = mods.rbegin(); it != mods.rend(); ++it) input_->key_up(*it);
  } else {
    return std::unexpected("unknown shell action " + action);
  }
  // The second snapshot must follow the pump, or it would miss what windows do in answer to posted
  // messages.
  pump_all();

  Json after = snapshot();
  // The map points into before, which must stay unmodified while the map is in use. Windows found
  // again are removed from it, so what remains at the end was destroyed: with 5 and 7 before and 9
  // and 5 after, 9 is created and 7 destroyed.
  std::map<Hwnd, const Json*> old;
  for (auto& w : before) old[w["handle"].get<Hwnd>()] = &w;
  Json order_before = Json::array(), order_after = Json::array(), created = Json::array(), changed = Json::array();
  for (auto& w : before) order_before.push_back(w["handle"]);
  for (auto& w : after) {
    Hwnd h = w["handle"].get<Hwnd>();
    order_after.push_back(h);
    auto it = old.find(h);
    if (it == old.end()) {
      created.push_back(w);
      continue;
    }
    // Lists the keys that are new or have another value. A window that becomes minimized shows at
    // least "minimized" and "style", since the first is read from the second.
    Json fields = Json::array();
    for (auto& [key, value] : w.items())
      if (!it->second->contains(key) || (*it->second)[key] != value) fields.push_back(key);
    if (!fields.empty()) changed.push_back(Json{{"handle", h}, {"fields", fields}, {"window", w}});
    old.erase(it);
  }
  Json destroyed = Json::array();
  for (auto& [h, w] : old) destroyed.push_back(h);
  Json out = extra;
  out.update(Json{{"foreground", {fg_before, d.foreground()}},
                  {"before", order_before},
                  {"after", order_after},
                  {"created", created},
                  {"destroyed", destroyed},
                  {"changed", changed},
                  {"shown", shell_->desktop_shown()}});
  return out;
}

// Makes one step towards target: finds the nearest deadline, moves the clock there and runs the
// messages. From 1000 with target 1250, a timer due at 1100 and a loop deadline at 1040, it stops
// at 1040. The caller repeats it until now reaches the target, waiting in between for the loops in
// woken.
std::expected<TestRig::Step, std::string> TestRig::step_clock(std::uint64_t target) {
  if (!clock_) return std::unexpected("the program runs on the real clock: start it with NORLET_TEST_CLOCK=virtual");
  auto& d = app_.desktop();
  std::uint64_t now = clock_->now_ms();
  // A target in the past becomes the current time: the clock never goes back, and the call just
  // pumps. An overdue timer below is raised to now for the same reason.
  std::uint64_t next = std::max(target, now);
  // Every thread's timers bound the step; threads of ours with a message loop
  // of their own wake on the advance and run theirs.
  std::set<std::uint32_t> threads{app_.main_thread_id()};
  if (shell_) threads.insert(shell_->thread_id());
  for (auto& s : d.top_level_snapshot()) threads.insert(s.thread_id);
  for (auto t : threads)
    if (auto due = d.next_timer_due(t); due && *due < next) next = std::max(*due, now);
  // Loops due at or before now were woken by an earlier step already.
  if (auto deadline = clock_->next_deadline(now); deadline && *deadline < next) next = *deadline;
  Step step;
  // Must be read before the clock moves: a loop woken by the advance may run at once and set its
  // next deadline, and would then no longer be found in this interval.
  step.woken = clock_->due_between(now, next);
  if (next > now) clock_->advance(next - now);
  pump_all();
  step.now = next;
  return step;
}

}  // namespace norlet::framework
