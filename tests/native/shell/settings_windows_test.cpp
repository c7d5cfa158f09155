// The settings, about and feedback windows keep their size limits.
#include <gtest/gtest.h>

#include "shell/settings_windows.h"
#include "virtual_app.h"

namespace norlet {
namespace {
using namespace shell;

// `app` is a reference taken out of `v`, so `v` has to stay declared first.
struct ThemeWindows : testing::Test {
  test::VirtualApp v;
  framework::App& app = v.app();
};

TEST_F(ThemeWindows, AppWindowsKeepTheirSizeLimits) {
  ASSERT_TRUE(open_settings_window(app, "", "dark"));
  ASSERT_TRUE(open_about_window(app, "dark"));
  ASSERT_TRUE(open_feedback_window(app, "dark"));
  // A `std::nullopt` maximum means the window must have no upper limit at all, which is how
  // settings and feedback differ from about.
  const struct {
    const char* label;
    int min_w, min_h;
    std::optional<int> max_w, max_h;
  } rows[] = {
      {"settings", 680, 460, std::nullopt, std::nullopt},
      {"about", 340, 460, 420, 600},
      {"feedback", 400, 500, std::nullopt, std::nullopt},
  };
  for (const auto& r : rows) {
    // The window may appear after the open call has returned, so the lookup is retried; the
    // assertion also stops the test before a null window is dereferenced.
    ASSERT_TRUE(test::eventually([&] { return app.window(r.label) != nullptr; })) << r.label;
    const auto& o = app.window(r.label)->options();
    EXPECT_EQ(o.min_width, r.min_w) << r.label;
    EXPECT_EQ(o.min_height, r.min_h) << r.label;
    EXPECT_EQ(o.max_width, r.max_w) << r.label;
    EXPECT_EQ(o.max_height, r.max_h) << r.label;
  }
}

}  // namespace
}  // namespace norlet
