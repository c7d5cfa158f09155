#pragma once
// Whether windows are really off the X screen: the model hides a window at
// once, the display some turns of the main loop later, and a compositor one
// frame after that.
#include <chrono>
#include <cstdint>
#include <vector>

typedef struct _GtkWidget GtkWidget;

namespace norlet::framework::gtk_off_screen {

// The X id of a GTK window, 0 while it has none.
std::uint64_t xid_of(GtkWidget* window);
// Makes the server take in everything GTK has asked of it so far. Main thread.
void sync_display();
// Asks the server until none of the windows is viewable on the screen, then,
// under a compositor, gives it a frame to draw the screen without them.
// false when the deadline came first.
bool wait_unmapped(const std::vector<std::uint64_t>& xids, std::chrono::steady_clock::time_point deadline);

}  // namespace norlet::framework::gtk_off_screen
