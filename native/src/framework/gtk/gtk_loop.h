#pragma once
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

#include <glib.h>

#include "framework/main_loop.h"

namespace norlet::framework {

// The framework's main loop on GLib's default main context. Work posted from
// any thread runs in one idle source, in the order posted.
class GtkLoop : public MainLoop {
 public:
  GtkLoop();
  ~GtkLoop() override;
  bool post(std::function<void()> fn) override;
  int run(std::function<void()> on_ready) override;
  void quit(int code) override;
  bool set_wakeup(std::chrono::milliseconds after, std::function<void()> fn) override;

 private:
  static gboolean drain(gpointer self);
  static gboolean wake(gpointer self);
  void cancel_wakeup();

  GMainLoop* loop_;
  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
  guint source_ = 0;  // pending idle source, 0 when none
  guint wakeup_source_ = 0;  // main thread only
  std::function<void()> wakeup_;
  bool closed_ = false;
  std::optional<int> code_;
};

}  // namespace norlet::framework
