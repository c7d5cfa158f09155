// The note editor window: the theme it opens with, the context it hands the
// page, and what a second call does to the open window.
#include "notes/note_editor.h"

#include "core/app_credentials.h"
#include "popup_fixture.h"

namespace norlet {
namespace {
using notes::EditorRequest;

TEST(NoteEditorTheme, ResolvesFromTheArgumentThenTheHeldTheme) {
  struct Case {
    std::optional<std::string> requested;
    std::string held, want;
  } cases[] = {
      {"  mint ", "dark", "mint"},       {"warm-2_b", "", "warm-2_b"},  {"two words", "paper", "paper"},
      {"a/b", "paper", "paper"},         {std::nullopt, " x ", " x "},  {"", "   ", "dark"},
      {"茶", "", "dark"},                {"\t", "light", "light"},
  };
  // A request counts, after trimming, if it holds just ASCII letters, digits, hyphens or
  // underscores, as in the rows above. Otherwise the held theme is used as it stands, spaces
  // included, unless it is blank, which gives dark.
  for (const auto& c : cases) {
    EXPECT_EQ(notes::resolve_editor_theme(c.requested, c.held), c.want) << c.requested.value_or("<none>");
  }
}

TEST(NoteEditorContext, AbsentNullEmptyAndBlankArguments) {
  struct Case {
    EditorRequest r;
    Json context, shot;
  } cases[] = {
      {{}, {{"noteId", ""}, {"isNew", true}, {"taskAssignmentId", nullptr}, {"taskNoteRole", nullptr}}, nullptr},
      {{.note_id = "", .task_assignment_id = ""},
       {{"noteId", ""}, {"isNew", true}, {"taskAssignmentId", ""}, {"taskNoteRole", nullptr}},
       nullptr},
      {{.note_id = " ", .screenshot_data_url = " \n", .task_note_role = "dispatch"},
       {{"noteId", " "}, {"isNew", false}, {"taskAssignmentId", nullptr}, {"taskNoteRole", "dispatch"}},
       nullptr},
      {{.note_id = "n1", .screenshot_data_url = "data:image/png;base64,AA"},
       {{"noteId", "n1"}, {"isNew", false}, {"taskAssignmentId", nullptr}, {"taskNoteRole", nullptr}},
       {{"noteId", "n1"}, {"dataUrl", "data:image/png;base64,AA"}}},
      {{.screenshot_data_url = "x"},
       {{"noteId", ""}, {"isNew", true}, {"taskAssignmentId", nullptr}, {"taskNoteRole", nullptr}},
       {{"noteId", ""}, {"dataUrl", "x"}}},
  };
  for (const auto& c : cases) {
    // Comparing the dumped text fixes the key order as well as the values. An empty or absent id
    // means a new note, but a single space counts as an existing one. An empty assignment id stays
    // an empty string, while an absent one becomes null.
    EXPECT_EQ(notes::editor_context(c.r).dump(), c.context.dump());
    // A blank data URL counts as no screenshot, so the page gets null and not an empty image.
    EXPECT_EQ(notes::pending_screenshot(c.r).dump(), c.shot.dump());
  }
}

TEST(NoteEditorContext, ScriptsAreTheFixedTextsAroundTheJson) {
  Json ctx = {{"noteId", "a"}};
  EXPECT_EQ(notes::editor_context_script(ctx, nullptr),
            R"(window.__NOTE_EDITOR_CTX__={"noteId":"a"};window.__NOTE_EDITOR_PENDING_SCREENSHOT__=null;)");
  // The theme is applied inside its own try, so an error there cannot keep the page from getting
  // the note. A screenshot goes straight to the page's handler if there is one; otherwise it is
  // stored as pending and the note is loaded, by a full reload if the page has no loader.
  EXPECT_EQ(notes::note_editor_retarget_script("mint", nullptr, ctx),
            R"((function(){var th="mint";var shot=null;try{if(th&&window.Theme&&window.Theme.apply)window.Theme.apply(th);}catch(e){}window.__NOTE_EDITOR_CTX__={"noteId":"a"};if(shot&&window.__openScreenshotNote)window.__openScreenshotNote(shot);else{window.__NOTE_EDITOR_PENDING_SCREENSHOT__=shot;if(window.__loadNote)window.__loadNote();else window.location.reload();}})();)");
  // Page-supplied text cannot close the script it sits in.
  auto script = notes::editor_context_script(Json{{"noteId", "</script><b>"}}, nullptr);
  // An HTML parser ends a script element at this text even inside a string literal, so the JSON
  // must not contain it verbatim.
  EXPECT_EQ(script.find("</script>"), std::string::npos);
}

struct NoteEditorWindow : test::PopupFixture {
  std::vector<std::pair<std::string, Json>> changes;
  NoteEditorWindow() {
    app.listen("note-list-changed", [this](const std::string& e, const Json& p) { changes.emplace_back(e, p); });
  }
};

TEST_F(NoteEditorWindow, BuiltOnceCentredOnThePrimaryMonitorThenRetargeted) {
  // The secondary monitor is listed first and lies at negative coordinates, so taking the first
  // entry instead of the primary one would show in the position below.
  app.desktop().set_monitors({{{-1280, 0, 0, 1024}, {-1280, 0, 0, 984}, 1, false},
                              {{0, 0, 2560, 1440}, {0, 0, 2560, 1400}, 1, true}});
  app.state<AppCredentials>()->set_theme("");
  // The theme contains a space and is refused, and the held one is empty, so both the page address
  // and the stored theme end up as dark.
  EXPECT_EQ(call("open_note_editor", {{"noteId", "n1"}, {"theme", " bad theme "}}).second, nullptr);
  auto editor = window("note-editor");
  ASSERT_TRUE(editor);
  EXPECT_EQ(app.state<AppCredentials>()->theme(), "dark");
  EXPECT_EQ(editor->url(), "note-editor.html?theme=dark");
  const auto& o = editor->options();
  EXPECT_EQ(std::tuple(o.width, o.height, *o.min_width, *o.min_height), std::tuple(880, 720, 600, 480));
  EXPECT_FALSE(o.decorations);
  EXPECT_TRUE(o.transparent && o.resizable && !o.always_on_top && !o.skip_taskbar);
  // Centred in the whole monitor, not in its work area: (2560 - 880) / 2 = 840 and (1440 - 720) /
  // 2 = 360, where the work area's height of 1400 would give 340.
  EXPECT_EQ(rect("note-editor"), (platform::Rect{840, 360, 1720, 1080}));
  auto scripts = editor->init_scripts();
  ASSERT_EQ(scripts.size(), 2u);
  EXPECT_NE(scripts[0].find("data-pc-child-global-app-state"), std::string::npos);
  // The context sits in the second init script, the slot that is rewritten when the window is
  // retargeted.
  EXPECT_EQ(test::json_after(scripts[1], "window.__NOTE_EDITOR_CTX__=")["noteId"], "n1");
  EXPECT_TRUE(editor->is_visible() && editor->is_focused());

  // The second call does not rebuild: the page is handed the note, and the
  // slot a reload reads already holds it.
  editor->minimize();
  EXPECT_EQ(call("open_note_editor", {{"noteId", "n2"}, {"theme", "mint"}}).second, nullptr);
  EXPECT_EQ(window("note-editor"), editor);
  EXPECT_EQ(app.state<AppCredentials>()->theme(), "mint");
  EXPECT_EQ(test::json_after(editor->init_scripts()[1], "window.__NOTE_EDITOR_CTX__=")["noteId"], "n2");
  std::vector<std::string> evals;
  // The page also receives other scripts, so the retarget script is picked out by its opening
  // text. Finding exactly one shows that the first call sent none and relied on the init script.
  for (auto& e : v.backend().page("note-editor")->evals()) {
    if (e.starts_with("(function(){var th=")) evals.push_back(e);
  }
  ASSERT_EQ(evals.size(), 1u);
  EXPECT_EQ(evals.back(),
            notes::note_editor_retarget_script(
                "mint", nullptr,
                {{"noteId", "n2"}, {"isNew", false}, {"taskAssignmentId", nullptr}, {"taskNoteRole", nullptr}}));
  // The window was minimised before the second call, so that call must restore it as well as focus
  // it, and leave its bounds alone.
  EXPECT_FALSE(editor->is_minimized());
  EXPECT_TRUE(editor->is_visible() && editor->is_focused());
  EXPECT_EQ(rect("note-editor"), (platform::Rect{840, 360, 1720, 1080}));
}

TEST_F(NoteEditorWindow, TitleBarCommandsAndTheListEvent) {
  EXPECT_EQ(call("note_editor_is_open").second, false);
  // Closing without a window is answered with null, while toggling the maximised state reports an
  // error.
  EXPECT_EQ(call("close_note_editor").second, nullptr);
  auto missing = call("toggle_note_editor_maximized");
  EXPECT_EQ(missing, (std::pair<bool, Json>{false, "note editor window not found"}));
  call("open_note_editor", Json::object());
  EXPECT_EQ(call("note_editor_is_open").second, true);
  // The toggle returns the state after the change: true first, then false.
  EXPECT_EQ(call("toggle_note_editor_maximized").second, true);
  EXPECT_EQ(call("note_editor_is_maximized").second, true);
  EXPECT_EQ(call("toggle_note_editor_maximized").second, false);
  EXPECT_EQ(call("close_note_editor").second, nullptr);
  v.flush_main();
  EXPECT_EQ(call("note_editor_is_maximized"), (std::pair<bool, Json>{false, "note editor window not found"}));

  // Missing fields become empty strings, and the action is passed on without being checked against
  // a list.
  call("notify_note_list_changed", Json::object());
  call("notify_note_list_changed", {{"noteId", "n"}, {"action", "anything"}});
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].second.dump(), R"({"noteId":"","action":""})");
  EXPECT_EQ(changes[1].second.dump(), R"({"noteId":"n","action":"anything"})");
}

}  // namespace
}  // namespace norlet
