#pragma once
// The popup commands' single-permit lock. A command that waits for it does not
// hold a worker thread: its continuation is queued and posted to the runtime
// when the permit comes free. A blocking wait would deadlock as soon as more
// commands wait than there are workers and the holder needs one to finish.
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include <asio/async_result.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>

namespace norlet::window_kit {

class PopupGate {
 public:
  // Held while alive; moving hands the permit on, destroying releases it.
  class Permit {
   public:
    Permit() = default;
    explicit Permit(PopupGate* gate) : gate_(gate) {}
    Permit(Permit&& other) noexcept : gate_(std::exchange(other.gate_, nullptr)) {}
    Permit& operator=(Permit&& other) noexcept {
      if (this != &other) {
        reset();
        gate_ = std::exchange(other.gate_, nullptr);
      }
      return *this;
    }
    Permit(const Permit&) = delete;
    Permit& operator=(const Permit&) = delete;
    ~Permit() { reset(); }
    explicit operator bool() const { return gate_ != nullptr; }
    void reset() {
      if (auto* g = std::exchange(gate_, nullptr)) g->release();
    }

   private:
    PopupGate* gate_ = nullptr;
  };

  // Completes with a Permit on `executor` once the gate is free; waiters are
  // served in the order they asked.
  template <class Token>
  auto async_acquire(asio::io_context::executor_type executor, Token&& token) {
    return asio::async_initiate<Token, void(Permit)>(
        [this, executor](auto handler) {
          auto shared = std::make_shared<decltype(handler)>(std::move(handler));
          enqueue([this, executor, shared] {
            asio::post(executor, [this, shared] { (*shared)(Permit(this)); });
          });
        },
        token);
  }

  // Takes the permit only when it is free now.
  Permit try_acquire();
  // Commands waiting now (tests).
  std::size_t waiting() const;
  bool held() const;

 private:
  void enqueue(std::function<void()> grant);
  void release();

  mutable std::mutex mutex_;
  bool held_ = false;
  std::deque<std::function<void()>> waiters_;
};

}  // namespace norlet::window_kit
