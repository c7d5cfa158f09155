// Keeps a widget below an open and save dialog that overlaps it.
#include "platform/window_classes.h"
#include "text/utf8.h"
#include "widgets/window_styles.h"
#include "widgets/z_probes.h"

namespace norlet::widgets {

using namespace platform;

namespace {
const char* yes(bool b) { return b ? "true" : "false"; }

// Returns the first match in snapshot order, or 0. Hidden and minimized windows, and those
// carrying the widget mark, are passed over.
Hwnd overlapping_dialog(const Desktop& d, Hwnd widget, const Rect& wr) {
  for (const auto& s : d.top_level_snapshot()) {
    if (s.hwnd == widget || !(s.style & kWsVisible) || (s.style & kWsMinimize)) continue;
    if (s.props.count(kDeskWidgetProp) || s.class_name != kClassDialog) continue;
    if (rects_overlap(s.rect, wr)) return s.hwnd;
  }
  return 0;
}
}  // namespace

// True tells the caller that a dialog overlaps and the placement is settled; day_tick then ends. A
// missing widget or an unreadable rectangle gives false.
bool file_dialog_z_guard(WidgetRuntime& rt, Hwnd widget, std::string_view source) {
  if (!widget) return false;
  auto& d = rt.desktop;
  auto wr = d.window_rect(widget);
  if (!wr) return false;
  Hwnd dialog = overlapping_dialog(d, widget, *wr);
  // A handle other than the day's uses the month's slots, so each widget keeps its own dialog
  // history.
  bool is_day = widget == rt.day_hwnd.load();
  auto& slot = is_day ? rt.day_file_dialog : rt.month_file_dialog;
  auto& violation = is_day ? rt.day_file_dialog_violation : rt.month_file_dialog_violation;
  std::string src(source);
  if (!dialog) {
    violation.store(false);
    // The exchange yields the old dialog once, so its end is logged a single time.
    if (Hwnd previous = slot.exchange(0)) {
      rt.debug("[file-dialog-z] source=" + src + " widget=" + std::to_string(widget) + " dialog ended previous=0x" +
               hex(previous));
    }
    return false;
  }
  bool was_above = is_above(d, dialog, widget);
  bool repositioned = was_above && place_widget_below(d, widget, dialog);
  // Measured again after the move, so the log shows whether it took effect.
  bool still_above = is_above(d, dialog, widget);
  // The exchange stands first so that it runs on every call. After the other operand it would be
  // skipped when the order is right, and the flag would never be reset here.
  if (!violation.exchange(was_above) && was_above) {
    rt.debug("[file-dialog-z] VIOLATION source=" + src + " widget=" + std::to_string(widget) +
             " dialog=" + std::to_string(dialog) + " corrected=" + yes(repositioned) +
             " widget_still_above=" + yes(still_above));
  }
  // The full description is written when the dialog changes, not on each tick.
  if (slot.exchange(dialog) != dialog) {
    auto cls = d.class_name(dialog);
    auto title = text::utf16_prefix(d.window_text(dialog).value_or(""), kDialogTitleUnits);
    rt.debug("[file-dialog-z] source=" + src + " widget=" + std::to_string(widget) + " dialog=" +
             std::to_string(dialog) + " class=" + (cls ? text::utf16_prefix(*cls, kClassNameBuffer - 1) : "<unknown>") +
             " title=" + title + " pid=" + std::to_string(d.window_thread_process_id(dialog).second) +
             " widget_was_above=" + yes(was_above) + " repositioned=" + yes(repositioned) +
             " widget_still_above=" + yes(still_above));
  }
  return true;
}

}  // namespace norlet::widgets
