/*
 * Drives the overlay service against a simulated desktop and drawing surface, without a real
 * screen. Commands are queued and then woken, input is posted as window messages, and the helpers
 * wait for a turn of the service after each one before a test looks at anything. What happened is
 * read from three places: the desktop (windows, focus, hot keys, timers), the service's snapshot,
 * and the results the session callback collected. Results arrive on other threads, so tests poll
 * for them. Where a test has to press a toolbar button, it builds a matching state of its own and
 * asks the layout code where the button is.
 */
#include "native_screenshot/overlay_window.h"

#include <gtest/gtest.h>

#include <condition_variable>

#include "native_screenshot/overlay_geometry.h"
#include "native_screenshot/overlay_paint.h"
#include "platform/overlay_surface.h"
#include "eventually.h"
#include "platform/sim/overlay_surface.h"

namespace norlet::native_screenshot {
namespace {

using namespace platform;

// Every result the session callback got, in arrival order. Shared with the
// callback threads, which may outlive a test.
struct Results : std::enable_shared_from_this<Results> {
  std::mutex mutex;
  std::vector<ScreenshotResult> got;
  std::shared_ptr<SessionCallback> callback() {
    // The callback holds a shared pointer to this record, so a late call still has somewhere to
    // write. shared_from_this needs an object already owned by a shared_ptr, which is why the
    // fixture makes it with make_shared.
    return std::make_shared<SessionCallback>([self = shared_from_this()](ScreenshotResult r) {
      std::lock_guard lock(self->mutex);
      self->got.push_back(std::move(r));
    });
  }
  std::size_t size() {
    std::lock_guard lock(mutex);
    return got.size();
  }
  // Returns a copy taken under the lock, so the caller can read it while more results arrive. An
  // index that has not arrived yet throws, so tests wait with results_reach first.
  ScreenshotResult at(std::size_t i) {
    std::lock_guard lock(mutex);
    return got.at(i);
  }
};

struct OverlayFixture : ::testing::Test {
  Desktop desktop;
  std::shared_ptr<platform::sim::OverlaySurface> surface = std::make_shared<platform::sim::OverlaySurface>();
  // Built from desktop and surface, so it has to be declared after both. Members are destroyed in
  // reverse order, which ends the service while those two still exist.
  OverlayService service{desktop, {surface, nullptr, [] { return std::optional<Point>{}; }}};
  std::shared_ptr<Results> shared_results = std::make_shared<Results>();
  Results& results = *shared_results;

  void SetUp() override { ASSERT_TRUE(service.started()); }

