/*
 * Reads a browser argument string and reports which web view features it switches. Words are split
 * at whitespace alone, so quotes have no special meaning.
 */
#include "framework/browser_args.h"

#include <array>

namespace norlet::framework {

namespace {

constexpr std::array<std::string_view, 3> kNoWebgl = {"--disable-3d-apis", "--disable-gpu", "--disable-webgl"};
constexpr std::string_view kSoundWithoutGesture = "--autoplay-policy=no-user-gesture-required";

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

WebViewFeatures web_view_features(std::string_view args) {
  WebViewFeatures f;
  std::size_t i = 0;
  while (i < args.size()) {
    while (i < args.size() && is_space(args[i])) ++i;
    std::size_t end = i;
    while (end < args.size() && !is_space(args[end])) ++end;
    std::string_view word = args.substr(i, end - i);
    // Compared before the cut at "=", because this switch counts only with its exact value.
    if (word == kSoundWithoutGesture) f.sound_without_gesture = true;
    // "--switch=value" counts as the switch.
    word = word.substr(0, word.find('='));
    // After the cut, "--disable-gpu=1" matches "--disable-gpu". The empty word left by trailing
    // spaces matches nothing.
    for (auto off : kNoWebgl) {
      if (word == off) f.webgl = false;
    }
    i = end;
  }
  return f;
}

}  // namespace norlet::framework
