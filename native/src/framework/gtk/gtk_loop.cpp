#include "framework/gtk/gtk_loop.h"

#include <algorithm>

namespace norlet::framework {

GtkLoop::GtkLoop() : loop_(g_main_loop_new(nullptr, FALSE)) {}

GtkLoop::~GtkLoop() {
  cancel_wakeup();
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  g_main_loop_unref(loop_);
}

bool GtkLoop::post(std::function<void()> fn) {
  std::lock_guard lock(mutex_);
  if (closed_) return false;
  queue_.push_back(std::move(fn));
  if (!source_) source_ = g_idle_add_full(G_PRIORITY_DEFAULT, &GtkLoop::drain, this, nullptr);
  return true;
}

gboolean GtkLoop::drain(gpointer data) {
  auto* self = static_cast<GtkLoop*>(data);
  // Only what is queued now runs in this pass, so GTK events interleave.
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(self->mutex_);
    batch.swap(self->queue_);
    self->source_ = 0;
  }
  for (auto& fn : batch) fn();
  return G_SOURCE_REMOVE;
}

bool GtkLoop::set_wakeup(std::chrono::milliseconds after, std::function<void()> fn) {
  // A timeout of the main context itself: the main thread wakes once, with no
  // other thread woken to pass the time on.
  cancel_wakeup();
  wakeup_ = std::move(fn);
  auto ms = static_cast<guint>(std::clamp<std::chrono::milliseconds::rep>(after.count(), 0, G_MAXUINT));
  wakeup_source_ = g_timeout_add_full(G_PRIORITY_DEFAULT, ms, &GtkLoop::wake, this, nullptr);
  return true;
}

void GtkLoop::cancel_wakeup() {
  if (wakeup_source_) g_source_remove(wakeup_source_);
  wakeup_source_ = 0;
  wakeup_ = nullptr;
}

gboolean GtkLoop::wake(gpointer data) {
  auto* self = static_cast<GtkLoop*>(data);
  self->wakeup_source_ = 0;
  auto fn = std::move(self->wakeup_);
  self->wakeup_ = nullptr;
  if (fn) fn();
  return G_SOURCE_REMOVE;
}

int GtkLoop::run(std::function<void()> on_ready) {
  main_id_ = std::this_thread::get_id();
  if (on_ready) post(std::move(on_ready));
  {
    std::lock_guard lock(mutex_);
    if (code_) return *code_;
  }
  g_main_loop_run(loop_);
  // Work posted before the quit still runs, so answers already promised go out.
  for (;;) {
    std::deque<std::function<void()>> batch;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty()) {
        closed_ = true;
        cancel_wakeup();
        if (source_) g_source_remove(source_);
        source_ = 0;
        break;
      }
      batch.swap(queue_);
    }
    for (auto& fn : batch) fn();
  }
  std::lock_guard lock(mutex_);
  return code_.value_or(0);
}

void GtkLoop::quit(int code) {
  {
    std::lock_guard lock(mutex_);
    if (!code_) code_ = code;
  }
  g_main_loop_quit(loop_);
}

}  // namespace norlet::framework
