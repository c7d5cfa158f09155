// The popup gate: one holder at a time, waiters served in order, and a
// waiting command never holds a worker.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "framework/runtime.h"
#include "window_kit/popup_gate.h"

namespace norlet {
namespace {
using window_kit::PopupGate;

TEST(PopupGate, WaitersGetThePermitInTurnWithoutBlockingWorkers) {
  // One worker and ten waiters: a blocking wait would never let the holder finish.
  framework::Runtime runtime(1, 1);
  PopupGate gate;
  auto first = gate.try_acquire();
  ASSERT_TRUE(first);
  EXPECT_FALSE(gate.try_acquire());

  std::mutex m;
  std::vector<int> order;
  std::atomic<int> inside{0}, most{0};
  std::promise<void> all;
  constexpr int kWaiters = 10;
  for (int i = 0; i < kWaiters; ++i) {
    runtime.spawn([&, i] {
      gate.async_acquire(runtime.io().get_executor(), [&, i](PopupGate::Permit p) {
        int now = ++inside;
        most = std::max(most.load(), now);
        std::lock_guard lock(m);
        order.push_back(i);
        --inside;
        if (order.size() == kWaiters) all.set_value();
        p.reset();
      });
    });
  }
  // All ten asked on the one worker: none of them sits on it while waiting.
  for (int i = 0; i < 200 && gate.waiting() < kWaiters; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(gate.waiting(), static_cast<std::size_t>(kWaiters));
  first.reset();
  ASSERT_EQ(all.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
  std::vector<int> expected;
  for (int i = 0; i < kWaiters; ++i) expected.push_back(i);
  EXPECT_EQ(order, expected);
  EXPECT_EQ(most.load(), 1);
  for (int i = 0; i < 200 && gate.held(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(gate.held());
  runtime.stop();
}

}  // namespace
}  // namespace norlet
