// Theme resolution, query values, desk-card labels, caption colours and the
// recolouring of note_current_theme, on the desktop model.
#include <gtest/gtest.h>

#include "platform/win_constants.h"
#include "core/app_credentials.h"
#include "window_kit/caption_colors.h"
#include "window_kit/window_helpers.h"
#include "virtual_app.h"

namespace norlet {
namespace {
using framework::Rgba;
using namespace window_kit;

TEST(QueryValues, EncodeUnreservedAsIsAndEverythingElseAsUtf8Bytes) {
  // A space becomes %20 and a plus %2B, because a query reader may take a bare plus for a space.
  // Escaping & and = keeps a value from starting another parameter. Other characters go byte by
  // byte: é is C3 A9, the emoji four bytes.
  const std::pair<std::string, std::string> cases[] = {
      {"a b/é", "a%20b%2F%C3%A9"}, {"+", "%2B"},          {"-_.~", "-_.~"},
      {"😀", "%F0%9F%98%80"},      {"", ""},              {"dark&section=x", "dark%26section%3Dx"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(encode_query_value(in), out) << in;
  // Parameters with an empty value are left out, and with none left the question mark goes too.
  EXPECT_EQ(page_url("settings.html", {{"section", ""}, {"theme", ""}}), "settings.html");
  EXPECT_EQ(page_url("settings.html", {{"section", "a b"}, {"theme", "ink"}}), "settings.html?section=a%20b&theme=ink");
}

TEST(Labels, DeskCardsByExactNameOrPrefix) {
  // "pin-card" matches as a whole name, the others by a prefix that includes the dash. So
  // "note-card-" passes with nothing after it, while "reminder-card" and "pin-card-1" below do
  // not. Case counts.
  for (auto l : {"pin-card", "note-card-", "note-card-1", "anniv-card-x", "reminder-card-7"}) EXPECT_TRUE(is_desk_card_label(l)) << l;
  for (auto l : {"pin-card-1", "reminder-card", "Note-card-1", "settings"}) EXPECT_FALSE(is_desk_card_label(l)) << l;
}

TEST(WideText, SurrogatePairsAndTerminator) {
  // The terminator is part of the returned string, so its length is one more than the text: empty
  // input gives one unit, and "aé😀" gives five, the emoji taking two.
  EXPECT_EQ(to_wide(""), std::u16string(1, u'\0'));
  EXPECT_EQ(to_wide("aé😀"), (std::u16string{u'a', u'\u00e9', 0xD83D, 0xDE00, u'\0'}));
}

struct ThemeWindows : testing::Test {
  test::VirtualApp v;
  framework::App& app = v.app();
  std::shared_ptr<framework::Window> open(const std::string& label) { return v.open(label); }
  // An attribute that was never set reads as a value none of the tests expects, so it cannot pass
  // for a colour.
  std::uint32_t attr(const framework::Window& w, std::uint32_t a) {
    return app.desktop().dwm_get_attribute(w.hwnd(), a).value_or(0xDEADBEEF);
  }
};

TEST_F(ThemeWindows, ResolveThemeFallsBackToTheStoredOne) {
  app.state<AppCredentials>()->set_theme("light");
  EXPECT_EQ(resolve_theme(app, ""), "light");
  // Names are not checked against a list; just the empty string falls back to the stored theme. A
  // single space is not empty and comes back as it is.
  EXPECT_EQ(resolve_theme(app, "sepia"), "sepia");
  EXPECT_EQ(resolve_theme(app, " "), " ");
}

TEST_F(ThemeWindows, CaptionTableSetsBothColoursAndLogsTheResults) {
  auto w = open("note-editor");
  // Colours are in the window manager's order, blue, green, red from the high byte down: 0x1B0F0A
  // is the RGB colour 0A0F1B. Keep that in mind when copying values from a style sheet.
  const std::tuple<std::string, std::uint32_t, std::uint32_t, std::string> rows[] = {
      {"high-contrast", 0x000000, 0xFFFFFF, "[note-editor] apply_high_contrast_caption hr_caption=0x0 hr_text=0x0"},
      {"dark", 0x1B0F0A, 0xF9F5F1, "[note-editor] apply_deep_night_caption hr_caption=0x0 hr_text=0x0"},
      {"ocean", 0xFFFCF8, 0x463216, "[note-editor] apply_air_blue_caption hr_caption=0x0 hr_text=0x0"},
  };
  for (const auto& [theme, caption, text, line] : rows) {
    testing::internal::CaptureStderr();
    apply_caption_theme(app, *w, "note-editor", theme);
    auto err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(line), std::string::npos) << err;
    EXPECT_EQ(attr(*w, platform::kDwmwaCaptionColor), caption) << theme;
    EXPECT_EQ(attr(*w, platform::kDwmwaTextColor), text) << theme;
  }
  EXPECT_EQ(caption_colors("mountain")->caption, 0x5A4A2Du);
  // The name in the log can differ from the theme id, so the two must not be swapped.
  EXPECT_EQ(caption_colors("harbor")->log_name, "night_harbor");

  // Ids outside the table (case matters) do nothing and say nothing.
  testing::internal::CaptureStderr();
  apply_caption_theme(app, *w, "note-editor", "Dark");
  EXPECT_EQ(testing::internal::GetCapturedStderr().find("apply_"), std::string::npos);
  // Still the caption of "ocean", the last row of the loop above.
  EXPECT_EQ(attr(*w, platform::kDwmwaCaptionColor), 0xFFFCF8u);

  // A failing window manager is reported in the line, nothing more.
  app.desktop().set_dwm_result(platform::kDwmwaTextColor, 0x80070057);
  testing::internal::CaptureStderr();
  apply_caption_theme(app, *w, "note-editor", "ink");
  EXPECT_NE(testing::internal::GetCapturedStderr().find("apply_ink_caption hr_caption=0x0 hr_text=0x80070057"),
            std::string::npos);
}

TEST_F(ThemeWindows, NoteCurrentThemeRecoloursByLabel) {
  auto settings = open("settings"), about = open("about"), day = open("desktop-day"), editor = open("note-editor");
  auto edit = open("edit-todo-3");
  auto page = v.backend().page("about");
  // Sent from the about page, yet it recolours the other open windows as well.
  auto answer = page->invoke("note_current_theme", {{"theme", "light"}});
  // The checks below need the finished command, so its answer is awaited first.
  ASSERT_EQ(test::await(answer)->json, "null");
  EXPECT_EQ(app.state<AppCredentials>()->theme(), "light");
  // The settings window stays transparent in the light theme too, both the window and its web
  // view.
  EXPECT_EQ(window_background(app, *settings), kTransparent);
  EXPECT_EQ(webview_background(app, *settings), kTransparent);
  EXPECT_EQ(window_background(app, *about), kLightWindowBackground);
  EXPECT_EQ(window_background(app, *edit), kLightWindowBackground);
  // A light theme sets no background at all on the day widget, unlike the dark one below.
  EXPECT_EQ(window_background(app, *day), std::nullopt);
  EXPECT_EQ(attr(*editor, platform::kDwmwaCaptionColor), 0xEAF1F5u);

  // DARK in capitals: transparent everywhere, but no caption row matches it.
  answer = page->invoke("note_current_theme", {{"theme", "DARK"}});
  ASSERT_TRUE(test::await(answer)->ok);
  EXPECT_EQ(app.state<AppCredentials>()->theme(), "DARK");
  for (auto& w : {settings, about, day, editor, edit}) EXPECT_EQ(window_background(app, *w), kTransparent) << w->label();
  // The background test ignores case while the caption table does not, so the editor keeps the
  // caption colour of the light theme.
  EXPECT_EQ(attr(*editor, platform::kDwmwaCaptionColor), 0xEAF1F5u);

  // The empty theme changes nothing.
  answer = page->invoke("note_current_theme", {{"theme", ""}});
  ASSERT_TRUE(test::await(answer)->ok);
  EXPECT_EQ(app.state<AppCredentials>()->theme(), "DARK");
}

TEST_F(ThemeWindows, BringToFrontRestoresAMinimizedWindowAndLeavesItNotTopmost) {
  auto w = open("about");
  // Opened afterwards so that the about window is not already in front.
  open("team");
  w->minimize();
  bring_window_to_front(app, *w);
  auto& d = app.desktop();
  EXPECT_FALSE(d.is_iconic(w->hwnd()));
  EXPECT_TRUE(d.is_visible(w->hwnd()));
  EXPECT_EQ(d.foreground(), w->hwnd());
  // Leading the stacking order must not come from a lasting topmost style, or the window would
  // stay above other programs after losing focus.
  EXPECT_EQ(d.ex_style(w->hwnd()) & platform::kWsExTopmost, 0u);
  EXPECT_EQ(d.z_order().front(), w->hwnd());
}

}  // namespace
}  // namespace norlet
