#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

#include "platform/services.h"
#include "temp_dir.h"
#include "platform/sim/autostart.h"
#include "platform/sim/clipboard.h"
#include "platform/sim/notifications.h"
#include "platform/sim/opener.h"
#include "platform/sim/power_requests.h"
#include "platform/sim/screen_capture.h"

namespace norlet::platform {
namespace {

using test::TempDir;

Bytes bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST(DataProtection, RoundTripWithEntropyAndKeyFile) {
  TempDir dir;
  SecretboxDataProtection dp(dir.path());
  auto blob = dp.protect(bytes("refresh-token-123"), bytes("entropy"));
  ASSERT_TRUE(blob) << blob.error();
  struct stat st {};
  ASSERT_EQ(::stat(dp.key_path().c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries, leaving the permissions: read and
  // write for the owner, nothing for anyone else.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(std::filesystem::file_size(dp.key_path()), 32u);
  auto plain = dp.unprotect(*blob, bytes("entropy"));
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(*plain, bytes("refresh-token-123"));
  // A second instance reads the same key file.
  SecretboxDataProtection again(dir.path());
  // A failed unprotect becomes an empty value here, which cannot equal the expected text, so it
  // shows up as a plain mismatch.
  EXPECT_EQ(again.unprotect(*blob, bytes("entropy")).value_or(Bytes{}), bytes("refresh-token-123"));
  EXPECT_NE(dp.protect(bytes("x"), {}).value(), dp.protect(bytes("x"), {}).value()) << "fresh nonce each time";
}

TEST(DataProtection, RejectsWhatItCannotTrust) {
  TempDir dir;
  SecretboxDataProtection dp(dir.path());
  auto blob = *dp.protect(bytes("secret"), bytes("e1"));
  struct Case {
    const char* name;
    // A function rather than stored bytes: each case that damages the blob changes its own copy,
    // so the damage cannot reach the next case.
    std::function<Bytes()> blob;
    Bytes entropy;
  };
  // The first four cases present a damaged or foreign blob with the right entropy. The last two
  // present the intact blob, so there it is the entropy alone that must make unprotect fail.
  const Case cases[] = {
      {"one ciphertext byte flipped", [&] { auto b = blob; b.back() ^= 1; return b; }, bytes("e1")},
      {"nonce changed", [&] { auto b = blob; b[5] ^= 0x80; return b; }, bytes("e1")},
      {"truncated", [&] { return Bytes(blob.begin(), blob.begin() + 20); }, bytes("e1")},
      {"not a blob", [] { return bytes("plain text"); }, bytes("e1")},
      {"other entropy", [&] { return blob; }, bytes("e2")},
      {"no entropy", [&] { return blob; }, {}},
  };
  for (const auto& c : cases) {
    auto r = dp.unprotect(c.blob(), c.entropy);
    EXPECT_FALSE(r.has_value()) << c.name;
  }
  // A new directory gets its own key file, so even the intact blob with the right entropy must not
  // open.
  TempDir other;
  EXPECT_FALSE(SecretboxDataProtection(other.path()).unprotect(blob, bytes("e1"))) << "another user's key";
}

// The enable/disable sequence the autostart commands run, on both stores.
void autostart_behaviour(AutostartEntries& a, const std::function<void(bool)>& user_switch) {
  EXPECT_FALSE(autostart_on(a, "Norlet"));
  EXPECT_FALSE(a.delete_run("Norlet")) << "deleting a missing Run value fails";
  // The path contains a space and the command ends in one. The store has to hand back both
  // unchanged, as the read below compares the whole string.
  ASSERT_TRUE(a.write_run("Norlet", "/opt/Norlet Beta/norlet "));
  ASSERT_TRUE(a.write_approved("Norlet", approved_value_enabled()));
  EXPECT_EQ(a.read_run("Norlet"), "/opt/Norlet Beta/norlet ");
  EXPECT_TRUE(autostart_on(a, "Norlet"));
  ASSERT_TRUE(a.write_run("Norlet", "/opt/Norlet Beta/norlet ")) << "enabling twice is fine";
  // The switch leaves the Run value in place, so autostart_on cannot give its answer from the Run
  // value alone.
  user_switch(false);
  EXPECT_FALSE(autostart_on(a, "Norlet")) << "the user's switch-off wins over the Run value";
  EXPECT_TRUE(a.read_run("Norlet"));
  user_switch(true);
  EXPECT_TRUE(autostart_on(a, "Norlet"));
  // The approved value still says on at this point, so it is the missing Run value that turns
  // autostart off.
  ASSERT_TRUE(a.delete_run("Norlet"));
  EXPECT_FALSE(autostart_on(a, "Norlet"));
  EXPECT_TRUE(a.read_approved("Norlet")) << "disabling keeps the approved value";
}

TEST(Autostart, ApprovedValueRules) {
  platform::sim::AutostartEntries a;
  // The Run value stays the same for all cases, so the approved value alone decides each result.
  a.write_run("N", "cmd ");
  struct Case {
    std::vector<std::uint8_t> value;
    bool on;
  };
  // The first byte does not settle the answer: 0x03 followed by zeros in seven bytes counts as on,
  // while 0x02 with a nonzero last byte counts as off. Both values that count as off have twelve
  // bytes and a nonzero one after the fourth. An empty value counts as on.
  const Case cases[] = {{{}, true},
                        {{0x03, 0, 0, 0, 0, 0, 0}, true},
                        {approved_value_enabled(), true},
                        {{0x03, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, false},
                        {{0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9}, false}};
  for (const auto& c : cases) {
    a.write_approved("N", c.value);
    EXPECT_EQ(autostart_on(a, "N"), c.on) << c.value.size();
  }
}

TEST(Autostart, MemoryStandIn) {
  platform::sim::AutostartEntries a;
  autostart_behaviour(a, [&](bool on) { a.user_switch("Norlet", on); });
}

TEST(Autostart, XdgEntries) {
  TempDir dir;
  XdgAutostart a(dir.path());
  auto set_enabled_key = [&](bool on) {
    // What a desktop's start-up settings do: rewrite the enabled key.
    std::ifstream in(a.entry_path("Norlet"));
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // The key must already be in the file, or replace would throw out_of_range for npos. The
    // replaced stretch stops before the newline, so the lines that follow stay separate.
    auto pos = text.find("X-GNOME-Autostart-enabled=");
    text.replace(pos, text.find('\n', pos) - pos, std::string("X-GNOME-Autostart-enabled=") + (on ? "true" : "false"));
    std::ofstream(a.entry_path("Norlet")) << text;
  };
  autostart_behaviour(a, set_enabled_key);
  a.write_run("Norlet", "/opt/Norlet Beta/$HOME/a\"b\\c% ");
  std::ifstream in(a.entry_path("Norlet"));
  std::string text((std::istreambuf_iterator<char>(in)), {});
  // Exec is escaped in two layers. Quoting puts a backslash before the dollar sign, the quote and
  // the backslash, then each backslash is doubled for the desktop file, so the one backslash of
  // the path becomes four. The percent sign is doubled because a single one starts a field code.
  EXPECT_NE(text.find("Exec=\"/opt/Norlet Beta/\\\\$HOME/a\\\\\"b\\\\\\\\c%%\"\n"), std::string::npos) << text;
  // TryExec is a plain path, so it has the second layer only: no surrounding quotes, and the
  // percent sign stays single.
  EXPECT_NE(text.find("TryExec=/opt/Norlet Beta/$HOME/a\"b\\\\c%\n"), std::string::npos) << text;
  // Neither line above shows the trailing space of the command, yet read_run must return it.
  EXPECT_EQ(a.read_run("Norlet"), "/opt/Norlet Beta/$HOME/a\"b\\c% ");
  EXPECT_FALSE(a.write_run("../evil", "x")) << "names stay inside the autostart folder";
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "evil.desktop"));
}

TEST(StandIns, RecordWhatTheyAreAsked) {
  platform::sim::PowerRequests power;
  auto req = power.create("Norlet keep awake");
  ASSERT_TRUE(req);
  EXPECT_TRUE(power.set(*req, PowerRequestKind::SystemRequired));
  EXPECT_TRUE(power.active(PowerRequestKind::SystemRequired));
  EXPECT_TRUE(power.clear(*req, PowerRequestKind::SystemRequired));
  power.fail_create(true);
  EXPECT_FALSE(power.create("again"));
  EXPECT_EQ(power.calls().size(), 4u);

  platform::sim::Clipboard clip;
  ASSERT_TRUE(clip.set_text("hello"));
  EXPECT_EQ(clip.text(), "hello");
  RgbaImage img{2, 1, {1, 2, 3, 255, 4, 5, 6, 255}};
  ASSERT_TRUE(clip.set_image(img));
  EXPECT_EQ(clip.image(), img);
  EXPECT_FALSE(clip.text()) << "one buffer";
  // Three by three pixels at four bytes each need 36 bytes, so two bytes are refused.
  EXPECT_FALSE(clip.set_image({3, 3, {1, 2}}));

  platform::sim::ScreenCapture fb({0, 0, 40, 20});
  fb.fill({10, 0, 40, 20}, 200, 100, 50);
  // Rectangles are left, top, right, bottom, so this takes columns 8 to 11. The fill starts at
  // column 10, which puts the first filled pixel at byte 8 of the row, with blue first: 50, 100,
  // 200.
  auto frame = fb.capture({8, 5, 12, 7});
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->width, 4u);
  EXPECT_EQ(frame->bgrx[0], 0) << "left of the filled area";
  EXPECT_EQ((std::vector<std::uint8_t>(frame->bgrx.begin() + 8, frame->bgrx.begin() + 12)),
            (std::vector<std::uint8_t>{50, 100, 200, 255}));
  // The right edge at 50 passes the screen's 40, and the capture is refused rather than cut down
  // to the part that fits.
  EXPECT_FALSE(fb.capture({30, 0, 50, 10})) << "outside the screen";

  platform::sim::Opener opener;
  opener.open_url("https://example.invalid/");
  opener.open_path("/tmp/a b.txt");
  EXPECT_EQ(opener.opened().size(), 2u);
  opener.fail_with("no handler");
  EXPECT_EQ(opener.open_url("x:y").error(), "no handler");

  platform::sim::Notifier notes;
  ASSERT_TRUE(notes.show({"Reminder", "Stand up", ""}));
  EXPECT_EQ(notes.shown().front().title, "Reminder");

  EXPECT_TRUE(services().data_protection) << "the default slots are filled";
}

}  // namespace
}  // namespace norlet::platform
