/*
 * Shows recognised text in one webview window, found again by its label. The text becomes a script
 * literal, which is either evaluated in the window that already exists or passed as an init script
 * to a new one. The theme is applied only when a window is built. Failures to evaluate, build,
 * show or focus come back as messages.
 */
#include "screenshot_text_actions/ocr_result_window.h"

#include "core/app_credentials.h"
#include "core/neighbours.h"
#include "framework/json.h"
#include "window_kit/caption_colors.h"
#include "window_kit/child_app_state.h"
#include "window_kit/window_helpers.h"
#include "text/white_space.h"

namespace norlet::screenshot_text_actions {

std::string json_literal(const std::string& text) {
  // With the replace handler, invalid UTF-8 from recognition becomes U+FFFD; the default handler
  // would throw.
  const std::string dumped = Json(text).dump(-1, ' ', /*ensure_ascii=*/true, Json::error_handler_t::replace);
  std::string out;
  out.reserve(dumped.size());
  for (char c : dumped) {
    if (c == '<') out += "\\u003c";
    else out += c;
  }
  return out;
}

std::string ocr_result_theme(framework::App& app) {
  auto creds = app.try_state<AppCredentials>();
  // Missing credentials and a blank stored theme end the same way, as "dark".
  std::string theme = creds ? creds->theme() : std::string();
  return text::is_blank(theme) ? std::string("dark") : theme;
}

std::expected<void, std::string> open_ocr_result_window(framework::App& app, const std::string& text) {
  const std::string theme = ocr_result_theme(app);
  const std::string literal = json_literal(text);
  if (auto window = app.window(kOcrResultLabel)) {
    // The global is set even if the page has not defined its setter yet, so the newest text is
    // there to be read in both cases.
    const std::string refresh = "window.__SCREENSHOT_OCR_TEXT__=" + literal +
                                ";if(window.__setScreenshotOcrText)window.__setScreenshotOcrText(" + literal + ");";
    if (!window->eval(refresh)) return std::unexpected(std::string("refresh screenshot OCR result window failed"));
    (void)window->unminimize();
    if (!window->show()) return std::unexpected(std::string("show screenshot OCR result window failed"));
    if (!window->set_focus()) return std::unexpected(std::string("focus screenshot OCR result window failed"));
    return {};
  }
  auto o = window_kit::webview_window(kOcrResultLabel,
                                 "screenshot-ocr-result.html?theme=" + window_kit::encode_query_value(theme));
  const auto& flags = widget_flags();
  // One elevated widget of the two is enough for the new window to be told it is raised.
  const bool raised = flags.day_elevated.load() || flags.month_elevated.load();
  o.init_scripts = {window_kit::child_app_state_script(raised, window_kit::kGlobalStateAttribute),
                    "window.__SCREENSHOT_OCR_TEXT__=" + literal + ";"};
  o.title = kOcrResultTitle;
  o.width = kOcrResultWidth;
  o.height = kOcrResultHeight;
  o.min_width = kOcrResultMinWidth;
  o.min_height = kOcrResultMinHeight;
  o.resizable = true;
  o.decorations = false;
  o.transparent = true;
  o.background = window_kit::kTransparent;
  // Built hidden so that the caption theme is applied before the window first appears.
  o.visible = false;
  o.center = true;
  auto built = app.build_window(std::move(o));
  if (!built) return std::unexpected("create screenshot OCR result window: " + built.error());
  window_kit::apply_caption_theme(app, **built, kOcrResultLabel, theme);
  if (!(*built)->show()) return std::unexpected(std::string("show screenshot OCR result window failed"));
  window_kit::bring_window_to_front(app, **built);
  return {};
}

}  // namespace norlet::screenshot_text_actions
