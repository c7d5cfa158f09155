/*
 * Checks the text helpers of the import: decoding by byte order mark, cleaning source names,
 * finding extensions, trimming and picking a record id. Each test feeds literal bytes to one
 * function and compares the result. Non-ASCII input is mostly spelled as hex escapes so that the
 * exact bytes, including broken ones, are visible.
 */
#include <gtest/gtest.h>

#include "import_probe/source_record.h"
#include "import_probe/text.h"

namespace norlet::import_probe {
namespace {

// For a failing case with an empty text, only the failure is checked, not its code or message.
struct DecodeCase {
  std::string bytes;
  std::string text;  // expected text, or the error message
  bool ok;
};

// Strings with zero bytes are given an explicit length, or they would end at the first one. After
// the mark FF FE, the bytes 3D D8 00 DE are the units D83D and DE00, a pair that makes U+1F600.
// Three bytes after the mark leave half a unit and count as incomplete, while a surrogate without
// its partner is invalid text.
TEST(DecodeImportText, ChoosesTheEncodingByItsMark) {
  const DecodeCase cases[] = {
      {"a,b", "a,b", true},
      {"\xEF\xBB\xBF" "a,b", "a,b", true},
      {"\xEF\xBB", "", false},  // a cut-off mark is not UTF-8
      {std::string("\xFF\xFE" "a\0,\0b\0", 8), "a,b", true},
      {std::string("\xFE\xFF\0a\0,\0b", 8), "a,b", true},
      {std::string("\xFF\xFE" "=\xD8\x00\xDE", 6), "\U0001F600", true},
      {std::string("\xFF\xFE" "a\0b", 5), "The UTF-16 import contains an incomplete character.", false},
      {std::string("\xFF\xFE" "=\xD8" "a\0", 6), "The UTF-16 import contains invalid text.", false},
      {std::string("\xFF\xFE\x00\xDC", 4), "The UTF-16 import contains invalid text.", false},
      {std::string("\xFF\xFE" "=\xD8", 4), "The UTF-16 import contains invalid text.", false},
      {std::string("a\0b\0", 4), std::string("a\0b\0", 4), true},  // no mark: read as UTF-8
      {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", "Import text must use UTF-8 or UTF-16.", false},
      {"\xC0\xAF", "Import text must use UTF-8 or UTF-16.", false},        // overlong
      {"\xED\xA0\x80", "Import text must use UTF-8 or UTF-16.", false},    // surrogate
      {"\xF4\x90\x80\x80", "Import text must use UTF-8 or UTF-16.", false},  // above U+10FFFF
      {"abc\xE2\x82", "Import text must use UTF-8 or UTF-16.", false},     // cut short
  };
  for (const auto& c : cases) {
    auto got = decode_import_text(c.bytes);
    // ASSERT stops here because the lines below read either the value or the error, and only one
    // exists.
    ASSERT_EQ(got.has_value(), c.ok) << testing::PrintToString(c.bytes);
    if (c.ok) {
      EXPECT_EQ(*got, c.text);
    } else if (!c.text.empty()) {
      EXPECT_EQ(got.error().code, "INVALID_IMPORT_ENCODING");
      EXPECT_EQ(got.error().message, c.text);
    }
  }
}

// A trailing slash or "." is ignored, but a final "..", an empty path or invalid UTF-8 gives
// "import-data". A name made only of control characters becomes empty instead.
TEST(SourceNames, KeepTheLastComponentWithoutControls) {
  const std::pair<std::string, std::string> cases[] = {
      {"/home/u/Tasks.csv", "Tasks.csv"},
      {"a/../x.csv", "x.csv"},
      {"dir\\sub\\x.csv", "x.csv"},
      {"folder/", "folder"},
      {"folder/.", "folder"},
      {"/", "import-data"},
      {"", "import-data"},
      {"a/..", "import-data"},
      {"bad\xFFname.csv", "import-data"},
      {"tab\there\xC2\x85.csv", "tabhere.csv"},
      {"\x01\x7F", ""},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(sanitize_source_name(path), name) << path;
  EXPECT_EQ(sanitize_source_name(std::string(300, 'n')), std::string(255, 'n'));
  std::string wide;
  for (int i = 0; i < 300; ++i) wide += "\xE6\x97\xA5";  // 日
  // The limit counts characters, not bytes: 255 of these three-byte characters remain, 765 bytes.
  EXPECT_EQ(sanitize_source_name(wide).size(), 255u * 3);
}

// A dot that only leads the name starts no extension, whereas "x." has an empty one. Lowercasing
// goes beyond ASCII, as É becomes é.
TEST(SourceNames, ExtensionIsAfterTheLastDot) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"Tasks.ZIP", "zip"}, {".zip", std::nullopt},  {"..", std::nullopt}, {"noext", std::nullopt},
      {"a.b.CSV", "csv"},   {".hidden.ics", "ics"}, {"x.", ""},            {"x.\xC3\x89", "\xC3\xA9"},
  };
  for (const auto& [name, ext] : cases) EXPECT_EQ(name_extension(name), ext) << name;
}

TEST(Trim, RemovesUnicodeWhiteSpace) {
  EXPECT_EQ(trim("\xE3\x80\x80 a b\xC2\xA0\t"), "a b");
  EXPECT_EQ(trim("\xE2\x80\x8B"), "\xE2\x80\x8B");  // zero-width space is not white space
  EXPECT_EQ(trim("   "), "");
}

// Blank text and arrays are passed over, so a falls through to uid and d to 1.5. Numbers and
// booleans become text. Blankness ignores spaces, yet a usable value such as " x " is returned
// untrimmed.
TEST(FirstFieldText, FirstUsableNameDecides) {
  RecordFields a{{"ID", "  "}, {"uid", 7}};
  EXPECT_EQ(record_id(a), "7");
  RecordFields b{{"Id", "a"}, {"id", "b"}};
  EXPECT_EQ(record_id(b), "a");
  RecordFields c{{"ID", nullptr}, {"id", "b"}, {"task_id", true}};
  EXPECT_EQ(record_id(c), "true");  // a null ID hides the later id
  RecordFields d{{"id", Json::array({1})}, {"uid", 1.5}};
  EXPECT_EQ(record_id(d), "1.5");
  RecordFields e{{"id", " x "}};
  EXPECT_EQ(record_id(e), " x ");
  EXPECT_EQ(record_id(RecordFields{}), std::nullopt);
}

}  // namespace
}  // namespace norlet::import_probe
