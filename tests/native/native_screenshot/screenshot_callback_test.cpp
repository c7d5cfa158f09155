// What happens to a selection: the clipboard, quick save, save as, and the
// answer to a waiting capture command, through the session callback.
#include <gtest/gtest.h>
#include <csignal>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "core/neighbours.h"
#include "native_screenshot/capture_start.h"
#include "native_screenshot/screenshot_output.h"
#include "native_screenshot/screenshot_settings.h"
#include "native_screenshot/session_callback.h"
#include "native_screenshot/text_request.h"
#include "platform/services.h"
#include "eventually.h"
#include "fake_neighbours.h"
#include "temp_dir.h"
#include "test_app.h"
#include "platform/sim/clipboard.h"
#include "platform/sim/file_dialogs.h"

namespace norlet::native_screenshot {
namespace {

namespace fs = std::filesystem;

// Four different colours in two rows, so that forgetting to flip the rows or to swap red and blue
// would each change the bytes.
CapturedImage two_by_two() {
  // Top row red, green; bottom row blue, white (alpha varies: the copy writes 255).
  return {{255, 0, 0, 255, 0, 255, 0, 10, 0, 0, 255, 255, 255, 255, 255, 0}, 2, 2};
}

TEST(ClipboardDib, HeaderThenBottomUpBgrRows) {
  auto block = clipboard_dib(two_by_two());
  ASSERT_TRUE(block);
  // A 40 byte header and 16 bytes of pixels: 2 x 2 at 32 bits, one plane, no compression. A
  // positive height in this format means the bottom row comes first, which is why blue and white
  // lead.
  const std::vector<std::uint8_t> want = {
      40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 32, 0, 0, 0, 0, 0, 16, 0, 0, 0,  // size .. image size
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                          // resolutions, colours
      255, 0, 0, 255, 255, 255, 255, 255,                                       // bottom row: blue, white
      0, 0, 255, 255, 0, 255, 0, 255};                                          // top row: red, green
  EXPECT_EQ(*block, want);
  // 2^31 * 2^31 * 4 bytes is 2^64, which wraps to 0 in 64 bits, so an unchecked product would look
  // like an empty image. The picture has no pixels either, so the refusal must come before any are
  // read.
  auto huge = clipboard_dib(CapturedImage{{}, 1u << 31, 1u << 31});
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error(), "screenshot is too large for clipboard");
  EXPECT_EQ(screenshot_file_name(1767225600123), "quon-screenshot-1767225600123.png");
  // A time before zero is written as 0, which keeps a minus sign out of the name.
  EXPECT_EQ(screenshot_file_name(-5), "quon-screenshot-0.png");
}

// Runs the result callback inside a real application whose clipboard, file dialogs and text
// actions are fakes. Services and the data folder variable belong to the whole process, so each
// test saves them and puts them back.
struct Output : ::testing::Test {
  NeighbourReset reset;
  test::TempDir data;
  test::TempDir shots;
  // Copied into a string because the pointer from getenv need not stay valid after the setenv in
  // SetUp.
  std::string saved_xdg = getenv("XDG_DATA_HOME") ? getenv("XDG_DATA_HOME") : "";
  std::shared_ptr<platform::sim::Clipboard> clipboard = std::make_shared<platform::sim::Clipboard>();
  std::shared_ptr<platform::sim::FileDialogs> dialogs = std::make_shared<platform::sim::FileDialogs>();
  platform::Services saved = platform::services();
  std::unique_ptr<test::RunningApp> running;
  std::vector<ScreenshotTextRequest> started;
  // Guards started: the text actions run as tasks, so they can add to it while the test reads.
  std::mutex started_mutex;

  void SetUp() override {
    // The fakes go in before the application is created, so it never starts with the real
    // clipboard or dialogs.
    platform::services().clipboard = clipboard;
    platform::services().file_dialogs = dialogs;
    running = std::make_unique<test::RunningApp>();
    // After the application: its first start points the data folder at a private one.
    setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    test::fake_slot<test::FakeScreenshotTextActions>()->on_run_text_action = [this](ScreenshotTextRequest r) {
      std::lock_guard lock(started_mutex);
      started.push_back(std::move(r));
    };
  }
  void TearDown() override {
    // The application ends first, so nothing of it is still running when the services and the
    // variable change back.
    running.reset();
    platform::services() = saved;
    if (saved_xdg.empty()) unsetenv("XDG_DATA_HOME");
    else setenv("XDG_DATA_HOME", saved_xdg.c_str(), 1);
  }
  framework::App& app() { return running->app(); }