  // A 400 x 300 monitor at (100, 50) of one colour (blue, green, red).
  std::unique_ptr<ScreenshotSession> session(std::uint64_t id, std::uint8_t b = 40, std::uint8_t g = 120,
                                             std::uint8_t r = 200) {
    auto s = std::make_unique<ScreenshotSession>();
    s->session_id = id;
    s->x = 100, s->y = 50, s->width = 400, s->height = 300;
    // Four bytes per pixel, 480000 in all. The resize leaves every byte zero and the loop below
    // sets three of each four, so the fourth stays 0 in the frame.
    s->frame.resize(400 * 300 * 4);
    for (std::size_t i = 0; i < s->frame.size(); i += 4) s->frame[i] = b, s->frame[i + 1] = g, s->frame[i + 2] = r;
    s->callback = results.callback();
    s->show_save = true;
    return s;
  }
  // The command goes into the queue before the wake message, so it is there when the service
  // reacts. The default wake fits StartSession only; other commands pass their own. A failed
  // ASSERT here leaves this helper, not the test that called it.
  void send(OverlayCommand c, Msg wake = kWakeStartSession) {
    ASSERT_TRUE(service.queue(std::move(c)));
    ASSERT_TRUE(service.wake(wake));
    settle();
  }
  void post(Msg m, WParam wp = 0, LParam lp = 0) {
    desktop.post_message(service.hwnd(), m, wp, lp);
    settle();
  }
  // The checks after a send or a post rely on this wait: without it they could read the desktop
  // before the service had handled the message.
  void settle() { service.turn().wait(); }
  // Points are relative to the window, not the desktop. The 1 in the first two messages says the
  // left button is held; the release carries 0.
  void drag(Point a, Point b) {
    post(kWmLButtonDown, 1, make_lparam(a.x, a.y));
    post(kWmMouseMove, 1, make_lparam(b.x, b.y));
    post(kWmLButtonUp, 0, make_lparam(b.x, b.y));
  }
  // At least n results, not exactly n. A test that wants no result at all checks size() itself.
  bool results_reach(std::size_t n) {
    return test::eventually([&] { return results.size() >= n; });
  }
};

TEST(OverlayStart, AFailedWindowIsKeptAndNoSecondThreadStarts) {
  Desktop desktop;
  OverlayOptions options;
  options.fail_window_for_test = true;
  OverlayService service(desktop, options);
  // The error of the first start is stored: asking again below gives the same text and the same
  // thread id, so a failed start is not retried.
  auto first = service.started();
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error(), "create native screenshot window failed");
  const auto thread = service.thread_id();
  EXPECT_EQ(service.started().error(), first.error());
  EXPECT_EQ(service.thread_id(), thread);
  EXPECT_FALSE(service.queue(Cancel{}));  // the queue was dropped
}

TEST_F(OverlayFixture, ASessionCoversItsMonitorTopMost) {
  send(StartSession{session(1)});
  const Hwnd h = service.hwnd();
  EXPECT_TRUE(desktop.is_visible(h));
  // The monitor's corner (100, 50) plus its size 400 x 300 gives right 500 and bottom 350.
  EXPECT_EQ(desktop.window_rect(h), (Rect{100, 50, 500, 350}));
  EXPECT_EQ(desktop.z_order().front(), h);
  EXPECT_EQ(desktop.class_name(h), "QuonNativeScreenshotWindow");
  EXPECT_EQ(desktop.window_text(h), "Quon Native Screenshot");
  // Escape is held as a hot key while the overlay is up, under the overlay's own window. The
  // confirm test below checks that it is given back.
  EXPECT_EQ(desktop.hot_key_for(kModNoRepeat, kVkEscape), (std::pair<Hwnd, int>{h, kEscapeHotKeyId}));
  auto snap = surface->snapshot();
  EXPECT_TRUE(snap.shown);
  EXPECT_EQ(snap.monitor, (Rect{100, 50, 500, 350}));
}

TEST_F(OverlayFixture, ADragAndEnterConfirmTheSelectionAsRgba) {
  send(StartSession{session(7)});
  // From (10, 20) to (60, 50) the selection is 60 - 10 = 50 wide and 50 - 20 = 30 high, the image
  // size expected below.
  drag({10, 20}, {60, 50});
  EXPECT_TRUE(service.snapshot().has_selection);
  post(kWmKeyDown, kVkReturn);
  ASSERT_TRUE(results_reach(1));
  auto r = results.at(0);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->session_id, 7u);
  EXPECT_EQ(r->action, ActionConfirm);
  EXPECT_EQ(r->image.width, 50u);
  EXPECT_EQ(r->image.height, 30u);
  // The frame holds blue 40, green 120, red 200 and a zero fourth byte. The result has the
  // channels turned round to red first, and its alpha is 255 whatever the frame held.
  EXPECT_EQ((std::vector<int>(r->image.rgba.begin(), r->image.rgba.begin() + 4)), (std::vector<int>{200, 120, 40, 255}));
  EXPECT_FALSE(desktop.is_visible(service.hwnd()));
  EXPECT_FALSE(desktop.hot_key_for(kModNoRepeat, kVkEscape));
  EXPECT_FALSE(service.snapshot().session);
}

