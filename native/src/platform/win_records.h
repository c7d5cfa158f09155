#pragma once
// Records passed by pointer in lParam, as the window manager passes them, so
// window procedures can read and rewrite them in place.
#include <cstdint>
#include <string>

#include "platform/win_constants.h"

namespace norlet::platform {

struct Point {
  int x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool empty() const { return right <= left || bottom <= top; }
  // Left and top inclusive, right and bottom exclusive.
  bool contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  bool operator==(const Rect&) const = default;
};

inline bool rects_overlap(const Rect& a, const Rect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

struct WindowPos {
  Hwnd hwnd = 0;
  Hwnd insert_after = 0;
  int x = 0, y = 0, cx = 0, cy = 0;
  std::uint32_t flags = 0;
};

struct StyleStruct {
  std::uint32_t old_style = 0;
  std::uint32_t new_style = 0;
};

struct MinMaxInfo {
  Point reserved;
  Point max_size;
  Point max_position;
  Point min_track_size;
  Point max_track_size;
};

// rgrc[0] holds the proposed window rectangle on entry and the client
// rectangle on return; a procedure that leaves it alone makes the whole
// window client area.
struct NcCalcSizeParams {
  Rect rgrc[3];
  WindowPos* pos = nullptr;
};

struct CreateStruct {
  LParam create_param = 0;
  Hwnd parent = 0;
  Hwnd owner = 0;
  int x = 0, y = 0, cx = 0, cy = 0;
  std::uint32_t style = 0;
  std::uint32_t ex_style = 0;
  std::string title;
  std::string class_name;
};

struct MouseLlInfo {
  Point pt;
  std::uint32_t mouse_data = 0;
  std::uint32_t flags = 0;  // kLlmhfInjected
  std::uint32_t time = 0;   // event time stamp, milliseconds
  std::uintptr_t extra_info = 0;
};

struct KbdLlInfo {
  std::uint32_t vk_code = 0;
  std::uint32_t scan_code = 0;
  std::uint32_t flags = 0;  // kLlkhfInjected, kLlkhfUp
  std::uint32_t time = 0;
  std::uintptr_t extra_info = 0;
};

struct Margins {
  int left = 0, right = 0, top = 0, bottom = 0;
};

struct Message {
  Hwnd hwnd = 0;
  Msg message = 0;
  WParam wparam = 0;
  LParam lparam = 0;
  std::uint32_t time = 0;
  Point pt;
};

template <class T>
T* record_of(LParam lp) {
  return reinterpret_cast<T*>(lp);
}
template <class T>
LParam lparam_of(T* record) {
  return reinterpret_cast<LParam>(record);
}

}  // namespace norlet::platform
