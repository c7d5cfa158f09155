#pragma once
// Note cards on the desktop: a small window that looks like a desktop icon,
// placed in the next free cell of the desktop's own icon grid.
#include <string>
#include <vector>

#include "framework/app.h"
#include "platform/desktop.h"

namespace norlet::notes {

inline constexpr const char* kCardPrefix = "note-card-";
inline constexpr int kDefaultIconPx = 48;
inline constexpr const char* kUntitledNote = "无标题笔记";

struct CardSize {
  double width = 0, height = 0;
};

struct GridMetrics {
  int icon_count = 0;         // icons on the desktop now
  int cell_width = 75, cell_height = 102;
  platform::Rect work_area{0, 0, 1920, 1040};
};

// The request when 20..160, else 48.
int icon_size(std::int32_t requested);
// At least 86 wide, the icon plus the title below it high.
CardSize card_window_size(int icon_px);
// What the desktop's list view and work area say now, with their defaults.
GridMetrics grid_metrics(framework::App& app);
// The cell after the desktop icons and the `cards_placed` cards already open,
// column by column; the card centred in it (`scale` of the primary monitor).
platform::Point grid_slot(const GridMetrics& g, int cards_placed, double card_width, double scale);

std::vector<std::shared_ptr<framework::Window>> open_cards(framework::App& app);
std::string card_id(const framework::Window& card);

}  // namespace norlet::notes
