// The process-wide overlay labels and the command that replaces them.
#include "native_screenshot/screenshot_labels.h"

#include <mutex>
#include <utility>

#include "core/try.h"
#include "framework/args.h"
#include "native_screenshot/screenshot_service.h"

namespace norlet::native_screenshot {
namespace {

// Goes into the type and length errors as the name of the expected record.
constexpr const char* kRecordName = "struct NativeScreenshotLabels";
// Counts 21 texts and 2 colours. The array form is checked against this number, so it has to grow
// with the tables below.
constexpr std::size_t kFieldCount = 23;

using TextField = std::string NativeScreenshotLabels::*;
// Row order is part of the array form: a row's position here is the element it reads, so "undo",
// the fifth row, takes element 4. Moving a row changes nothing for objects but remaps arrays.
constexpr std::pair<const char*, TextField> kTexts[] = {
    {"rect", &NativeScreenshotLabels::rect},
    {"arrow", &NativeScreenshotLabels::arrow},
    {"text", &NativeScreenshotLabels::text},
    {"mosaic", &NativeScreenshotLabels::mosaic},
    {"undo", &NativeScreenshotLabels::undo},
    {"save", &NativeScreenshotLabels::save},
    {"saveAs", &NativeScreenshotLabels::saveAs},
    {"saveAsTitle", &NativeScreenshotLabels::saveAsTitle},
    {"recognizeText", &NativeScreenshotLabels::recognizeText},
    {"recognizing", &NativeScreenshotLabels::recognizing},
    {"createTodo", &NativeScreenshotLabels::createTodo},
    {"addNote", &NativeScreenshotLabels::addNote},
    {"ocrEmpty", &NativeScreenshotLabels::ocrEmpty},
    {"ocrResultOpened", &NativeScreenshotLabels::ocrResultOpened},
    {"todoCreated", &NativeScreenshotLabels::todoCreated},
    {"noteCreated", &NativeScreenshotLabels::noteCreated},
    {"actionFailed", &NativeScreenshotLabels::actionFailed},
    {"cancel", &NativeScreenshotLabels::cancel},
    {"confirm", &NativeScreenshotLabels::confirm},
    {"modeActive", &NativeScreenshotLabels::modeActive},
    {"hint", &NativeScreenshotLabels::hint},
};
// Read after all the texts, so in the array form the colours are elements 21 and 22.
constexpr std::pair<const char*, Rgb NativeScreenshotLabels::*> kColours[] = {
    {"accentRgb", &NativeScreenshotLabels::accentRgb},
    {"dangerRgb", &NativeScreenshotLabels::dangerRgb},
};
// Catches a row added or removed without changing the count. It can't see a struct member that has
// no row; such a member would simply keep its default.
static_assert(std::size(kTexts) + std::size(kColours) == kFieldCount);

// Accepts exactly three integers from 0 to 255; the first bad one ends the read with its message.
std::expected<Rgb, std::string> read_rgb(const Json& v) {
  if (!v.is_array()) {
    return std::unexpected("invalid type: " + framework::describe_json_value(v) + ", expected an array of length 3");
  }
  if (v.size() != 3) return std::unexpected("invalid length " + std::to_string(v.size()) + ", expected an array of length 3");
  Rgb out{};
  for (std::size_t i = 0; i < 3; ++i) {
    auto c = framework::detail::convert<std::int64_t>(v[i]);
    NORLET_TRY(c);
    // Checked while the number is still 64 bits wide, because the cast below would turn 256 into 0
    // without notice.
    if (*c < 0 || *c > 255) return std::unexpected("invalid value: integer `" + v[i].dump() + "`, expected u8");
    out[i] = static_cast<std::uint8_t>(*c);
  }
  return out;
}

// A static inside a function is built on first use, so neither the lock nor the record depends on
// the order in which source files are initialised.
std::mutex& labels_mutex() {
  static std::mutex m;
  return m;
}
NativeScreenshotLabels& labels() {
  static NativeScreenshotLabels record;
  return record;
}

}  // namespace

// Returns either a complete record or the first error met in table order. It touches no shared
// state, so a failed read has nothing to undo.
std::expected<NativeScreenshotLabels, std::string> read_screenshot_labels(const Json& value) {
  const bool as_array = value.is_array();
  if (!value.is_object() && !as_array) {
    return std::unexpected("invalid type: " + framework::describe_json_value(value) + ", expected " + kRecordName);
  }
  // This check is what keeps the unchecked indexing in the field lambda within the array.
  if (as_array && value.size() != kFieldCount) {
    return std::unexpected("invalid length " + std::to_string(value.size()) + ", expected " + kRecordName +
                           " with " + std::to_string(kFieldCount) + " elements");
  }
  std::size_t index = 0;
  // The field's value, by name from an object or by position from an array.
  auto field = [&](const char* name) -> std::expected<const Json*, std::string> {
    // Advances on every call, whichever form is read, so each row must ask for its field exactly
    // once and in table order.
    std::size_t at = index++;
    if (as_array) return &value[at];
    auto it = value.find(name);
    if (it == value.end()) return std::unexpected(std::string("missing field `") + name + "`");
    return &*it;
  };
  NativeScreenshotLabels out;
  for (auto [name, member] : kTexts) {
    auto v = field(name);
    NORLET_TRY(v);
    auto text = framework::detail::convert<std::string>(**v);
    NORLET_TRY(text);
    out.*member = std::move(*text);
  }
  for (auto [name, member] : kColours) {
    auto v = field(name);
    NORLET_TRY(v);
    auto rgb = read_rgb(**v);
    NORLET_TRY(rgb);
    out.*member = *rgb;
  }
  return out;
}

// The returned copy is made before the lock is released, so a concurrent replacement can't leave
// it half old and half new.
NativeScreenshotLabels current_screenshot_labels() {
  std::lock_guard lock(labels_mutex());
  return labels();
}

void reset_screenshot_labels_for_test() {
  std::lock_guard lock(labels_mutex());
  labels() = NativeScreenshotLabels{};
}

namespace {
// Parses before taking the lock: a malformed record leaves the previous labels in place, and
// readers wait only for the final move.
CommandResult set_native_screenshot_labels(framework::App&, const framework::Call& call) {
  auto raw = framework::arg<Json>(call, "labels");
  if (!raw) return fail(raw.error());
  auto read = read_screenshot_labels(*raw);
  if (!read) return fail(framework::arg_error(call, "labels", read.error()));
  std::lock_guard lock(labels_mutex());
  labels() = std::move(*read);
  return ok();
}
}  // namespace

std::vector<CommandEntry> native_screenshot_commands() {
  std::vector<CommandEntry> out = {
      {"set_native_screenshot_labels", CommandMode::InPlace, sync_body(set_native_screenshot_labels)}};
  // The capture commands are joined to this list here, so a caller that registers this list needs
  // no second call for them.
  for (auto& c : capture_commands()) out.push_back(std::move(c));
  return out;
}

}  // namespace norlet::native_screenshot