  // A successful outcome with a different text in each label, so a test can tell which label an
  // action picked.
  ScreenshotResult result(ScreenshotAction action) {
    ScreenshotOutcome o;
    o.image = two_by_two();
    o.action = action;
    o.session_id = 7;
    o.save_as_title = "另存为截图";
    o.labels.ocrResultOpened = "opened";
    o.labels.todoCreated = "todo";
    o.labels.noteCreated = "note";
    o.labels.actionFailed = "failed";
    o.labels.ocrEmpty = "empty";
    return o;
  }
  // Runs the callback with a waiting command; what the command was answered.
  struct Answer {
    // Counts calls because the image alone cannot tell an answer without a picture from no answer
    // at all.
    int count = 0;
    std::optional<CapturedImage> image;
  };
  // Returns the record made by the latest waiting_slot call, whichever slot is passed in. Make the
  // slot first, and do not make another before reading the answer.
  std::shared_ptr<Answer> call(ReplySlot& slot, ScreenshotResult r) {
    on_screenshot_result(app(), slot, {}, std::move(r));
    return last_;
  }
  std::shared_ptr<ReplySlot> waiting_slot() {
    last_ = std::make_shared<Answer>();
    // The reply keeps its own pointer to the record, so an older slot still writes to its own
    // answer after last_ has moved on.
    auto answer = last_;
    return std::make_shared<ReplySlot>(std::make_shared<CaptureReply>([answer](std::optional<CapturedImage> image) {
      ++answer->count;
      answer->image = std::move(image);
    }));
  }
  // Looks at this one folder, not at those below it, and in no fixed order. A missing folder
  // throws.
  std::vector<fs::path> pngs_in(const fs::path& dir) {
    std::vector<fs::path> out;
    for (auto& e : fs::directory_iterator(dir)) {
      if (e.path().extension() == ".png") out.push_back(e.path());
    }
    return out;
  }
  std::shared_ptr<Answer> last_;
};

TEST_F(Output, CallbackAnswersTheWaitingCommandOnceByAction) {
  struct Case {
    std::optional<ScreenshotAction> action;  // none: cancelled
    bool image_answered;
    bool text_action;
  } cases[] = {
      {std::nullopt, false, false},
      {ActionConfirm, true, false},
      {ActionSave, false, false},  // no folder yet: the dialog is cancelled
      {ActionRecognizeText, false, true},
      {ActionCreateTodo, false, true},
      {ActionAddNote, false, true},
  };
  for (const auto& c : cases) {
    auto slot = waiting_slot();
    // A default result stands for a cancelled session. In every case the command gets exactly one
    // answer, and only a confirm puts the picture in it.
    auto answer = call(*slot, c.action ? result(*c.action) : ScreenshotResult());
    EXPECT_EQ(answer->count, 1);
    EXPECT_EQ(answer->image.has_value(), c.image_answered);
    if (c.image_answered) {
      EXPECT_EQ(answer->image->rgba, two_by_two().rgba);
    }
    // A later call of the session finds the slot empty.
    call(*slot, ScreenshotResult());
    EXPECT_EQ(answer->count, 1);
  }
  // The text action starts as a task: wait for all three, then take them by action.
  ASSERT_TRUE(test::eventually([&] {
    // The lock is taken anew for each poll, so the tasks can add their requests in between.
    std::lock_guard lock(started_mutex);
    return started.size() == 3;
  }));
  std::lock_guard lock(started_mutex);
  // The tasks may start in any order. Sorting by the action's enum value gives the fixed order
  // that the checks below index by.
  std::sort(started.begin(), started.end(), [](auto& a, auto& b) { return a.action < b.action; });
  EXPECT_EQ(started[0].action, ScreenshotTextAction::CopyText);
  EXPECT_EQ(started[0].success_text, "opened");
  EXPECT_EQ(started[1].action, ScreenshotTextAction::CreateTodo);
  EXPECT_EQ(started[1].success_text, "todo");
  EXPECT_EQ(started[2].action, ScreenshotTextAction::AddNote);
  EXPECT_EQ(started[2].success_text, "note");
  EXPECT_EQ(started[2].failed_text, "failed");
  EXPECT_EQ(started[2].empty_text, "empty");
  EXPECT_EQ(started[2].session_id, 7u);
  EXPECT_EQ(started[2].image.rgba, two_by_two().rgba);
}

TEST_F(Output, TextActionAnswersNullFirstAndALaterConfirmStillFillsTheClipboard) {
  auto slot = waiting_slot();
  auto answer = call(*slot, result(ActionRecognizeText));
  // The text action has used up the slot, so this confirm has nobody to answer, yet it still
  // copies the picture.
  call(*slot, result(ActionConfirm));
  EXPECT_EQ(answer->count, 1);
  EXPECT_FALSE(answer->image);
  auto dib = clipboard->dib();
  ASSERT_TRUE(dib);
  EXPECT_EQ(*dib, *clipboard_dib(two_by_two()));
}

TEST_F(Output, BusyClipboardIsTriedEightTimesAndTheCommandStillGetsTheImage) {
  // Busy for as many attempts as the copy makes, so all eight fail and the error is printed. The
  // waiting command gets its image regardless: its answer does not depend on the clipboard.
  clipboard->hold_open(8);
  auto slot = waiting_slot();
  testing::internal::CaptureStderr();
  auto answer = call(*slot, result(ActionConfirm));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[screenshot] copy native selection failed: clipboard is busy\n"), std::string::npos) << err;
  EXPECT_EQ(clipboard->put_attempts(), 8);
  EXPECT_TRUE(answer->image);
  // Held for seven attempts only: the eighth gets through.
  clipboard->hold_open(7);
  EXPECT_TRUE(copy_image_to_clipboard(app(), two_by_two()));
  // A put that fails outright, as opposed to a clipboard that is busy, has its own error text.
  clipboard->fail_next_put();
  auto failed = copy_image_to_clipboard(app(), two_by_two());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "could not copy screenshot to clipboard");
}

