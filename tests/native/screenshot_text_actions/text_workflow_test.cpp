// The text workflow on the real application, headless, on a virtual clock,
// with a stand-in recogniser.
#include <gtest/gtest.h>

#include <sstream>

#include "framework/headless/headless_backend.h"
#include "platform/services.h"
#include "screenshot_text_actions/ocr_result_window.h"
#include "screenshot_text_actions/text_commands.h"
#include "screenshot_text_actions/text_workflow.h"
#include "virtual_app.h"
#include "platform/sim/clipboard.h"
#include "platform/sim/notifications.h"

namespace norlet::screenshot_text_actions {
namespace {

// Fixture that starts the application with a simulated notifier and records how the overlay is
// told to finish. A test calls run with an action and the recogniser's answer, then looks at the
// returned stderr lines, the last finish, the notices and the day widget's events.
struct Workflow : ::testing::Test {
  // Copied while the fixture is constructed, so before SetUp puts the simulated notifier in;
  // TearDown needs the earlier value.
  platform::Services saved = platform::services();
  std::shared_ptr<platform::sim::Notifier> notifier = std::make_shared<platform::sim::Notifier>();
  std::unique_ptr<test::VirtualApp> v;
  // Guards finished, so the workflow may report from another thread while the test polls the
  // count.
  std::mutex mutex;
  std::vector<std::pair<std::uint64_t, bool>> finished;

  void SetUp() override {
    // Installed before the application is built, so that whatever it does from its start already
    // sees the simulated notifier.
    platform::services().notifier = notifier;
    v = std::make_unique<test::VirtualApp>();
  }
  void TearDown() override {
    // The application goes first; otherwise it could still be running when the services are
    // swapped back under it.
    v.reset();
    platform::services() = saved;
  }

