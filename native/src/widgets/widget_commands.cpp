#include "widgets/widget_commands.h"

#include "widgets/display_modes.h"

namespace norlet::widgets {

std::vector<CommandEntry> widget_commands() {
  return {
      {"get_widget_promote_state", CommandMode::InPlace, sync_body(get_widget_promote_state)},
      {"get_desktop_widget_display_mode", CommandMode::InPlace, sync_body(get_desktop_widget_display_mode)},
      {"set_desktop_widget_display_mode", CommandMode::InPlace, sync_body(set_desktop_widget_display_mode)},
  };
}

}  // namespace norlet::widgets
