#pragma once
// Who may take the keyboard on this display. A window manager lets any
// program present itself with the current time, so the foreground lock that
// stops a background program from taking the keyboard is kept here: while
// another program's window has the input focus, one of ours takes it only
// right after the user gave us input (a global shortcut, a click, a key).
#include <cstdint>

#include <gtk/gtk.h>

namespace norlet::framework::gtk_activation {

// The X time of user input that reached the program outside its own
// windows' events (a grabbed global shortcut). Main thread.
void note_user_input(std::uint32_t x_time);

// The time to present `window` with; nothing when it must not take the
// keyboard now. Main thread.
struct Verdict {
  bool allowed = false;
  std::uint32_t time = GDK_CURRENT_TIME;
};
Verdict may_activate(GtkWidget* window);

}  // namespace norlet::framework::gtk_activation
