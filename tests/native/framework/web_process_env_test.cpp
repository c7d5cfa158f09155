/*
 * Checks how the glibc tunables string for a web process is completed. An existing colon-separated
 * list is kept and the trim threshold is appended, unless the list already sets one, in which case
 * the string comes back unchanged.
 */
#include "framework/web_process_env.h"

#include <gtest/gtest.h>

namespace norlet::framework {
namespace {

struct TunablesCase {
  const char* name;
  const char* current;
  const char* want;
};

class WebProcessTunables : public ::testing::TestWithParam<TunablesCase> {};

// The name has to match in full and at any position: a setting after arena_max counts, while
// "trim_threshold_x" is another name and does not.
TEST_P(WebProcessTunables, AddsTheTrimThresholdOnlyWhenNoneIsSet) {
  EXPECT_EQ(web_process_tunables(GetParam().current), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WebProcessTunables,
    ::testing::Values(
        TunablesCase{"Unset", "", "glibc.malloc.trim_threshold=18446744073709551615"},
        TunablesCase{"OthersKept", "glibc.malloc.arena_max=2",
                     "glibc.malloc.arena_max=2:glibc.malloc.trim_threshold=18446744073709551615"},
        TunablesCase{"UsersOwnStays", "glibc.malloc.trim_threshold=65536", "glibc.malloc.trim_threshold=65536"},
        TunablesCase{"UsersOwnLaterStays", "glibc.malloc.arena_max=2:glibc.malloc.trim_threshold=0",
                     "glibc.malloc.arena_max=2:glibc.malloc.trim_threshold=0"},
        TunablesCase{"ALongerNameIsAnother", "glibc.malloc.trim_threshold_x=1",
                     "glibc.malloc.trim_threshold_x=1:glibc.malloc.trim_threshold=18446744073709551615"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace norlet::framework
