/*
 * Plays mouse and keyboard events into the desktop model. Each event runs the low-level hooks
 * first, and a blocked one changes no state and posts nothing. One that passes updates the cursor
 * or key state before its target is chosen. Input is posted to the target's queue; only the
 * activation query is sent directly. The last_ fields carry one left press over to the next to
 * recognise double clicks.
 */
#include "platform/sim/input.h"

#include <cstdlib>

namespace norlet::platform::sim {

namespace {
Msg down_message(Button b) {
  return b == Button::Left ? kWmLButtonDown : (b == Button::Right ? kWmRButtonDown : kWmMButtonDown);
}
Msg up_message(Button b) { return b == Button::Left ? kWmLButtonUp : (b == Button::Right ? kWmRButtonUp : kWmMButtonUp); }
int button_vk(Button b) { return b == Button::Left ? kVkLButton : (b == Button::Right ? kVkRButton : kVkMButton); }
WParam button_mk(Button b) { return b == Button::Left ? kMkLButton : (b == Button::Right ? kMkRButton : kMkMButton); }
bool is_modifier(int vk) {
  return vk == kVkShift || vk == kVkControl || vk == kVkMenu || vk == kVkLWin || vk == kVkRWin;
}
}  // namespace

std::uint32_t Input::now() const { return static_cast<std::uint32_t>(d_.clock().now_ms()); }

std::uint32_t Input::modifiers() const {
  std::uint32_t m = 0;
  // 0x8000 is the bit for a key held down now.
  if (d_.async_key_state(kVkMenu) & 0x8000) m |= kModAlt;
  if (d_.async_key_state(kVkControl) & 0x8000) m |= kModControl;
  if (d_.async_key_state(kVkShift) & 0x8000) m |= kModShift;
  if ((d_.async_key_state(kVkLWin) | d_.async_key_state(kVkRWin)) & 0x8000) m |= kModWin;
  return m;
}

bool Input::mouse_move(Point p) {
  MouseLlInfo info{p, 0, kLlmhfInjected, now(), 0};
  if (d_.run_low_level_hooks(kWhMouseLl, kWmMouseMove, lparam_of(&info))) return false;
  d_.set_cursor_pos(p);
  if (Hwnd target = d_.window_from_point(p)) {
    auto c = d_.screen_to_client(target, p).value_or(Point{});
    d_.post_message(target, kWmMouseMove, 0, make_lparam(c.x, c.y));
  }
  return true;
}

bool Input::mouse_down(Point p, Button b) {
  MouseLlInfo info{p, 0, kLlmhfInjected, now(), 0};
  if (d_.run_low_level_hooks(kWhMouseLl, down_message(b), lparam_of(&info))) return false;
  d_.set_cursor_pos(p);
  d_.set_key_down(button_vk(b), true);
  Hwnd target = d_.window_from_point(p);
  if (!target) return true;
  Hwnd root = d_.ancestor(target, kGaRoot);
  bool eat = false;
  // A press in the foreground window skips the query. Otherwise the window under the cursor
  // decides by its reply, but its root is what gets activated.
  if (root != d_.foreground()) {
    LResult ma = d_.send_message(target, kWmMouseActivate, static_cast<WParam>(root),
                                 make_lparam(static_cast<int>(kHtClient), static_cast<int>(down_message(b))));
    eat = ma == kMaActivateAndEat || ma == kMaNoActivateAndEat;
    bool activates = ma == kMaActivate || ma == kMaActivateAndEat;
    // A no-activate window is never activated by a click.
    if (activates && !(d_.ex_style(root) & kWsExNoActivate)) d_.set_foreground(root);
  }
  // An eaten press leaves the button down and the double-click fields unchanged.
  if (eat) return true;
  Msg msg = down_message(b);
  if (b == Button::Left) {
    auto cls = d_.class_name(target).value_or("");
    bool near = std::abs(p.x - last_down_point_.x) <= d_.system_metric(kSmCxDoubleClk) / 2 &&
                std::abs(p.y - last_down_point_.y) <= d_.system_metric(kSmCyDoubleClk) / 2;
    // The distance limit is half the metric each way: a metric of 4 allows 2 pixels. A double
    // click cannot start another, so of four quick presses the second and fourth are double. The
    // unsigned subtraction stays right when the time wraps.
    bool dbl = (d_.class_style(cls) & kCsDblClks) && !last_was_double_ && target == last_down_window_ && near &&
               info.time - last_down_time_ <= d_.double_click_time();
    if (dbl) msg = kWmLButtonDblClk;
    last_was_double_ = dbl;
    last_down_window_ = target;
    last_down_time_ = info.time;
    last_down_point_ = p;
  }
  auto c = d_.screen_to_client(target, p).value_or(Point{});
  d_.post_message(target, msg, button_mk(b), make_lparam(c.x, c.y));
  return true;
}

bool Input::mouse_up(Point p, Button b) {
  MouseLlInfo info{p, 0, kLlmhfInjected, now(), 0};
  if (d_.run_low_level_hooks(kWhMouseLl, up_message(b), lparam_of(&info))) return false;
  d_.set_cursor_pos(p);
  d_.set_key_down(button_vk(b), false);
  if (Hwnd target = d_.window_from_point(p)) {
    auto c = d_.screen_to_client(target, p).value_or(Point{});
    d_.post_message(target, up_message(b), 0, make_lparam(c.x, c.y));
  }
  return true;
}

bool Input::click(Point p, Button b) {
  bool down = mouse_down(p, b);
  // The release runs even after a blocked press, so the hooks see both events.
  bool up = mouse_up(p, b);
  return down && up;
}

bool Input::key_down(int vk) {
  // The key state is not updated yet, so Alt itself has to be recognised by its code.
  bool alt = (d_.async_key_state(kVkMenu) & 0x8000) || vk == kVkMenu;
  Msg msg = alt ? kWmSysKeyDown : kWmKeyDown;
  KbdLlInfo info{static_cast<std::uint32_t>(vk), 0, kLlkhfInjected, now(), 0};
  if (d_.run_low_level_hooks(kWhKeyboardLl, msg, lparam_of(&info))) return false;
  // Read before set_key_down, or every press would look like a repeat.
  bool repeat = d_.async_key_state(vk) & 0x8000;
  d_.set_key_down(vk, true);
  if (is_modifier(vk)) return true;
  std::uint32_t mods = modifiers();
  if (auto hk = d_.hot_key_for(mods, vk)) {
    // A repeat of a held hot key is swallowed without a second message.
    if (!repeat) d_.post_message(hk->first, kWmHotKey, static_cast<WParam>(hk->second), make_lparam(static_cast<int>(mods), vk));
    return true;
  }
  // Asked only after the hot keys; a key the shell declines goes on to the window.
  if ((mods & kModWin) && !repeat && d_.shell_key(mods, vk)) return true;
  Hwnd target = d_.focus() ? d_.focus() : d_.active_window();
  // The low bits hold a repeat count of 1; bit 30 says the key was already down.
  if (target) d_.post_message(target, msg, static_cast<WParam>(vk), repeat ? (1 | (1 << 30)) : 1);
  return true;
}

bool Input::key_up(int vk) {
  bool alt = d_.async_key_state(kVkMenu) & 0x8000;
  // Releasing a key while Alt is held gives the system message, releasing Alt itself the plain
  // one.
  Msg msg = alt && vk != kVkMenu ? kWmSysKeyUp : kWmKeyUp;
  KbdLlInfo info{static_cast<std::uint32_t>(vk), 0, kLlkhfInjected | kLlkhfUp, now(), 0};
  if (d_.run_low_level_hooks(kWhKeyboardLl, msg, lparam_of(&info))) return false;
  d_.set_key_down(vk, false);
  if (is_modifier(vk)) return true;
  Hwnd target = d_.focus() ? d_.focus() : d_.active_window();
  // Count 1 with bits 30 and 31 set: the key was down and is being released.
  if (target) d_.post_message(target, msg, static_cast<WParam>(vk), static_cast<LParam>(0xC0000001));
  return true;
}

bool Input::press(int vk) {
  bool down = key_down(vk);
  bool up = key_up(vk);
  return down && up;
}

bool Input::chord(std::initializer_list<int> mods, int vk) {
  for (int m : mods) key_down(m);
  bool ok = press(vk);
  for (auto it = std::rbegin(mods); it != std::rend(mods); ++it) key_up(*it);
  // Reports the main key alone; a blocked modifier does not change the answer.
  return ok;
}

}  // namespace norlet::platform::sim