  ScreenshotTextRequest request(ScreenshotTextAction action) {
    ScreenshotTextRequest r;
    r.app = &v->app();
    // Four bytes per pixel: 40 * 20 * 4 = 3200 bytes, each 200. The size of the buffer has to
    // agree with the two dimensions beside it.
    r.image = {std::vector<std::uint8_t>(40 * 20 * 4, 200), 40, 20};
    r.action = action;
    r.success_text = "done";
    r.failed_text = "failed";
    r.empty_text = "empty";
    // Comes back as the first half of last_finish, which shows that the finish belongs to this
    // request.
    r.session_id = 42;
    return r;
  }
  // Runs one action with the recogniser's answer; returns its stderr lines once the overlay was told.
  std::string run(ScreenshotTextAction action, std::expected<std::string, std::string> recognized) {
    TextActionDeps deps;
    // The lambda holds its own copy of the answer, so it does not depend on the parameter's
    // lifetime.
    deps.recognize = [recognized](const CapturedImage&) { return recognized; };
    deps.finish = [this](framework::App&, std::uint64_t id, bool close) {
      std::lock_guard lock(mutex);
      finished.emplace_back(id, close);
    };
    // Taken before the action starts. When a test calls run several times, the wait below must see
    // a new finish: after four runs it waits for the fifth entry, not for one that is already
    // there.
    const std::size_t before = finished_count();
    // Capture starts before the action, so that a line written at once is not lost. It has to be
    // ended by GetCapturedStderr before another capture can begin, which is why run reads it on
    // each call.
    testing::internal::CaptureStderr();
    run_screenshot_text_action(request(action), deps);
    // EXPECT and not ASSERT: this function returns a string, and the capture must still be ended
    // below after a timeout.
    EXPECT_TRUE(test::eventually([&] { return finished_count() > before; }));
    // Work still queued for the main thread runs before the capture is read, so that what it
    // writes is included.
    v->flush_main();
    // Only the workflow's own lines: the application's threads write theirs too.
    std::istringstream all(testing::internal::GetCapturedStderr());
    std::string line, own;
    while (std::getline(all, line)) {
      // rfind with position 0 matches only at the start of the line. getline drops the newline, so
      // it is put back for the comparison with the expected text.
      if (line.rfind("[screenshot-ocr]", 0) == 0) own += line + "\n";
    }
    return own;
  }
  std::size_t finished_count() {
    std::lock_guard lock(mutex);
    return finished.size();
  }
  // Needs at least one recorded finish, since back() on an empty vector is undefined; the tests
  // call it after run has waited for one.
  std::pair<std::uint64_t, bool> last_finish() {
    std::lock_guard lock(mutex);
    return finished.back();
  }
  // Bodies in the order shown, over the whole test and not just the last run. The title is checked
  // on the way, so each use of this helper covers it too.
  std::vector<std::string> bodies() {
    std::vector<std::string> out;
    for (const auto& n : notifier->shown()) {
      EXPECT_EQ(n.title, "Quon");
      out.push_back(n.body);
    }
    return out;
  }
  std::vector<Json> workflow_events() {
    std::vector<Json> out;
    // Without a page for the day widget the result is simply empty. The payloads keep the order in
    // which they reached the page.
    if (auto page = v->backend().page(kWorkflowHost)) {
      for (auto& [name, payload] : page->events()) {
        if (name == kWorkflowEvent) out.push_back(payload);
      }
    }
    return out;
  }
};

TEST_F(Workflow, FailuresAndNoTextAreReportedAndLeaveTheOverlayOpen) {
  // An empty line means that nothing may be logged. Blank text, the ideographic space included, is
  // no error: it gives the "empty" notice and a silent log. The last two cases recognise text well
  // but find no window to hand it to.
  struct Case {
    ScreenshotTextAction action;
    std::expected<std::string, std::string> recognized;
    std::string line;  // the stderr line
    std::string notice;
  } cases[] = {
      {ScreenshotTextAction::CopyText, std::string(" \r\n\u3000 \n"), "", "empty"},
      {ScreenshotTextAction::CreateTodo, std::unexpected(std::string("initialize Windows Runtime: x")),
       "[screenshot-ocr] CreateTodo failed: initialize Windows Runtime: x\n", "failed"},
      {ScreenshotTextAction::CreateTodo, std::string("milk"),
       "[screenshot-ocr] open CreateTodo workflow failed: desktop-day workflow host is unavailable\n", "failed"},
      {ScreenshotTextAction::AddNote, std::string("note"),
       "[screenshot-ocr] open AddNote workflow failed: desktop-day workflow host is unavailable\n", "failed"},
  };
  // The program opens its day widget at start; this test runs without one.
  if (auto day = v->app().window(kWorkflowHost)) {
    // The close is posted to the main thread and awaited, but the window may leave the
    // application's list later, so the next line keeps pumping the main thread until the lookup
    // fails.
    v->app().run_on_main([day] { day->close(); }).wait();
    ASSERT_TRUE(test::eventually([&] { v->flush_main(); return !v->app().window(kWorkflowHost); }));
  }
  for (const auto& c : cases) {
    // Notices pile up over the loop, so each case is measured against its own start: the first
    // goes from 0 to 1, the fourth from 3 to 4.
    const auto shown = notifier->shown().size();
    EXPECT_EQ(run(c.action, c.recognized), c.line);
    EXPECT_EQ(last_finish(), (std::pair<std::uint64_t, bool>{42, false}));
    ASSERT_EQ(bodies().size(), shown + 1);
    EXPECT_EQ(bodies().back(), c.notice);
  }
  // A notice that cannot be shown must not stop the workflow: run still sees its finish, and the
  // reason goes to stderr.
  notifier->fail_with("no notification daemon");
  EXPECT_EQ(run(ScreenshotTextAction::CopyText, std::string("")),
            "[screenshot-ocr] show notification failed: no notification daemon\n");
}

TEST_F(Workflow, CreateTodoReachesTheDayWidgetThreeTimesWithOneIdAndAddNoteCarriesItsImage) {
  auto day = v->open(kWorkflowHost);
  ASSERT_TRUE(day);
  day->page_listen(kWorkflowEvent);
  // The application may have sleepers of its own on this clock. A count above this baseline means
  // that the re-emit is waiting too; moving the clock before that would spend the time before its
  // pause begins.
  const int sleeping = v->clock().sleepers();
  EXPECT_EQ(run(ScreenshotTextAction::CreateTodo, std::string("  Buy milk \r\nand bread\r\n")), "");
  EXPECT_EQ(last_finish(), (std::pair<std::uint64_t, bool>{42, true}));
  EXPECT_EQ(bodies(), std::vector<std::string>{"done"});
  auto events = workflow_events();
  ASSERT_EQ(events.size(), 1u);
  const Json first = events[0];
  EXPECT_EQ(first.dump().substr(0, 10), "{\"action\":");  // keys in sorted order
  EXPECT_EQ(first["action"], "create-todo");
  // Blanks at the line ends and the closing newline are gone, and "\r\n" has become "\n". The
  // title is the first line of this cleaned text.
  EXPECT_EQ(first["text"], "Buy milk\nand bread");
  EXPECT_EQ(first["title"], "Buy milk");
  EXPECT_TRUE(first["imageDataUrl"].is_null());
  // Again at +300 ms and +1200 ms on the desktop clock, the same payload.
  ASSERT_TRUE(test::eventually([&] { return v->clock().sleepers() > sleeping; }));
  // One millisecond short of the first repeat, so the count must still be 1; the next single step
  // reaches 300.
  v->advance(299);
  EXPECT_EQ(workflow_events().size(), 1u);
  v->advance(1);
  ASSERT_TRUE(test::eventually([&] { v->flush_main(); return workflow_events().size() == 2; }));
  ASSERT_TRUE(test::eventually([&] { return v->clock().sleepers() > sleeping; }));
  // The second pause starts at 300, so 899 more makes 1199 and the last step reaches 1200.
  v->advance(899);
  EXPECT_EQ(workflow_events().size(), 2u);
  v->advance(1);
  ASSERT_TRUE(test::eventually([&] { v->flush_main(); return workflow_events().size() == 3; }));
  events = workflow_events();
  EXPECT_EQ(events[1], first);
  EXPECT_EQ(events[2], first);

  EXPECT_EQ(run(ScreenshotTextAction::AddNote, std::string("Minutes")), "");
  events = workflow_events();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[3]["action"], "add-note");
  // Repeats share an id, but a new action takes the next one, so the page can tell a repeat from a
  // new request.
  EXPECT_EQ(events[3]["id"], first["id"].get<std::uint64_t>() + 1);
  EXPECT_EQ(events[3]["imageDataUrl"].get<std::string>().rfind("data:image/jpeg;base64,/9j/", 0), 0u);
  // Let the note's re-emits end before the application does.
  ASSERT_TRUE(test::eventually([&] { return v->clock().sleepers() > sleeping; }));
  v->advance(300);
  ASSERT_TRUE(test::eventually([&] { v->flush_main(); return workflow_events().size() == 5; }));
  ASSERT_TRUE(test::eventually([&] { return v->clock().sleepers() > sleeping; }));
  v->advance(900);
  ASSERT_TRUE(test::eventually([&] { v->flush_main(); return workflow_events().size() == 6; }));
}

TEST_F(Workflow, CopyTextOpensTheResultWindowAndRefreshesItWithoutANotification) {
  // The text holds U+2028 and a closing script tag, the two things that could break out of a
  // string literal inside a page's script.
  EXPECT_EQ(run(ScreenshotTextAction::CopyText, std::string("first\u2028</script>")), "");
  EXPECT_EQ(last_finish(), (std::pair<std::uint64_t, bool>{42, true}));
  auto window = v->app().window(kOcrResultLabel);
  ASSERT_TRUE(window);
  EXPECT_TRUE(window->is_visible());
  EXPECT_EQ(window->url().rfind("screenshot-ocr-result.html?theme=", 0), 0u);
  const auto scripts = window->init_scripts();
  ASSERT_EQ(scripts.size(), 2u);
  // Outside text never closes the script or breaks its line.
  EXPECT_EQ(scripts[1], "window.__SCREENSHOT_OCR_TEXT__=\"first\\u2028\\u003c/script>\";");
  // The request carries a success text, but for a copy the window itself is the answer and no
  // notice appears.
  EXPECT_TRUE(bodies().empty());

  // Opened before the second run, so that the script sent to the existing window is recorded.
  auto page = v->running().open_page(kOcrResultLabel);
  EXPECT_EQ(run(ScreenshotTextAction::CopyText, std::string("second")), "");
  const auto evals = page->evals();
  ASSERT_FALSE(evals.empty());
  // The text is stored first and the page's function is called only if it exists. A page that has
  // not defined it yet can still read the stored value later.
  EXPECT_EQ(evals.back(),
            "window.__SCREENSHOT_OCR_TEXT__=\"second\";if(window.__setScreenshotOcrText)"
            "window.__setScreenshotOcrText(\"second\");");
  EXPECT_TRUE(bodies().empty());
}

TEST(CopyOcrText, TrimsAndMapsClipboardFailures) {
  platform::sim::Clipboard clipboard;
  // Blank text is refused before the clipboard is touched.
  EXPECT_EQ(copy_screenshot_ocr_text(clipboard, "   ").error(), "EMPTY_SELECTION");
  EXPECT_TRUE(copy_screenshot_ocr_text(clipboard, "  two words \n"));
  EXPECT_EQ(clipboard.text(), "two words");
  clipboard.hold_open(1);
  EXPECT_EQ(copy_screenshot_ocr_text(clipboard, "x").error(), "open clipboard");
  // The hold from the previous call is used up by now, so this call gets past opening and fails at
  // the next step, with that step's own text.
  clipboard.fail_next_put();
  EXPECT_EQ(copy_screenshot_ocr_text(clipboard, "x").error(), "set clipboard text");
}

}  // namespace
}  // namespace norlet::screenshot_text_actions
