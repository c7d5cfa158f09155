/*
 * Replaces the native file dialogs and, on request, the clock, so that a test can drive both
 * through the channel. install() wires the parts together and starts the channel last; pick()
 * feeds answers that show() later hands out, and picked() reads back what was asked. Loops that
 * sleep on the virtual clock record their deadlines, so a caller can find the next one, note which
 * loops are due, and wait until those have parked again. stop() drops the channel before the parts
 * its ops use.
 */
#include "framework/test_channel/test_channel_rig.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/app.h"
#include "framework/gtk/gtk_backend.h"
#include "framework/test_channel/test_channel.h"
#include "platform/services.h"

namespace norlet::framework {

using platform::DialogAnswer;
using platform::FileDialogRequest;
using platform::Hwnd;

namespace {

constexpr const char* kProbeClass = "NorletTestProbe";

const char* kind_name(FileDialogRequest::Kind k) {
  switch (k) {
    case FileDialogRequest::Kind::OpenFile: return "open-file";
    case FileDialogRequest::Kind::OpenFiles: return "open-files";
    case FileDialogRequest::Kind::OpenFolder: return "open-folder";
    case FileDialogRequest::Kind::Save: return "save";
  }
  return "?";
}

// The owner stays a raw handle here; picked() reads it back to look up the window's label.
Json request_json(const FileDialogRequest& r) {
  Json filters = Json::array();
  for (const auto& f : r.filters) filters.push_back(Json{{"name", f.name}, {"extensions", f.extensions}, {"mime_types", f.mime_types}});
  return Json{{"kind", kind_name(r.kind)}, {"title", r.title},       {"filters", filters},
              {"default_name", r.default_name}, {"start_dir", r.start_dir}, {"owner", r.owner}};
}

// No answer becomes JSON null, while an answer without entries stays an empty list, so the two can
// be told apart in the record.
Json answer_json(const DialogAnswer& a) {
  if (!a) return nullptr;
  Json out = Json::array();
  for (const auto& e : *a) out.push_back(e.value);
  return out;
}

}  // namespace

// ---- dialogs --------------------------------------------------------------------

DialogAnswer QueuedFileDialogs::show(const FileDialogRequest& request) {
  Json record = request_json(request);
  std::unique_lock lock(mutex_);
  // A queued "no answer" still counts as an answer: only an empty queue leads to the real dialog.
  if (!answers_.empty()) {
    auto answer = std::move(answers_.front());
    answers_.pop_front();
    record["answered"] = "queued";
    record["answer"] = answer_json(answer);
    asked_.push_back(std::move(record));
    return answer;
  }
  lock.unlock();
  // The real dialog is modal and runs a loop of its own: never under the lock.
  DialogAnswer answer = fallback_ ? fallback_->show(request) : std::nullopt;
  record["answered"] = "dialog";
  record["answer"] = answer_json(answer);
  lock.lock();
  // Recorded only once the dialog has returned, so requests answered from the queue in the
  // meantime come before it.
  asked_.push_back(std::move(record));
  return answer;
}

void QueuedFileDialogs::queue(std::vector<DialogAnswer> answers) {
  std::lock_guard lock(mutex_);
  for (auto& a : answers) answers_.push_back(std::move(a));
}

Json QueuedFileDialogs::asked() const {
  std::lock_guard lock(mutex_);
  return asked_;
}

// ---- clock ----------------------------------------------------------------------

namespace {
// Tells the clock when a thread that parked on it ends, so an advance never
// waits for a loop that is gone.
struct ExitNotice {
  std::weak_ptr<SteppedClock> clock;
  ~ExitNotice() {
    // The weak pointer lets a thread outlive the clock: with the clock gone there is nobody to
    // tell.
    if (auto c = clock.lock()) c->thread_ended(std::this_thread::get_id());
  }
};
thread_local ExitNotice t_exit_notice;
}  // namespace

void SteppedClock::park(std::uint64_t deadline) {
  auto me = std::this_thread::get_id();
  // weak_from_this() needs the clock to be owned by a shared_ptr, as install() does; otherwise the
  // notice stays empty and the thread's end goes unreported.
  t_exit_notice.clock = weak_from_this();
  {
    std::lock_guard lock(parked_mutex_);
    parked_[me] = deadline;
    // The system may give a new thread the id of one that ended. Left in the set, that id would
    // make wait_parked() skip a live loop.
    ended_.erase(me);
  }
  parked_cv_.notify_all();
}

void SteppedClock::unpark() {
  {
    std::lock_guard lock(parked_mutex_);
    parked_.erase(std::this_thread::get_id());
  }
  parked_cv_.notify_all();
}

void SteppedClock::thread_ended(std::thread::id id) {
  {
    std::lock_guard lock(parked_mutex_);
    parked_.erase(id);
    ended_.insert(id);
  }
  parked_cv_.notify_all();
}

void SteppedClock::sleep_for(std::uint64_t ms) {
  // The deadline is absolute: at 100 ms, a sleep of 50 parks until 150. It is recorded before the
  // sleep starts, so an advance can already see it.
  park(now_ms() + ms);
  VirtualClock::sleep_for(ms);
  unpark();
}

void SteppedClock::sleep_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, std::uint64_t deadline_ms) {
  park(deadline_ms);
  VirtualClock::wait_until(cv, lock, deadline_ms);
  unpark();
}