TEST_F(OverlayFixture, EnterWithoutSelectionDoesNothingAndEscCancels) {
  send(StartSession{session(1)});
  post(kWmKeyDown, kVkReturn);
  EXPECT_TRUE(desktop.is_visible(service.hwnd()));
  post(kWmKeyDown, kVkEscape);
  ASSERT_TRUE(results_reach(1));
  // A cancelled session still calls back, with a result that tests as false. The Enter before it
  // sent nothing, or this first entry would be a different one.
  EXPECT_FALSE(results.at(0));
}

TEST_F(OverlayFixture, ANewSessionCancelsTheOldOneAndStartsClean) {
  send(StartSession{session(1)});
  drag({10, 10}, {100, 100});
  // The second session starts while the first still has a selection. The first is answered with a
  // cancel, and none of its selection, tool or annotations carries over.
  send(StartSession{session(2)});
  ASSERT_TRUE(results_reach(1));
  EXPECT_FALSE(results.at(0));
  auto snap = service.snapshot();
  EXPECT_EQ(snap.session_id, 2u);
  EXPECT_FALSE(snap.has_selection);
  EXPECT_EQ(snap.tool, 0);
  EXPECT_EQ(snap.annotations, 0u);
}

TEST_F(OverlayFixture, StaleCommandsAndIdleCancelChangeNothing) {
  send(Cancel{}, kWakeCancel);  // idle: only hides
  EXPECT_FALSE(desktop.is_visible(service.hwnd()));
  send(StartSession{session(5)});
  // Window rectangles carry the session they were gathered for. 4 is not the running session 5, so
  // the count stays 0; the same list sent for 5 is taken.
  send(WindowRects{4, {{0, 0, 200, 200}}}, kWakeWindowRects);
  EXPECT_EQ(service.snapshot().window_rects, 0u);
  send(WindowRects{5, {{0, 0, 200, 200}}}, kWakeWindowRects);
  EXPECT_EQ(service.snapshot().window_rects, 1u);
  send(RecognitionFinished{5, true}, kWakeRecognitionFinished);  // not busy: dropped
  EXPECT_TRUE(service.snapshot().session);
  // Neither the idle cancel nor the ignored commands may reach the session callback.
  EXPECT_EQ(results.size(), 0u);
}

TEST_F(OverlayFixture, WmCloseCancelsAndTheWindowIsReused) {
  send(StartSession{session(1)});
  const Hwnd h = service.hwnd();
  post(kWmClose);
  ASSERT_TRUE(results_reach(1));
  // Closing ends the session but does not destroy the window, so the next session can show the
  // same handle again.
  EXPECT_TRUE(desktop.is_window(h));
  send(StartSession{session(2)});
  EXPECT_TRUE(desktop.is_visible(h));
}

TEST_F(OverlayFixture, EscWhileBusyDeliversTheTextResultThenTheCancel) {
  send(StartSession{session(3)});
  drag({10, 10}, {200, 100});
  // A copy of the state the service should be in by now. The size, session and selection must
  // match what was sent and dragged above, or the button rectangles computed from it would not be
  // where the service has them.
  OverlayState probe;
  probe.session = session(3);
  probe.width = 400, probe.height = 300;
  probe.has_selection = true, probe.selection = {10, 10, 200, 100};
  auto bar = toolbar_layout(probe);
  ASSERT_TRUE(bar);
  for (const auto& b : bar->buttons) {
    // Clicks two pixels inside the button's top left corner.
    if (b.id == kButtonRecognizeText) post(kWmLButtonDown, 1, make_lparam(b.rect.left + 2, b.rect.top + 2));
  }
  // The text result is delivered while the overlay stays up and turns busy; it does not wait for
  // the recognition to end.
  ASSERT_TRUE(results_reach(1));
  EXPECT_TRUE(service.snapshot().busy);
  EXPECT_TRUE(desktop.has_timer(service.hwnd(), kSpinnerTimerId));
  post(kWmKeyDown, 'Z');  // nothing while busy
  send(RecognitionFinished{2, false}, kWakeRecognitionFinished);  // another session's
  EXPECT_TRUE(service.snapshot().busy);
  post(kWmKeyDown, kVkEscape);
  // Escape works even while busy and adds a second result, so one session can call back twice:
  // first the action, then the cancel.
  ASSERT_TRUE(results_reach(2));
  ASSERT_TRUE(results.at(0));
  EXPECT_EQ(results.at(0)->action, ActionRecognizeText);
  EXPECT_FALSE(results.at(1));
  EXPECT_FALSE(desktop.has_timer(service.hwnd(), kSpinnerTimerId));
}

