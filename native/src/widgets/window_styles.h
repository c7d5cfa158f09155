#pragma once
// The desk-level window operations: styles, compositor calls and z-order
// moves on native handles, safe on any thread because they only talk to the
// window manager. Also the external-target capture and the lookup of the
// desktop's icon view.
#include <optional>
#include <string>
#include <string_view>

#include "framework/app.h"
#include "framework/render_hidden.h"
#include "widgets/runtime_state.h"

namespace norlet::widgets {

inline constexpr const char* kDeskWidgetProp = framework::kDeskLevelProp;
inline constexpr const char* kWidgetPopupProp = "QuonWidgetPopup";
inline constexpr std::uint32_t kKeepPlace = platform::kSwpNoMove | platform::kSwpNoSize | platform::kSwpNoActivate;
inline constexpr std::uint32_t kFrameOnly = kKeepPlace | platform::kSwpNoZOrder | platform::kSwpFrameChanged;
// Caption, system menu, minimize and maximize boxes; the thick frame stays so
// the edges still resize.
inline constexpr std::uint32_t kWidgetChromeStrip =
    platform::kWsCaption | platform::kWsSysMenu | platform::kWsMinimizeBox | platform::kWsMaximizeBox;

// The class name as a 64-unit buffer reads it; none when the window is gone.
std::optional<std::string> read_class(const platform::Desktop& d, platform::Hwnd hwnd);
std::string hex(std::uint64_t value);  // lower case, no leading zeros

void set_widget_noactivate(WidgetRuntime& rt, platform::Hwnd hwnd, bool on);
void raise_widget_to_top(WidgetRuntime& rt, platform::Hwnd hwnd);
void sink_widget_to_bottom(WidgetRuntime& rt, platform::Hwnd hwnd);
void apply_desktop_widget_style(WidgetRuntime& rt, platform::Hwnd hwnd, std::string_view tag);
void enforce_borderless_widget_chrome(WidgetRuntime& rt, platform::Hwnd hwnd, std::string_view tag);
void force_transparent_compose(WidgetRuntime& rt, platform::Hwnd hwnd, std::string_view tag);
void force_square_corners(WidgetRuntime& rt, platform::Hwnd hwnd, std::string_view tag);
void apply_desktop_icon_style(WidgetRuntime& rt, platform::Hwnd hwnd, std::string_view tag);
void rescue_cloaked_widget(WidgetRuntime& rt, platform::Hwnd hwnd);

// The same through a framework window; nothing happens when it has no handle.
std::optional<platform::Hwnd> handle_of(framework::App& app, const framework::Window& window);
void apply_desktop_widget_style(framework::App& app, framework::Window& window, std::string_view tag);
void enforce_borderless_widget_chrome(framework::App& app, framework::Window& window, std::string_view tag);
void force_transparent_compose(framework::App& app, framework::Window& window, std::string_view tag);
void apply_desktop_icon_style(framework::App& app, framework::Window& window, std::string_view tag);
void set_widget_noactivate(framework::App& app, framework::Window& window, bool on);
void raise_widget_to_top(framework::App& app, framework::Window& window);
void sink_widget_to_bottom(framework::App& app, framework::Window& window);

struct ExternalTarget {
  bool valid = false;
  platform::Hwnd root = 0;
};
// The application window a summon or a yield refers to: the given window, or
// the foreground when 0.
ExternalTarget capture_external_target(const platform::Desktop& d, platform::Hwnd hwnd);

platform::Hwnd find_desktop_list_view(const platform::Desktop& d);

}  // namespace norlet::widgets
