// Which browser-argument strings leave a web view its WebGL.
#include <gtest/gtest.h>

#include "framework/browser_args.h"

namespace norlet::framework {
namespace {

TEST(BrowserArgs, SwitchesThatDisable3dOrTheGpuTurnWebglOff) {
  // Switches are matched as whole words split at spaces, tabs and newlines: "--disable-gpux" and
  // "--no-disable-gpu" leave WebGL on. A value after the name does not matter, so
  // "--disable-webgl=1" still turns it off.
  struct Case {
    const char* args;
    bool webgl;
  } cases[] = {
      {"", true},
      {"--autoplay-policy=no-user-gesture-required --disable-backgrounding-occluded-windows", true},
      {"--disable-gpu-compositing --disable-gpu-rasterization --disable-software-rasterizer", true},
      {"--disable-3d-apis", false},
      {"--a\t--disable-gpu\n--b", false},
      {"--disable-webgl=1", false},
      {"--no-disable-gpu --disable-gpux", true},
  };
  for (const auto& c : cases) EXPECT_EQ(web_view_features(c.args).webgl, c.webgl) << c.args;
}

TEST(BrowserArgs, OnlyTheNoGesturePolicyLetsSoundStartUnasked) {
  // Here the value decides, and it must match to its end: one extra "x" after "required" gives
  // false, as does the switch without a value. With no arguments at all, sound waits for a
  // gesture.
  struct Case {
    const char* args;
    bool sound;
  } cases[] = {
      {"", false},
      {"--disable-gpu --autoplay-policy=no-user-gesture-required --x", true},
      {"--autoplay-policy=user-gesture-required", false},
      {"--autoplay-policy", false},
      {"--autoplay-policy=no-user-gesture-requiredx", false},
  };
  for (const auto& c : cases) EXPECT_EQ(web_view_features(c.args).sound_without_gesture, c.sound) << c.args;
}

}  // namespace
}  // namespace norlet::framework
