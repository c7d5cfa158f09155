#pragma once
// A text action chosen in the capture's overlay, as the screen capture hands
// it to the text actions through their neighbour slot.
#include <cstdint>
#include <string>
#include <vector>

namespace norlet::framework {
class App;
}

namespace norlet {

// The selection cropped out of the frame with the annotations drawn in:
// red, green, blue, 255 per pixel, rows top-down.
struct CapturedImage {
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = 0, height = 0;
};

enum class ScreenshotTextAction : std::uint8_t { CopyText = 0, CreateTodo = 1, AddNote = 2 };

struct ScreenshotTextRequest {
  framework::App* app = nullptr;
  CapturedImage image;
  ScreenshotTextAction action = ScreenshotTextAction::CopyText;
  std::string success_text;
  std::string failed_text;
  std::string empty_text;
  std::uint64_t session_id = 0;
};

}  // namespace norlet
