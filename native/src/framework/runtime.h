#pragma once
// The async runtime: worker threads for task commands and a separate pool for
// blocking work (recognition, zip writing, probing, scanning).
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <asio/io_context.hpp>
#include <asio/thread_pool.hpp>

namespace norlet::framework {

class Runtime {
 public:
  Runtime(unsigned workers, unsigned blocking_threads);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  asio::io_context& io() { return io_; }
  void spawn(std::function<void()> fn);
  void spawn_blocking(std::function<void()> fn);
  // Stops taking work, finishes what runs and joins every thread.
  void stop();

 private:
  asio::io_context io_;
  std::unique_ptr<asio::executor_work_guard<asio::io_context::executor_type>> guard_;
  std::vector<std::thread> workers_;
  asio::thread_pool blocking_;
  bool stopped_ = false;
};

}  // namespace norlet::framework
