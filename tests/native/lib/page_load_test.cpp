// The page-load hook: which scripts every page gets, in which order.
#include <gtest/gtest.h>

#include <chrono>

#include "lib/page_load.h"
#include "window_kit/child_app_state.h"
#include "test_app.h"

namespace norlet {
namespace {

std::vector<std::string> kinds(const std::vector<std::string>& evals) {
  std::vector<std::string> out;
  for (const auto& js : evals) {
    if (js == page_text::widget_key_guard) out.push_back("widget-guard");
    else if (js == page_text::theme_bridge) out.push_back("theme-bridge");
    else if (js == page_text::common_key_guard) out.push_back("common-guard");
    else if (js.find(window_kit::kGlobalStateAttribute) != std::string::npos && js.find("var source = 'data-pc-child-global") != std::string::npos)
      out.push_back("global-state");
    else out.push_back("other");
  }
  return out;
}

TEST(PageLoad, WidgetsGetTheirGuardAndEveryPageTheBridge) {
  test::RunningApp run;
  auto day = run.open_page("desktop-day");
  auto tools = run.open_page("tools");
  // The loads are posted to the main thread, and the scripts they evaluate are posted again.
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while ((day->evals().size() < 8 || tools->evals().size() < 7) && std::chrono::steady_clock::now() < end) {
    run.app().run_on_main([] {}).wait();
  }
  // Two load events each (start and finish), the same steps every time.
  const std::vector<std::string> widget{"global-state", "widget-guard", "theme-bridge", "common-guard"};
  auto day_kinds = kinds(day->evals());
  ASSERT_EQ(day_kinds.size(), 8u);
  EXPECT_EQ(std::vector(day_kinds.begin(), day_kinds.begin() + 4), widget);
  auto tool_kinds = kinds(tools->evals());
  ASSERT_GE(tool_kinds.size(), 4u);
  EXPECT_EQ(tool_kinds[0], "global-state");
  EXPECT_EQ(std::count(tool_kinds.begin(), tool_kinds.end(), "widget-guard"), 0);
  EXPECT_EQ(std::count(tool_kinds.begin(), tool_kinds.end(), "theme-bridge"), 2);
}

}  // namespace
}  // namespace norlet