TEST_F(Output, SaveAsRemembersTheFolderAndTheNextQuickSaveWritesWithoutADialog) {
  EXPECT_FALSE(load_default_screenshot_dir(app()));
  dialogs->push_answer(std::vector<platform::DialogEntry>{{(shots.path() / "chosen.png").string()}});
  // A title of blanks only counts as no title, so the dialog shows the default one checked below.
  EXPECT_TRUE(save_as_from_overlay(app(), two_by_two(), "  "));
  ASSERT_EQ(dialogs->requests().size(), 1u);
  EXPECT_EQ(dialogs->requests()[0].title, "Save screenshot as");
  // rfind with position 0 tests for a prefix. The rest of the name is the current time, which the
  // test cannot know.
  EXPECT_EQ(dialogs->requests()[0].default_name.rfind("quon-screenshot-", 0), 0u);
  EXPECT_TRUE(fs::exists(shots.path() / "chosen.png"));
  const auto settings = data.path() / app().config().identifier / "screenshot-save-settings.json";
  std::ifstream in(settings);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  // What is remembered is the folder of the chosen file, not the file itself.
  EXPECT_EQ(text, "{\"default_dir\":\"" + shots.path().string() + "\"}");
  // Only the owner may read or write the settings. The mask leaves just the ordinary permission
  // bits to compare.
  EXPECT_EQ(fs::status(settings).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(load_default_screenshot_dir(app()), shots.path().string());

  auto slot = waiting_slot();
  auto answer = call(*slot, result(ActionSave));
  EXPECT_EQ(answer->count, 1);
  EXPECT_FALSE(answer->image);
  // Still the one request from the save as above: the quick save went straight to the remembered
  // folder.
  EXPECT_EQ(dialogs->requests().size(), 1u);
  auto files = pngs_in(shots.path());
  // chosen.png and the file the quick save has just written under its own name.
  ASSERT_EQ(files.size(), 2u);

  // The folder goes away: quick save falls back to the dialog, with the label's title.
  fs::remove_all(shots.path());
  // The temporary slot lives until the end of this statement, long enough for the call.
  call(*waiting_slot(), result(ActionSave));
  ASSERT_EQ(dialogs->requests().size(), 2u);
  EXPECT_EQ(dialogs->requests()[1].title, "另存为截图");
}

TEST_F(Output, CancelledDialogsAndFailedWrites) {
  // The overlay's button, cancelled: false, nothing written or printed.
  testing::internal::CaptureStderr();
  // No answer was pushed, so the fake dialog behaves as cancelled.
  EXPECT_FALSE(save_as_from_overlay(app(), two_by_two(), "t"));
  // The fallback dialog of quick save, cancelled: nothing printed either.
  call(*waiting_slot(), result(ActionSave));
  EXPECT_EQ(testing::internal::GetCapturedStderr().find("[screenshot]"), std::string::npos);
  EXPECT_FALSE(load_default_screenshot_dir(app()));

  // A remembered folder where nothing can be created: one line, no dialog.
  const auto settings = screenshot_settings_path(app());
  ASSERT_TRUE(settings);
  // /proc exists as a folder but takes no new files, even from root, so the save fails at the
  // write and not for want of a folder.
  ASSERT_TRUE(write_default_screenshot_dir(*settings, "/proc"));
  testing::internal::CaptureStderr();
  call(*waiting_slot(), result(ActionSave));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[screenshot] save native selection to default dir failed: save screenshot png: "), std::string::npos)
      << err;
  // Two requests, both from the cancelled dialogs above. A failed write to a remembered folder
  // does not fall back to asking.
  EXPECT_EQ(dialogs->requests().size(), 2u);

  // The PNG is written but the settings are not: false, the file stays.
  fs::remove(*settings);
  fs::create_directory(*settings);  // a folder where the file should go
  dialogs->push_answer(std::vector<platform::DialogEntry>{{(shots.path() / "kept.png").string()}});
  testing::internal::CaptureStderr();
  // The picture is written before the settings, so it is already on disk when this fails. False
  // therefore does not mean that nothing was saved.
  EXPECT_FALSE(save_as_from_overlay(app(), two_by_two(), "t"));
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[screenshot] save native selection as failed: write screenshot settings: "), std::string::npos)
      << err;
  EXPECT_TRUE(fs::exists(shots.path() / "kept.png"));
}

TEST_F(Output, QuickSaveDoesNotFollowALinkAtItsName) {
  const fs::path target = shots.path() / "elsewhere";
  // The link points at a file that does not exist. A save that followed it would create that file,
  // which the last check would notice.
  fs::create_symlink(target, shots.path() / "link.png");
  auto saved = save_png(two_by_two(), shots.path() / "link.png", true);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().rfind("save screenshot png: ", 0), 0u);
  EXPECT_FALSE(fs::exists(target));
}