TEST_F(OverlayFixture, RecognitionFinishedWithoutCloseKeepsTheSelection) {
  send(StartSession{session(3)});
  drag({10, 10}, {200, 100});
  OverlayState probe;
  probe.session = session(3);
  probe.width = 400, probe.height = 300;
  probe.has_selection = true, probe.selection = {10, 10, 200, 100};
  const auto layout = toolbar_layout(probe);
  for (const auto& b : layout->buttons) {
    if (b.id == kButtonAddNote) post(kWmLButtonDown, 1, make_lparam(b.rect.left + 2, b.rect.top + 2));
  }
  ASSERT_TRUE(service.snapshot().busy);
  // The id matches and the service is busy, so this one is taken. The false asks it to keep the
  // overlay open: only the busy state ends.
  send(RecognitionFinished{3, false}, kWakeRecognitionFinished);
  auto snap = service.snapshot();
  EXPECT_FALSE(snap.busy);
  EXPECT_TRUE(snap.has_selection);
  EXPECT_TRUE(snap.session);
}

TEST_F(OverlayFixture, ACancelledSaveAsReturnsToTheOverlayOnTop) {
  auto s = session(4);
  int asked = 0;
  // Returning false stands for a dialog the user cancelled. The handler has to be set before the
  // session is moved into the command below.
  s->save_as_handler = [&](CapturedImage image, const std::string&) {
    ++asked;
    // The selection runs from 10 to 200, so the image is 190 wide.
    EXPECT_EQ(image.width, 190u);
    return false;
  };
  send(StartSession{std::move(s)});
  drag({10, 10}, {200, 100});
  OverlayState probe;
  probe.session = session(4);
  probe.session->show_save = true;
  probe.width = 400, probe.height = 300;
  probe.has_selection = true, probe.selection = {10, 10, 200, 100};
  const auto layout = toolbar_layout(probe);
  for (const auto& b : layout->buttons) {
    if (b.id == kButtonSaveAs) post(kWmLButtonDown, 1, make_lparam(b.rect.left + 2, b.rect.top + 2));
  }
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(desktop.is_visible(service.hwnd()));
  EXPECT_EQ(desktop.z_order().front(), service.hwnd());
  // Being in front is not enough: the topmost style must be set as well once the dialog is over.
  EXPECT_TRUE(desktop.state(service.hwnd())->ex_style & kWsExTopmost);
  EXPECT_TRUE(service.snapshot().has_selection);
  EXPECT_EQ(results.size(), 0u);
}