// Strictly after: with loops parked until 100 and 150, next_deadline(100) gives 150, so an advance
// does not stop twice at the same time.
std::optional<std::uint64_t> SteppedClock::next_deadline(std::uint64_t after) const {
  std::lock_guard lock(parked_mutex_);
  std::optional<std::uint64_t> next;
  for (auto& [id, deadline] : parked_)
    if (deadline > after && (!next || deadline < *next)) next = deadline;
  return next;
}

// Take this list before moving the clock: a woken loop removes its entry in unpark(), and its id
// could no longer be found here.
std::vector<std::thread::id> SteppedClock::due_between(std::uint64_t after, std::uint64_t t) const {
  std::lock_guard lock(parked_mutex_);
  std::vector<std::thread::id> out;
  for (auto& [id, deadline] : parked_)
    if (deadline > after && deadline <= t) out.push_back(id);
  return out;
}

// Gives false when the real-time bound runs out first, and true at once for an empty list.
bool SteppedClock::wait_parked(const std::vector<std::thread::id>& woken, std::uint64_t t, int bound_ms) {
  std::unique_lock lock(parked_mutex_);
  return parked_cv_.wait_for(lock, std::chrono::milliseconds(bound_ms), [&] {
    for (auto id : woken) {
      // Checked before the parked entries, because an ended thread has none and would hold the
      // wait until its bound.
      if (ended_.count(id)) continue;
      auto it = parked_.find(id);
      // No entry means the loop is still running; a deadline up to `t` means it has not woken yet
      // or has more to do at this time. With t = 150, a loop parked until 150 is still waited for,
      // one parked until 200 is settled.
      if (it == parked_.end() || it->second <= t) return false;
    }
    return true;
  });
}

// ---- the rig --------------------------------------------------------------------

std::shared_ptr<TestRig> TestRig::install(App& app, GtkBackend& backend) {
  const char* channel = std::getenv("NORLET_TEST_CHANNEL");
  if (!channel || !*channel) return nullptr;
  auto rig = std::make_shared<TestRig>(app);
  auto& services = platform::services();
  // The service found here becomes the fallback, so it has to be read before the next line
  // replaces it.
  rig->dialogs_ = std::make_shared<QueuedFileDialogs>(services.file_dialogs);
  services.file_dialogs = rig->dialogs_;
  const char* clock = std::getenv("NORLET_TEST_CLOCK");
  if (clock && std::strcmp(clock, "virtual") == 0) {
    rig->clock_ = std::make_shared<SteppedClock>();
    app.desktop().set_clock(rig->clock_);
  } else if (clock && *clock && std::strcmp(clock, "real") != 0) {
    std::fprintf(stderr, "[test-channel] NORLET_TEST_CLOCK=%s is not known; the clock stays real\n", clock);
  }
  // Under a window manager the model sees the real desktop, unless the test
  // asks for the simulated shell.
  const char* shell = std::getenv("NORLET_TEST_SHELL");
  // Without a window manager the shell is simulated whatever the variable says.
  const bool simulated = (shell && std::strcmp(shell, "simulated") == 0) || !backend.window_manager_running();
  if (simulated) rig->shell_ = std::make_unique<platform::sim::DesktopWindows>(app.desktop());
  rig->input_ = std::make_unique<platform::sim::Input>(app.desktop());
  app.states().manage<TestRig>(rig);
  std::fprintf(stderr, "[test-channel] %s, %s clock\n",
               simulated ? "simulated shell in the desktop model" : "the real desktop under its window manager",
               rig->clock_ ? "virtual" : "real");
  // Started after the rig is complete and managed by the application, since ops look it up there.
  // If the start fails, the dialogs and clock set above stay in place.
  if (auto started = TestChannel::start(backend, channel)) {
    rig->channel_ = std::move(*started);
  } else {
    std::fprintf(stderr, "[test-channel] not started: %s\n", started.error().c_str());
  }
  return rig;
}

