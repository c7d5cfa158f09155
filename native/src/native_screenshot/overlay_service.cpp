/*
 * Keeps the screenshot window on a thread of its own and carries work to it and state back from
 * it. The first started() call launches the thread, which creates the window, answers through a
 * promise with the handle or an error, and then stays in the message loop until a quit message.
 * Callers put commands in a mutex-guarded queue and post a wake message; the window then takes the
 * whole queue at once. State returns as a snapshot copied under a second mutex.
 */
#include "native_screenshot/overlay_service.h"

#include <pthread.h>

#include <chrono>
#include <system_error>

#include "native_screenshot/overlay_window.h"
#include "platform/sim/overlay_surface.h"

namespace norlet::native_screenshot {
namespace {
constexpr auto kWindowWait = std::chrono::seconds(3);
constexpr const char* kWindowFailed = "create native screenshot window failed";
}  // namespace

OverlayService::OverlayService(platform::Desktop& desktop, OverlayOptions options)
    : desktop_(desktop), options_(std::move(options)) {
  if (!options_.surface) options_.surface = std::make_shared<platform::sim::OverlaySurface>();
}

OverlayService::~OverlayService() {
  {
    // New commands are refused from here on and waiting ones dropped. The quit message below ends
    // the loop, which join would otherwise wait on.
    std::lock_guard lock(queue_mutex_);
    closed_ = true;
    commands_.clear();
  }
  if (thread_.joinable()) {
    if (auto id = thread_id_.load()) desktop_.post_thread_message(id, platform::kWmQuit, 0, 0);
    thread_.join();
  }
}

std::expected<void, std::string> OverlayService::started() {
  std::call_once(once_, [this] { start(); });
  if (start_error_) return std::unexpected(*start_error_);
  return {};
}

void OverlayService::start() {
  // Shared with the thread, because start() may time out and return while the thread still has to
  // set its answer.
  auto reply = std::make_shared<std::promise<std::expected<platform::Hwnd, std::string>>>();
  auto answer = reply->get_future();
  try {
    thread_ = std::thread([this, reply] { thread_main(reply); });
  } catch (const std::system_error& e) {
    start_error_ = std::string("start native screenshot thread: ") + e.what();
    return;
  }
  if (answer.wait_for(kWindowWait) != std::future_status::ready) {
    // hwnd_ stays 0 after a timeout, so wake() and turn() do not reach a window that turns up
    // late.
    start_error_ = "wait native screenshot window: timed out waiting on channel";
    std::lock_guard lock(queue_mutex_);
    closed_ = true;
    return;
  }
  auto result = answer.get();
  if (!result) {
    start_error_ = result.error();
    std::lock_guard lock(queue_mutex_);
    closed_ = true;
    return;
  }
  hwnd_ = *result;
}

void OverlayService::thread_main(std::shared_ptr<std::promise<std::expected<platform::Hwnd, std::string>>> reply) {
  pthread_setname_np(pthread_self(), kOverlayThreadName);
  thread_id_ = platform::current_thread_id();
  desktop_.register_class({kOverlayClass, OverlayWindow::procedure(desktop_),
                           platform::kCsHRedraw | platform::kCsVRedraw | platform::kCsDblClks});
  // Made before the window, whose creation parameter is its address, and freed only after
  // destroy_window below.
  auto window = std::make_unique<OverlayWindow>(*this);
  platform::Hwnd hwnd = 0;
  if (!options_.fail_window_for_test) {
    platform::CreateParams params;
    params.class_name = kOverlayClass;
    params.title = kOverlayTitle;
    params.style = platform::kWsPopup;
    params.ex_style = platform::kWsExTopmost | platform::kWsExToolWindow;
    params.rect = {0, 0, 1, 1};
    params.create_param = reinterpret_cast<platform::LParam>(window.get());
    hwnd = desktop_.create_window(params);
  }
  if (!hwnd) {
    reply->set_value(std::unexpected(std::string(kWindowFailed)));
    return;
  }
  options_.surface->attach(desktop_, hwnd);
  reply->set_value(hwnd);
  window->run_loop();
  desktop_.destroy_window(hwnd);
}

bool OverlayService::window_visible() const {
  auto h = hwnd_.load();
  return h && desktop_.is_visible(h);
}

void OverlayService::bring_to_front() {
  auto h = hwnd_.load();
  if (!h) return;
  desktop_.set_foreground(h);
  desktop_.set_focus(h);
}

std::expected<void, std::string> OverlayService::queue(OverlayCommand command) {
  // Only stores the command; it runs once a wake message makes the window drain the queue.
  std::lock_guard lock(queue_mutex_);
  if (closed_) return std::unexpected(std::string("sending on a closed channel"));
  commands_.push_back(std::move(command));
  return {};
}

bool OverlayService::wake(platform::Msg message) {
  auto h = hwnd_.load();
  return h && desktop_.post_message(h, message, 0, 0);
}

std::future<void> OverlayService::turn() {
  // The pointer travels in the message, and the kOverlayTurn handler takes ownership of it. If the
  // post fails, it is answered and freed here so the caller does not wait forever.
  auto* done = new std::promise<void>();
  auto future = done->get_future();
  auto h = hwnd_.load();
  if (!h || !desktop_.post_message(h, kOverlayTurn, 0, reinterpret_cast<platform::LParam>(done))) {
    done->set_value();
    delete done;
  }
  return future;
}

std::deque<OverlayCommand> OverlayService::take_commands() {
  std::lock_guard lock(queue_mutex_);
  // Emptied in one swap, so the commands run without the lock held and a later wake may find
  // nothing.
  return std::exchange(commands_, {});
}

OverlaySnapshot OverlayService::snapshot() const {
  std::lock_guard lock(snapshot_mutex_);
  return snapshot_;
}

void OverlayService::publish(const OverlaySnapshot& snapshot) {
  std::lock_guard lock(snapshot_mutex_);
  snapshot_ = snapshot;
}

}  // namespace norlet::native_screenshot
