/*
 * Runs two sets of threads: workers that share one io_context, and a pool for work that blocks.
 * The guard keeps the workers inside run() while there is nothing to do, until stop() releases it.
 */
#include "framework/runtime.h"

#include <asio/post.hpp>
#include <pthread.h>

namespace norlet::framework {

Runtime::Runtime(unsigned workers, unsigned blocking_threads)
    : guard_(std::make_unique<asio::executor_work_guard<asio::io_context::executor_type>>(io_.get_executor())),
      blocking_(blocking_threads ? blocking_threads : 1) {
  if (workers == 0) workers = 1;
  for (unsigned i = 0; i < workers; ++i) {
    workers_.emplace_back([this] {
      pthread_setname_np(pthread_self(), "async-worker");
      io_.run();
    });
  }
}

Runtime::~Runtime() { stop(); }

void Runtime::spawn(std::function<void()> fn) { asio::post(io_, std::move(fn)); }

void Runtime::spawn_blocking(std::function<void()> fn) { asio::post(blocking_, std::move(fn)); }

void Runtime::stop() {
  // The destructor calls stop() as well, so a second call must do nothing.
  if (stopped_) return;
  stopped_ = true;
  guard_.reset();
  // Handlers still queued are abandoned; only those already running finish before the joins. A
  // worker must not call stop(), as it would join itself.
  io_.stop();
  for (auto& t : workers_) {
    if (t.joinable()) t.join();
  }
  blocking_.stop();
  blocking_.join();
}

}  // namespace norlet::framework
