#pragma once
// The one login window (label `login`, page login.html).
#include <string>
#include <string_view>

#include "core/neighbours.h"
#include "framework/app.h"

namespace norlet::session {

inline constexpr const char* kLoginLabel = "login";
inline constexpr int kLoginWidth = 400;
inline constexpr int kLoginHeight = 420;
inline constexpr int kLoginMaxHeight = 800;

// Dark (in any letter case) is see-through; every other theme, the empty one
// too, gets the opaque paper colour.
framework::Rgba login_background(std::string_view theme);
std::string login_url(std::string_view theme);
framework::WindowOptions login_window_options(std::string_view theme);

// Hands the work to the main thread; callable from any thread.
void show_login_window(framework::App& app);
// The main-thread part: reuse the open window or build it.
void show_login_window_on_main(framework::App& app);
void resize_login_window(framework::App& app, double height);

// The session's object for its neighbour slot: the login window.
std::shared_ptr<Account> make_account();

}  // namespace norlet::session