// A save over an existing picture that cannot finish (here the file size
// limit stops the write halfway) leaves the old picture whole.
TEST_F(Output, SaveOverAPictureThatStopsHalfwayKeepsTheOldOne) {
  const auto target = shots.path() / "kept.png";
  ASSERT_TRUE(save_png(two_by_two(), target));
  std::string old_bytes;
  {
    std::ifstream in(target, std::ios::binary);
    old_bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  // 512 * 512 * 4 is 1048576 bytes. It is filled with noise because a plain picture would compress
  // to less than the 64 KiB limit and the save would succeed.
  CapturedImage noisy{std::vector<std::uint8_t>(512 * 512 * 4), 512, 512};
  std::uint32_t x = 7;
  // A fixed generator, so every run writes the same picture. The unsigned product wraps as
  // intended, and the byte comes from bits 16 to 23 because the lowest bits repeat quickly.
  for (auto& b : noisy.rgba) b = static_cast<std::uint8_t>((x = x * 1103515245u + 12345u) >> 16);
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  // By default this signal ends the process. When it is ignored, the write past the limit returns
  // an error that save_png can report.
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = before;
  // Only the soft limit is lowered, so the process may raise it again without special rights. The
  // limit covers every file the process writes, so it is lifted right after the save, before any
  // check can leave the test.
  small.rlim_cur = 64 * 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  auto saved = save_png(noisy, target);
  ::setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(saved);
  std::ifstream in(target, std::ios::binary);
  std::string now_bytes(std::istreambuf_iterator<char>(in), {});
  // Compared as a plain bool so that a failure prints the two sizes and not the raw bytes.
  EXPECT_TRUE(now_bytes == old_bytes) << now_bytes.size() << " bytes now, " << old_bytes.size() << " before";
  // Nothing is left beside it.
  std::size_t entries = 0;
  // Adds one for each name other than kept.png, so a leftover partial file would show up here.
  for (auto& e : fs::directory_iterator(shots.path())) entries += e.path().filename() != "kept.png";
  EXPECT_EQ(entries, 0u);
}

}  // namespace
}  // namespace norlet::native_screenshot
