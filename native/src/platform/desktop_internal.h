#pragma once
// Records behind Desktop's private declarations, shared by its source files.
#include <array>
#include <atomic>

#include "platform/desktop.h"

namespace norlet::platform {

struct Desktop::Entry {
  WindowState s;
  WndProc proc;
  Rect normal{};  // where a minimized or maximized window returns to
  bool restore_maximized = false;  // minimized from the maximized state
  Rect inset{};   // invisible borders between the rectangle and the frame bounds
  std::optional<Region> region;
  std::map<std::uint32_t, std::uint32_t> dwm;
  std::optional<Margins> margins;
  std::vector<Hwnd> children;  // top of the sibling order first
  int redraws = 0;
  std::intptr_t user_data = 0;
  bool desktop_layer = false;  // one of the shell's desktop windows: stays at the bottom
};

struct Desktop::LlHook {
  HHook id = 0;
  int kind = 0;
  std::uint32_t thread = 0;
  HookProc proc;
};

struct Desktop::EventHook {
  HWinEventHook id = 0;
  std::uint32_t min = 0, max = 0;
  std::uint32_t flags = 0;
  std::uint32_t thread = 0;
  WinEventProc proc;
};

struct Desktop::Process {
  std::string name;
  bool accessible = true;
  std::map<std::uintptr_t, std::vector<std::uint8_t>> blocks;
  std::uintptr_t next = 0x20000000;
};

// Size a minimized window takes at the parking position.
inline constexpr int kMinimizedX = -32000;
inline constexpr int kMinimizedY = -32000;
inline constexpr int kMinimizedWidth = 160;
inline constexpr int kMinimizedHeight = 28;
// Non-client metrics of the default procedure.
inline constexpr int kSizingBorder = 8;
inline constexpr int kCaptionHeight = 23;
inline constexpr int kMinTrackWidth = 136;
inline constexpr int kMinTrackHeight = 39;
inline constexpr std::uint32_t kMinTimerPeriodMs = 10;

}  // namespace norlet::platform
