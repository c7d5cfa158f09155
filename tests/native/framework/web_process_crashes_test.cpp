/*
 * Feeds crash times to a history and compares its decision after each one. The gap to the previous
 * crash decides: 59,999 ms shows the error page, 60,000 ms reloads.
 */
#include "framework/web_process_crashes.h"

#include <gtest/gtest.h>

#include <vector>

namespace norlet::framework {
namespace {

using enum CrashRecovery;

struct CrashCase {
  const char* name;
  std::vector<std::uint64_t> at_ms;
  std::vector<CrashRecovery> want;
};

TEST(CrashHistory, ReloadsUnlessTheProcessDiedLessThanAMinuteBefore) {
  const CrashCase cases[] = {
      {"first crash", {5'000}, {Reload}},
      {"again within the minute", {5'000, 35'000}, {Reload, ShowError}},
      {"just inside the minute", {0, 59'999}, {Reload, ShowError}},
      {"a minute later", {0, 60'000}, {Reload, Reload}},
      // Each death counts from the one before, also after an error page.
      {"a loop, then quiet", {0, 10'000, 20'000, 200'000}, {Reload, ShowError, ShowError, Reload}},
  };
  for (const auto& c : cases) {
    // A fresh history for each case, since record() keeps the last crash time and the next
    // decision depends on it.
    CrashHistory history;
    std::vector<CrashRecovery> got;
    for (auto t : c.at_ms) got.push_back(history.record(t));
    EXPECT_EQ(got, c.want) << c.name;
  }
}

}  // namespace
}  // namespace norlet::framework
