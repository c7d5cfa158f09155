#include "framework/startup_timeline.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace norlet::framework {
namespace {

// The timeline is one per process, so one test walks it from start to close.
TEST(StartupTimeline, NotesEachStageOnceInOrderAndClosesWithTheFirstLoad) {
  note_startup_stage("main");
  note_startup_stage("gtk init");
  std::vector<std::string> lines;
  set_startup_sink([&](std::string_view line) { lines.emplace_back(line); });
  note_startup_stage("main");  // seen before: not again
  note_startup_stage("first view");
  note_startup_stage(kFirstLoadStage);
  note_startup_stage("first view 2");  // after the close

  ASSERT_EQ(lines.size(), 4u);
  const char* stages[] = {"main", "gtk init", "first view", "load finished"};
  long long previous = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[i], m, std::regex(R"(\[startup\] (\d+) ms after exec: (.+))"))) << lines[i];
    EXPECT_EQ(m[2], stages[i]);
    long long ms = std::stoll(m[1]);
    EXPECT_GE(ms, previous) << lines[i];
    previous = ms;
  }
  set_startup_sink(nullptr);
}

}  // namespace
}  // namespace norlet::framework
