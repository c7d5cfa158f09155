/*
 * Finds and reads the small JSON file that remembers where screenshots are saved. Loading resolves
 * the path, reads the whole file, extracts the folder text and checks that the directory still
 * exists; a failure at any step gives no folder.
 */
#include "native_screenshot/screenshot_settings.h"

#include <fstream>
#include <sstream>

#include "framework/json.h"
#include "platform/folders.h"
#include "text/utf8.h"

namespace norlet::native_screenshot {

std::expected<std::filesystem::path, std::string> screenshot_settings_path(framework::App& app) {
  const auto& id = app.config().identifier;
  if (id.empty()) return std::unexpected(std::string("resolve app data dir: no application identifier"));
  const auto dir = platform::local_app_data_dir(id);
  std::error_code ec;
  // The error_code form reports failure without throwing, and a folder that already exists is not
  // an error.
  std::filesystem::create_directories(dir, ec);
  if (ec) return std::unexpected("create app data dir: " + ec.message());
  return dir / "screenshot-save-settings.json";
}

std::optional<std::string> read_default_dir(const std::string& file_text) {
  if (!text::is_valid_utf8(file_text)) return std::nullopt;
  int seen = 0;
  // A repeated key makes the file unreadable rather than last-one-wins.
  auto count_keys = [&](int depth, Json::parse_event_t event, Json& parsed) {
    // Keys directly inside the outer object arrive at depth 1, so a default_dir nested in another
    // value is not counted.
    if (depth == 1 && event == Json::parse_event_t::key && parsed == "default_dir") ++seen;
    return true;
  };
  // With exceptions off, malformed text gives a discarded value, which the next line tests.
  Json doc = Json::parse(file_text, count_keys, false);
  if (doc.is_discarded() || !doc.is_object() || seen > 1) return std::nullopt;
  auto it = doc.find("default_dir");
  if (it == doc.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<std::string> load_default_screenshot_dir(framework::App& app) {
  auto path = screenshot_settings_path(app);
  if (!path) return std::nullopt;
  std::ifstream in(*path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  auto dir = read_default_dir(text.str());
  if (!dir) return std::nullopt;
  std::error_code ec;
  // A folder removed since it was stored counts as none, so a quick save falls back to the dialog.
  if (!std::filesystem::is_directory(std::filesystem::path(*dir), ec)) return std::nullopt;
  return dir;
}

}  // namespace norlet::native_screenshot