TestRig::~TestRig() = default;

// The channel goes first so that it no longer holds the rig's parts in use. The probe window must
// go while the rig still exists, because its window procedure captures `this`.
void TestRig::stop() {
  channel_.reset();
  if (probe_) app_.desktop().destroy_window(probe_);
  probe_ = 0;
  input_.reset();
  shell_.reset();
}

// Answers are collected first and queued together, so one bad entry leaves the queue as it was.
// For example ["/a", null, ["/b", "/c"]] queues three answers: one path, no answer, and two paths.
std::expected<Json, std::string> TestRig::pick(const Json& request) {
  auto it = request.find("answers");
  if (it == request.end() || !it->is_array()) return std::unexpected("answers must be a list");
  std::vector<DialogAnswer> answers;
  for (const auto& a : *it) {
    if (a.is_null()) {
      answers.emplace_back(std::nullopt);
    } else if (a.is_string()) {
      answers.emplace_back(std::vector<platform::DialogEntry>{{a.get<std::string>(), true}});
    } else if (a.is_array()) {
      std::vector<platform::DialogEntry> entries;
      for (const auto& p : a) {
        if (!p.is_string()) return std::unexpected("an open dialog's answer is a list of paths");
        entries.push_back({p.get<std::string>(), true});
      }
      answers.emplace_back(std::move(entries));
    } else {
      return std::unexpected("an answer is a list of paths, one path, or null");
    }
  }
  dialogs_->queue(std::move(answers));
  return Json(nullptr);
}

std::expected<Json, std::string> TestRig::picked() {
  Json asked = dialogs_->asked();
  std::map<Hwnd, std::string> labels;
  // Labels come from the windows open now, so a request whose owner has since closed gets no
  // owner_label. Only the copy from asked() is changed.
  for (auto& w : app_.windows()) labels[w->hwnd()] = w->label();
  for (auto& r : asked) {
    auto owner = r["owner"].get<Hwnd>();
    if (auto l = labels.find(owner); owner && l != labels.end()) r["owner_label"] = l->second;
  }
  return asked;
}

Hwnd TestRig::probe() {
  // Created on first use and again if the window has been destroyed since; otherwise every timer
  // shares the one window.
  if (probe_ && app_.desktop().is_window(probe_)) return probe_;
  auto& d = app_.desktop();
  d.register_class({kProbeClass, platform::make_wnd_proc([this](Hwnd h, platform::Msg m, platform::WParam w, platform::LParam l) {
                      if (m == platform::kWmTimer) {
                        fired_.push_back(Json{{"id", w}, {"at_ms", app_.desktop().clock().now_ms()}});
                        return platform::LResult{0};
                      }
                      return app_.desktop().def_window_proc(h, m, w, l);
                    }),
                    0});
  platform::CreateParams p;
  p.class_name = kProbeClass;
  p.title = "norlet-test-probe";
  p.style = platform::kWsPopup;  // never shown
  probe_ = d.create_window(p);
  return probe_;
}

// A period of 0 stops the timer instead of setting it; stopping one that is not running is not
// reported as an error.
std::expected<Json, std::string> TestRig::timer(const Json& request) {
  auto id = request.find("id");
  auto period = request.find("period_ms");
  if (id == request.end() || !id->is_number_unsigned() || id->get<std::uint64_t>() == 0) {
    return std::unexpected("id must be a positive integer");
  }
  if (period == request.end() || !period->is_number_unsigned()) return std::unexpected("period_ms must be a whole number");
  Hwnd h = probe();
  auto timer_id = id->get<std::uintptr_t>();
  auto ms = period->get<std::uint32_t>();
  if (ms == 0) {
    app_.desktop().kill_timer(h, timer_id);
  } else if (!app_.desktop().set_timer(h, timer_id, ms)) {
    return std::unexpected("the timer could not be set");
  }
  return Json{{"handle", h}, {"id", timer_id}};
}

Json TestRig::take_fired() {
  Json out = Json::array();
  // The swap leaves a fresh empty array behind, so each delivery is handed out once.
  out.swap(fired_);
  return out;
}

}  // namespace norlet::framework