TEST_F(OverlayFixture, TheEditBoxIsAChildControlThatEnterCloses) {
  send(StartSession{session(1)});
  drag({10, 10}, {300, 200});
  OverlayState probe;
  probe.session = session(1);
  probe.width = 400, probe.height = 300;
  probe.has_selection = true, probe.selection = {10, 10, 300, 200};
  auto bar = toolbar_layout(probe);
  for (const auto& b : bar->buttons) {
    if (b.id == kButtonText) post(kWmLButtonDown, 1, make_lparam(b.rect.left + 2, b.rect.top + 2));
  }
  // The click on the button only picked the text tool. This second click, inside the selection,
  // opens the edit box there.
  post(kWmLButtonDown, 1, make_lparam(50, 150));
  ASSERT_TRUE(service.snapshot().editing);
  const Hwnd edit = surface->snapshot().entry;
  ASSERT_TRUE(edit);
  EXPECT_EQ(desktop.parent(edit), service.hwnd());
  EXPECT_EQ(desktop.focus(), edit);
  // The click at (50, 150) in the window becomes (150, 200) on the desktop once the monitor's
  // corner (100, 50) is added.
  EXPECT_EQ(desktop.window_rect(edit), (Rect{150, 200, 150 + 190, 200 + 34}));
  desktop.set_title(edit, "  note ");
  // Sent to the edit box itself, so the post helper, which writes to the overlay window, cannot be
  // used.
  desktop.post_message(edit, kWmKeyDown, kVkReturn, 0);
  settle();
  settle();
  auto snap = service.snapshot();
  EXPECT_FALSE(snap.editing);
  EXPECT_EQ(snap.annotations, 1u);
  EXPECT_FALSE(desktop.is_window(edit));
  EXPECT_EQ(desktop.focus(), service.hwnd());
}

TEST_F(OverlayFixture, PaintsTheThreeCasesAndTheBusyDim) {
  // Black laid over a channel at the given opacity, in whole numbers. At 82 a red of 200 becomes
  // 200 * 173 / 255 = 135; at 138 it becomes 200 * 117 / 255 = 91.
  auto dimmed = [](int v, int opacity) { return v * (255 - opacity) / 255; };
  // Allows a difference of one, so the painter may round where this formula cuts off.
  auto near = [](int a, int b) { return std::abs(a - b) <= 1; };
  send(StartSession{session(1)});
  // Choosing: the whole screen at 82, the accent frame at the edge, the hint box at the top.
  auto px = surface->pixel(200, 200);
  EXPECT_TRUE(near(px[2], dimmed(200, kDimChoosing))) << int(px[2]);
  // Pixels read back as blue, green, red, so the accent (139, 92, 246) appears here in reverse.
  EXPECT_EQ(surface->pixel(1, 150), (std::array<std::uint8_t, 3>{246, 92, 139}));
  EXPECT_EQ(surface->pixel(200, 84), (std::array<std::uint8_t, 3>{30, 22, 20}));
  // A highlighted window: 138 outside, the frame itself untouched inside.
  send(WindowRects{1, {{50, 50, 150, 150}}}, kWakeWindowRects);
  // A move with no button held: the pointer only hovers at (100, 100), inside the rectangle just
  // sent, and that highlights it.
  post(kWmMouseMove, 0, make_lparam(100, 100));
  EXPECT_EQ(surface->pixel(100, 100)[2], 200);
  EXPECT_TRUE(near(surface->pixel(20, 20)[2], dimmed(200, kDimOutside)));
  // A selection: undimmed inside, the toolbar panel painted below it.
  drag({20, 20}, {120, 120});
  EXPECT_EQ(surface->pixel(60, 60)[2], 200);
  EXPECT_TRUE(near(surface->pixel(300, 20)[2], dimmed(200, kDimOutside)));
  OverlayState probe;
  probe.session = session(1);
  probe.width = 400, probe.height = 300;
  probe.has_selection = true, probe.selection = {20, 20, 120, 120};
  auto bar = toolbar_layout(probe);
  ASSERT_TRUE(bar);
  EXPECT_EQ(surface->pixel(bar->panel.left + 3, bar->panel.top + 66), (std::array<std::uint8_t, 3>{30, 22, 20}));
  // The size label: right of the selection, its bottom at the selection's.
  auto label = size_label_box(probe, 15);
  ASSERT_TRUE(label);
  // The left edge is 6 past the selection's right edge of 120, and the bottom is the selection's
  // own 120.
  EXPECT_EQ(*label, (Rect{126, 92, 126 + 140, 120}));
  EXPECT_EQ(surface->pixel(label->left + 3, label->top + 14), (std::array<std::uint8_t, 3>{30, 22, 20}));
}

}  // namespace
}  // namespace norlet::native_screenshot
