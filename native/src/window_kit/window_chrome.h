#pragma once
// Native shape and edge of the program's frameless popups: rounded corners,
// no border, a rounded window region, and the borderless transparent chrome
// of the desk reminder cards.
#include <string>

#include "framework/app.h"

namespace norlet::window_kit {

inline constexpr double kRoundChromeRadius = 14;
inline constexpr int kRoundChromeExtension = 0;
inline constexpr double kPopupChromeRadius = 15;
inline constexpr int kPopupChromeExtension = 1;
inline constexpr std::uint64_t kPopupChromeReapplyMs = 200;

// Corner ellipse size for a radius at a scale: twice the radius, scaled,
// rounded half away from zero; below 2 it becomes 1.
int corner_ellipse(double radius, double scale);

void apply_round_chrome(framework::App& app, framework::Window& window, const std::string& label, bool dark,
                        bool round_window);
void round_window_region(framework::App& app, framework::Window& window, const std::string& label, double radius,
                         int extension);
// Applies the chrome now and once more a moment later, when the web view has
// settled; the repeat finds the window again by its label.
void enforce_popup_chrome(framework::App& app, framework::Window& window, const std::string& label);

}  // namespace norlet::window_kit
