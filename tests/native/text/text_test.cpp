// The UTF-8 policies, white space and lower-casing on one table of inputs.
#include <gtest/gtest.h>

#include "text/ascii_utf8.h"
#include "text/lower_case.h"
#include "text/utf8.h"
#include "text/white_space.h"

namespace norlet::text {
namespace {

constexpr const char* R = "\xEF\xBF\xBD";  // U+FFFD

struct Utf8Case {
  const char* name;
  std::string bytes;
  std::string per_byte;  // ReplacePerByte
  std::string maximal;   // ReplaceMaximalSubpart
  std::string strict;    // the strict reader's fault text; empty when valid
};

// R is a pointer and not a literal, so it cannot be joined to its neighbours by writing them side
// by side. This joins the parts at run time.
std::string cat(std::initializer_list<std::string> parts) {
  std::string out;
  for (auto& p : parts) out += p;
  return out;
}

// The two repaired columns differ only in the last three rows, where a sequence begins well and is
// then cut off: E4 B8 before "z" gives two marks per byte but one for the whole piece. E0 80 is
// already wrong at its second byte, so E0 stands alone and both policies agree. The strict text
// says "incomplete" only when the input itself ends inside a sequence.
const Utf8Case kUtf8Cases[] = {
    {"empty", "", "", "", ""},
    {"ascii", "plain", "plain", "plain", ""},
    {"every length", "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80",
     "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", ""},
    {"lone continuation", "a\x80z", cat({"a", R, "z"}), cat({"a", R, "z"}), "invalid utf-8 sequence of 1 bytes from index 1"},
    {"never a lead", "\xC0\xAF\xFF", cat({R, R, R}), cat({R, R, R}), "invalid utf-8 sequence of 1 bytes from index 0"},
    {"overlong three", "\xE0\x80\x80", cat({R, R, R}), cat({R, R, R}), "invalid utf-8 sequence of 1 bytes from index 0"},
    {"surrogate", "\xED\xA0\x80", cat({R, R, R}), cat({R, R, R}), "invalid utf-8 sequence of 1 bytes from index 0"},
    {"past U+10FFFF", "\xF4\x90\x80\x80", cat({R, R, R, R}), cat({R, R, R, R}),
     "invalid utf-8 sequence of 1 bytes from index 0"},
    {"truncated inside", "\xE4\xB8z", cat({R, R, "z"}), cat({R, "z"}), "invalid utf-8 sequence of 2 bytes from index 0"},
    {"four cut after three", "\xF0\x9F\x98z", cat({R, R, R, "z"}), cat({R, "z"}),
     "invalid utf-8 sequence of 3 bytes from index 0"},
    {"ends inside", "ok\xF0\x9F\x98", cat({"ok", R, R, R}), cat({"ok", R}), "incomplete utf-8 byte sequence from index 2"},
};

TEST(Utf8, EachPolicyOnEachCase) {
  for (const auto& c : kUtf8Cases) {
    EXPECT_EQ(repair_utf8(c.bytes, Utf8Policy::ReplacePerByte), c.per_byte) << c.name;
    EXPECT_EQ(repair_utf8(c.bytes, Utf8Policy::ReplaceMaximalSubpart), c.maximal) << c.name;
    auto strict = to_utf8(c.bytes, Utf8Policy::Strict);
    // A valid input has no error to describe, so it is compared as an empty string, which is also
    // how the table marks valid rows.
    EXPECT_EQ(strict ? "" : describe(strict.error()), c.strict) << c.name;
    EXPECT_EQ(is_valid_utf8(c.bytes), c.strict.empty()) << c.name;
    // Decoding and encoding again gives the repaired text.
    EXPECT_EQ(encode_utf8(*decode_utf8(c.bytes, Utf8Policy::ReplaceMaximalSubpart)), c.maximal) << c.name;
  }
}

TEST(Utf8, Utf16KeepsSupplementaryCharactersAsPairs) {
  // The last character is U+1F600. Less 0x10000 that leaves 0xF600, whose upper ten bits 0x3D give
  // 0xD83D and whose lower ten bits 0x200 give 0xDE00.
  EXPECT_EQ(to_utf16("a\xE4\xB8\xAD\xF0\x9F\x98\x80"), (std::u16string{u'a', 0x4E2D, 0xD83D, 0xDE00}));
  // The cut sequence of two bytes becomes one mark, as under the maximal subpart policy.
  EXPECT_EQ(to_utf16("\xE4\xB8z"), (std::u16string{0xFFFD, u'z'}));
}

struct SpaceCase {
  const char* name;
  std::string text;
  std::string trimmed;
};

// The Unicode spaces here take two or three bytes each and have to go as whole characters.
// Ill-formed bytes count as text, so trimming stops at them and leaves them unrepaired.
const SpaceCase kSpaceCases[] = {
    {"none", "a b", "a b"},
    {"ascii", " \t\r\na b\f\v ", "a b"},
    {"ideographic and no-break", "\xE3\x80\x80\xC2\xA0x\xE2\x80\xAF", "x"},
    {"line separator and NEL", "\xE2\x80\xA8x\xC2\x85", "x"},
    {"zero width space is not white space", "\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},
    {"ill-formed bytes stay", " \x80x\xE3 ", "\x80x\xE3"},
    {"only space", " \xE3\x80\x80 ", ""},
};

TEST(WhiteSpace, TrimAndBlank) {
  for (const auto& c : kSpaceCases) {
    EXPECT_EQ(trim(c.text), c.trimmed) << c.name;
    EXPECT_EQ(is_blank(c.text), c.trimmed.empty()) << c.name;
  }
  // The ASCII version removes the last space and then stops at the no-break space.
  EXPECT_EQ(trim_ascii(" \tx\xC2\xA0 "), "x\xC2\xA0");
}

TEST(LowerCase, AsciiRulesStayAsciiAndUnicodeRulesFoldEverything) {
  // The bytes C3 89 are a capital E with an acute accent. The ASCII rule leaves them alone, while
  // the Unicode rule below turns them into C3 A9.
  EXPECT_EQ(ascii_lower("CSV \xC3\x89T\xC3\x89"), "csv \xC3\x89t\xC3\x89");
  EXPECT_TRUE(ascii_iequals("Content-Type", "content-TYPE"));
  EXPECT_EQ(unicode_lower("CSV \xC3\x89T\xC3\x89"), "csv \xC3\xA9t\xC3\xA9");
  // The sigma begins the word, so it becomes the ordinary small sigma and not the form used at a
  // word's end.
  EXPECT_EQ(unicode_lower("\xCE\xA3\xCE\x91"), "\xCF\x83\xCE\xB1");  // Greek, root locale
}

}  // namespace
}  // namespace norlet::text
