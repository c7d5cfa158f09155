// The note invitation and share-response popups: off-screen until their page
// reveals them, built one at a time under the popup gate.
#include "core/app_credentials.h"
#include "notes/note_popups.h"
#include "popup_fixture.h"
#include "window_kit/popup_gate.h"

namespace norlet {
namespace {

struct NotePopups : test::PopupFixture {
  // The scripts that handed the page its data; the page-load scripts interleave.
  std::vector<std::string> handovers(const std::string& label) {
    std::vector<std::string> out;
    for (auto& e : v.backend().page(label)->evals()) {
      if (e.find("__applyNoteInviteData") != std::string::npos) out.push_back(e);
    }
    return out;
  }
  Json invite(const std::string& note_id) {
    return {{"noteId", note_id}, {"noteTitle", "T"}, {"fromUserDisplay", "Ann"}, {"shareMemberId", "m1"}};
  }
  // The window label is made from the share id and the status, so these two vary between calls.
  Json response(const std::string& share_id, const std::string& status) {
    return {{"noteId", "n"}, {"noteTitle", "T"}, {"memberName", "Bo"}, {"status", status}, {"shareId", share_id}};
  }
};

TEST_F(NotePopups, InviteIsBuiltHiddenMarkedOffScreenThenHandedItsData) {
  auto creds = app.state<AppCredentials>();
  creds->set_token("tok");
  creds->set_server("http://127.0.0.1:9");
  creds->set_theme("mint");
  ASSERT_EQ(call("show_note_invite_popup", invite("n1")).second, nullptr);
  auto popup = window("note-invite-n1");
  ASSERT_TRUE(popup);
  EXPECT_EQ(popup->url(), "note-invite-popup.html?theme=mint");
  const auto& o = popup->options();
  // These are the options at creation. Once the command has answered, the window is visible but
  // parked far to the left, so its page runs unseen.
  EXPECT_TRUE(!o.visible && !o.focused && o.always_on_top && o.skip_taskbar && !o.resizable && !o.maximizable);
  EXPECT_EQ(app.desktop().get_prop(popup->hwnd(), "QuonWidgetPopup"), 1);
  EXPECT_TRUE(popup->is_visible());
  EXPECT_EQ(rect("note-invite-n1").left, -9999);
  Json data = test::json_after(popup->init_scripts()[1], "window.__NOTE_INVITE_DATA__ = ");
  // The label is included, so the page can name its own window in the reveal command.
  EXPECT_EQ(data.dump(),
            R"({"noteId":"n1","noteTitle":"T","fromUserDisplay":"Ann","shareMemberId":"m1","label":"note-invite-n1",)"
            R"("token":"tok","serverUrl":"http://127.0.0.1:9","theme":"mint"})");
  // The same data goes out twice: the init script serves a page that is still loading, and the
  // evaluated script one that already has its apply function.
  auto evals = handovers("note-invite-n1");
  ASSERT_EQ(evals.size(), 1u);
  EXPECT_TRUE(evals.back().starts_with("(function(){window.__NOTE_INVITE_DATA__={"));
  EXPECT_TRUE(evals.back().ends_with(
      "};if(window.__applyNoteInviteData)window.__applyNoteInviteData(window.__NOTE_INVITE_DATA__);})();"));

  // A second show for the note only hands over the data again.
  ASSERT_EQ(call("show_note_invite_popup", invite("n1")).second, nullptr);
  EXPECT_EQ(window("note-invite-n1"), popup);
  EXPECT_EQ(handovers("note-invite-n1").size(), 2u);

  // Never revealed: the fallback places it.
  EXPECT_TRUE(advance_until([&] { return rect("note-invite-n1").left > 0; }, 550, 700));
  // This is where the reveal command puts the popup at scale 1, so a page that never reports back
  // still ends up on screen.
  EXPECT_EQ(rect("note-invite-n1"), (platform::Rect{1460, 780, 1900, 1020}));
}

TEST_F(NotePopups, ShareResponseLabelsAndPage) {
  app.state<AppCredentials>()->set_theme("mint");
  call("show_share_response_popup", response("s1", "accepted"));
  call("show_share_response_popup", response("s1", "rejected"));
  call("show_share_response_popup", response("", "accepted"));
  // The status is part of the label, so two answers to one share get a popup each; an empty share
  // id leaves two hyphens in a row.
  EXPECT_TRUE(window("share-resp-s1-accepted") && window("share-resp-s1-rejected") && window("share-resp--accepted"));
  auto popup = window("share-resp-s1-accepted");
  // This page gets no theme in its address or its data, though one is held.
  EXPECT_EQ(popup->url(), "share-response-popup.html");
  Json data = test::json_after(popup->init_scripts()[1], "window.__SHARE_RESP_DATA__ = ");
  // No credentials were set here, so the token is empty and the server address is the default.
  EXPECT_EQ(data.dump(),
            R"({"noteId":"n","noteTitle":"T","memberName":"Bo","status":"accepted","label":"share-resp-s1-accepted",)"
            R"("token":"","serverUrl":"http://127.0.0.1:8000"})");
  app.state<AppCredentials>()->set_theme("");
  call("show_note_invite_popup", invite("n2"));
  // An empty theme drops the query altogether instead of sending an empty value.
  EXPECT_EQ(window("note-invite-n2")->url(), "note-invite-popup.html");
}

TEST_F(NotePopups, RevealKeepsTheFixedHeightAtTheMonitorsBottomRight) {
  struct Case {
    const char* command;
    std::string label;
    double reported;
    double scale;
    platform::Rect want;
  } cases[] = {
      {"reveal_note_invite_popup", "note-invite-n1", 500, 1, {1460, 780, 1900, 1020}},
      {"reveal_share_response_popup", "share-resp-s-accepted", 120, 1, {1460, 830, 1900, 1020}},
      {"reveal_note_invite_popup", "note-invite-n1", 100, 1.5, {2190, 1170, 2850, 1530}},
  };
  call("show_note_invite_popup", invite("n1"));
  call("show_share_response_popup", response("s", "accepted"));
  // The reported heights have no effect. At scale 1 the invitation is 440 by 240 and the response
  // 440 by 190, both 20 from the right and 60 from the bottom: 1920 - 20 - 440 = 1460. At 1.5 the
  // width becomes 660 and the gaps 30 and 90.
  for (const auto& c : cases) {
    // The monitor is replaced before each reveal, so the third row also shows that an already
    // revealed popup is placed anew at the new scale.
    one_monitor(static_cast<int>(1920 * c.scale), static_cast<int>(1080 * c.scale), c.scale);
    EXPECT_EQ(call(c.command, {{"label", c.label}, {"height", c.reported}}).second, nullptr);
    EXPECT_EQ(rect(c.label), c.want) << c.label << " at " << c.scale;
    EXPECT_TRUE(window(c.label)->is_focused());
  }
  // Unknown labels and note ids are answered with null, so a late reveal or a second close is no
  // error.
  EXPECT_EQ(call("reveal_note_invite_popup", {{"label", "note-invite-none"}, {"height", 1}}).second, nullptr);
  EXPECT_EQ(call("close_note_invite_popup", {{"noteId", "n1"}}).second, nullptr);
  EXPECT_EQ(call("close_note_invite_popup", {{"noteId", "none"}}).second, nullptr);
  v.flush_main();
  EXPECT_FALSE(window("note-invite-n1"));
}

TEST_F(NotePopups, ShowsWaitForTheGateAndReleaseIt) {
  auto gate = app.state<window_kit::PopupGate>();
  auto held = gate->try_acquire();
  ASSERT_TRUE(held);
  auto page = v.backend().page("probe");
  // Sent without waiting for the answer, because neither command can finish while the permit is
  // held; a blocking call would hang here.
  auto first = page->invoke("show_note_invite_popup", invite("a"));
  auto second = page->invoke("show_share_response_popup", response("s", "accepted"));
  // Two waiters show that both commands have reached the gate, so the missing window below is due
  // to the gate and not to a late start.
  ASSERT_TRUE(test::eventually([&] { return gate->waiting() == 2; }));
  EXPECT_FALSE(window("note-invite-a"));
  // Gives up the permit. One waiter can go on, and the other then depends on that one handing the
  // permit back.
  held.reset();
  ASSERT_TRUE(test::await(first));
  ASSERT_TRUE(test::await(second));
  EXPECT_TRUE(window("note-invite-a") && window("share-resp-s-accepted"));
  // The permit goes back just after the answer.
  EXPECT_TRUE(test::eventually([&] { return !gate->held(); }));
  // A bad call is answered at once, without the gate.
  held = gate->try_acquire();
  // Everything but the note id is missing. If such a call queued for the permit it would not be
  // answered, since this test still holds it.
  auto bad = call("show_note_invite_popup", {{"noteId", "x"}});
  EXPECT_FALSE(bad.first);
}

}  // namespace
}  // namespace norlet
