/*
 * Checks how the overlay's texts and colours get from a page into the process, and what a wrong
 * record does. Records are sent through the page's command as a real page would send them, then
 * compared with the labels currently in force. Those labels are shared by the whole process, so
 * each test starts and ends with a reset. One accepted form, the plain array, is given straight to
 * the reader instead.
 */
#include <gtest/gtest.h>

#include "framework/json.h"
#include "native_screenshot/screenshot_labels.h"
#include "test_app.h"

namespace norlet::native_screenshot {
namespace {

using test::await;

// The order matters: the array form of the record is filled from this list by position. These 21
// texts and the two colours make the 23 elements that the length error names.
const char* const kTextFields[] = {"rect", "arrow", "text", "mosaic", "undo", "save", "saveAs", "saveAsTitle",
                                   "recognizeText", "recognizing", "createTodo", "addNote", "ocrEmpty",
                                   "ocrResultOpened", "todoCreated", "noteCreated", "actionFailed", "cancel",
                                   "confirm", "modeActive", "hint"};

// The record a page sends: each text is its field name, then the two colours.
Json record() {
  Json r = Json::object();
  // Each value contains its own key, so a text stored in the wrong field shows.
  for (const char* f : kTextFields) r[f] = std::string("T-") + f;
  r["accentRgb"] = {1, 2, 3};
  r["dangerRgb"] = {250, 0, 9};
  return r;
}

// A valid record with one field replaced, so a rejection can only come from that field.
Json with(std::string key, Json value) {
  Json r = record();
  r[key] = std::move(value);
  return r;
}

class ScreenshotLabels : public ::testing::Test {
 protected:
  void SetUp() override { reset_screenshot_labels_for_test(); }
  void TearDown() override { reset_screenshot_labels_for_test(); }

  std::optional<framework::Answer> send(Json labels) {
    auto f = page->invoke("set_native_screenshot_labels", {{"labels", std::move(labels)}});
    return await(f);
  }

  test::RunningApp run;
  // Opened from run, so it must be declared after it.
  std::shared_ptr<framework::ScriptedPage> page = run.open_page("main");
};

TEST_F(ScreenshotLabels, StartsWithNoTextsAndTheDefaultColours) {
  auto start = current_screenshot_labels();
  EXPECT_EQ(start.hint, "");
  EXPECT_EQ(start.rect, "");
  EXPECT_EQ(start.accentRgb, (Rgb{139, 92, 246}));
  EXPECT_EQ(start.dangerRgb, (Rgb{220, 38, 38}));
}

TEST_F(ScreenshotLabels, AcceptsTheRecordAsObjectOrArrayAndIgnoresExtraKeys) {
  Json extra = record();
  extra["unknown"] = 5;
  auto answer = send(extra);
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->ok);
  // Success carries no data, so the answer is a JSON null.
  EXPECT_EQ(answer->json, "null");
  auto now = current_screenshot_labels();
  EXPECT_EQ(now.rect, "T-rect");
  EXPECT_EQ(now.ocrResultOpened, "T-ocrResultOpened");
  EXPECT_EQ(now.hint, "T-hint");
  EXPECT_EQ(now.accentRgb, (Rgb{1, 2, 3}));
  EXPECT_EQ(now.dangerRgb, (Rgb{250, 0, 9}));

  Json positional = Json::array();
  for (const char* f : kTextFields) positional.push_back(std::string("P-") + f);
  positional.push_back({7, 8, 9});
  positional.push_back({0, 0, 0});
  // Only parsed, not sent, so the labels in force stay those of the object above.
  auto parsed = read_screenshot_labels(positional);
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(parsed->arrow, "P-arrow");
  EXPECT_EQ(parsed->modeActive, "P-modeActive");
  EXPECT_EQ(parsed->accentRgb, (Rgb{7, 8, 9}));
}

TEST_F(ScreenshotLabels, RejectsAWrongRecordAndKeepsThePreviousOne) {
  // A good record goes in first, so the final comparison is against set labels and not the
  // defaults.
  ASSERT_TRUE(send(record())->ok);
  const auto before = current_screenshot_labels();
  Json missing = record();
  missing.erase("hint");
  const std::string prefix = "invalid args `labels` for command `set_native_screenshot_labels`: ";
  const struct {
    const char* name;
    Json labels;
    std::string reason;
  } cases[] = {
      {"a text", Json("labels"), "invalid type: string \"labels\", expected struct NativeScreenshotLabels"},
      {"null", Json(nullptr), "invalid type: null, expected struct NativeScreenshotLabels"},
      {"a short array", Json::array({"a", "b"}),
       "invalid length 2, expected struct NativeScreenshotLabels with 23 elements"},
      {"a missing key", missing, "missing field `hint`"},
      {"a number for a text", with("undo", 3), "invalid type: integer `3`, expected a string"},
      {"two colour values", with("accentRgb", {1, 2}), "invalid length 2, expected an array of length 3"},
      {"four colour values", with("dangerRgb", {1, 2, 3, 4}), "invalid length 4, expected an array of length 3"},
      {"a colour above 255", with("accentRgb", {1, 2, 256}), "invalid value: integer `256`, expected u8"},
      {"a negative colour", with("dangerRgb", {-1, 2, 3}), "invalid value: integer `-1`, expected u8"},
      {"a fractional colour", with("dangerRgb", {1.5, 2, 3}), "invalid type: floating point `1.5`, expected i64"},
      {"a colour text", with("dangerRgb", "#fff"), "invalid type: string \"#fff\", expected an array of length 3"},
  };
  for (const auto& c : cases) {
    auto answer = send(c.labels);
    ASSERT_TRUE(answer) << c.name;
    EXPECT_FALSE(answer->ok) << c.name;
    // The error travels as a JSON string, so the expected text is dumped too, which adds the
    // quotes and escapes those inside it.
    EXPECT_EQ(answer->json, Json(prefix + c.reason).dump()) << c.name;
  }
  // Checked once after all the cases: a single partly applied record, such as one good colour
  // beside a bad one, would show here.
  EXPECT_EQ(current_screenshot_labels(), before);
}

}  // namespace
}  // namespace norlet::native_screenshot
