/*
 * Tests the base64 and UTF-8 helpers and the password sealing built on them. A password is sealed
 * with a key and an entropy text, and the blob is carried as base64; opening it goes the other way
 * and ends with a UTF-8 check. The sealing tests put a data-protection service with its key in a
 * temporary folder into the global services and restore the earlier one afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "platform/services.h"
#include "session/password_protection.h"
#include "temp_dir.h"

namespace norlet::session {
namespace {

// Built from iterators, so zero bytes survive.
std::string as_text(const std::vector<std::uint8_t>& b) { return std::string(b.begin(), b.end()); }

TEST(Base64, DecodesGroupByGroup) {
  // The middle field is the decoded bytes when ok is true and the error text otherwise. Groups of
  // four are decoded one by one, so padding may stand in the middle: "QQ==" gives A, "QUJD" gives
  // ABC, together AABC. The number in an error is the byte's unsigned value, so 0xE4 reads 228.
  struct Case {
    std::string text;
    std::string bytes_or_error;
    bool ok;
  } cases[] = {
      {"QQ==", "A", true},
      {"QUI=", "AB", true},
      {"QUJD", "ABC", true},
      {"QQ==QUJD", "AABC", true},
      {"", "", true},
      {"Q===", "@", true},  // two or more "=" give one byte
      {"QUJ", "truncated base64", false},
      {"QUJDQ", "truncated base64", false},
      {"QU*D", "invalid base64 char 42", false},
      {"!AAA", "invalid base64 char 33", false},
      {"\xE4\xB8\xAD" "A", "invalid base64 char 228", false},
  };
  for (const auto& c : cases) {
    auto got = base64_decode(c.text);
    // ASSERT, because the next line reads the value or the error according to ok, and reading the
    // wrong one is undefined.
    ASSERT_EQ(got.has_value(), c.ok) << c.text;
    EXPECT_EQ(c.ok ? as_text(*got) : got.error(), c.bytes_or_error) << c.text;
  }
}

TEST(Base64, EncodesWithPadding) {
  // The last sample is given its length, since it starts with a zero byte that would end a C
  // string at once.
  for (std::string s : std::vector<std::string>{"", "A", "AB", "ABC", "ABCD", std::string("\0\xff\x10", 3)}) {
    auto encoded = base64_encode({s.begin(), s.end()});
    // Padding fills the last group: one byte still makes four characters.
    EXPECT_EQ(encoded.size() % 4, 0u);
    EXPECT_EQ(as_text(*base64_decode(encoded)), s);
  }
  EXPECT_EQ(base64_encode({'A'}), "QQ==");
  EXPECT_EQ(base64_encode({'A', 'B'}), "QUI=");
}

TEST(Utf8, DescribesTheFirstFault) {
  // An empty error means valid text. 0xE4 opens a three-byte character: followed by 0x41 the bad
  // part is one byte, after a good second byte it is two, and when the text simply ends it is
  // called incomplete instead of invalid.
  struct Case {
    std::string bytes;
    std::string error;
  } cases[] = {
      {"ok \xE4\xB8\xAD", ""},
      {"a\xFF", "invalid utf-8 sequence of 1 bytes from index 1"},
      {"ab\xE4\x41", "invalid utf-8 sequence of 1 bytes from index 2"},
      {"\xE4\xB8\x41", "invalid utf-8 sequence of 2 bytes from index 0"},
      {"\xED\xA0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // a surrogate
      {"xy\xE4\xB8", "incomplete utf-8 byte sequence from index 2"},
      {"\xF0\x9F\x98", "incomplete utf-8 byte sequence from index 0"},
  };
  for (const auto& c : cases) {
    auto got = utf8_text({c.bytes.begin(), c.bytes.end()});
    if (c.error.empty()) {
      EXPECT_TRUE(got.has_value()) << c.bytes;
    } else {
      ASSERT_FALSE(got.has_value()) << c.bytes;
      EXPECT_EQ(got.error(), c.error);
    }
  }
}

// Gives each test a fresh key folder. The service is process-wide, so the earlier one is kept
// while the fixture is constructed and put back at the end.
struct Protection : testing::Test {
  test::TempDir dir;
  std::shared_ptr<platform::DataProtection> saved = platform::services().data_protection;
  void SetUp() override {
    platform::services().data_protection = std::make_shared<platform::SecretboxDataProtection>(dir.path());
  }
  void TearDown() override { platform::services().data_protection = saved; }
};

TEST_F(Protection, RoundTripIsRealCiphertext) {
  const std::string plain = "s3cret-密码";
  auto sealed = encrypt_password(plain, kDefaultPasswordEntropy);
  ASSERT_TRUE(sealed) << sealed.error();
  auto blob = *base64_decode(*sealed);
  // search returns end when the plain bytes occur nowhere in the blob.
  EXPECT_EQ(std::search(blob.begin(), blob.end(), plain.begin(), plain.end()), blob.end());
  EXPECT_NE(*sealed, base64_encode({plain.begin(), plain.end()}));
  EXPECT_NE(*encrypt_password(plain, kDefaultPasswordEntropy), *sealed) << "every sealing has its own nonce";
  EXPECT_EQ(*decrypt_password(*sealed, kDefaultPasswordEntropy), plain);
  // An empty password is sealed and opened like any other, not treated as missing.
  EXPECT_EQ(*decrypt_password(*encrypt_password("", kDefaultPasswordEntropy), kDefaultPasswordEntropy), "");
}

TEST_F(Protection, RejectsAlteredOtherKeyOrOtherEntropy) {
  auto sealed = *encrypt_password("hunter2", kDefaultPasswordEntropy);
  auto blob = *base64_decode(sealed);
  // Flips a single bit in the middle of the blob, which is enough for opening to fail.
  blob[blob.size() / 2] ^= 1;
  EXPECT_EQ(decrypt_password(base64_encode(blob), kDefaultPasswordEntropy).error(), "CryptUnprotectData failed");
  EXPECT_EQ(decrypt_password(sealed, "another entropy").error(), "CryptUnprotectData failed");
  // Valid base64 for three bytes, so it passes decoding and fails only when opened.
  EXPECT_EQ(decrypt_password("QUJD", kDefaultPasswordEntropy).error(), "CryptUnprotectData failed");

  test::TempDir other;
  // Another folder means another key; the blob and the entropy are unchanged, so the key alone
  // makes the difference.
  platform::services().data_protection = std::make_shared<platform::SecretboxDataProtection>(other.path());
  EXPECT_EQ(decrypt_password(sealed, kDefaultPasswordEntropy).error(), "CryptUnprotectData failed");
}

TEST_F(Protection, AKeyThatCannotBeWrittenSaysWhatFailed) {
  // A data folder that cannot be made, as on a full disk.
  std::ofstream(dir.path() / "file") << "x";
  // The parent of this folder is a regular file, so the folder cannot be created whatever rights
  // the test runs with.
  platform::services().data_protection = std::make_shared<platform::SecretboxDataProtection>(dir.path() / "file" / "data");
  auto sealed = encrypt_password("hunter2", kDefaultPasswordEntropy);
  ASSERT_FALSE(sealed);
  // Only the start is compared, since the reason after it depends on the system.
  EXPECT_EQ(sealed.error().rfind("sealing the password with the data-protection key failed: ", 0), 0u) << sealed.error();
  EXPECT_EQ(sealed.error().find("Crypt"), std::string::npos) << sealed.error();
}

TEST_F(Protection, InvalidUtf8InsideTheBlob) {
  auto dp = platform::services().data_protection;
  std::string entropy(kDefaultPasswordEntropy);
  // Sealed directly through the service to get bytes that are not text into a valid blob. 0xC3
  // opens a two-byte character and nothing follows, hence index 2. The entropy must match, or
  // opening would fail before the text check.
  auto blob = *dp->protect({'o', 'k', 0xC3}, {entropy.begin(), entropy.end()});
  EXPECT_EQ(decrypt_password(base64_encode(blob), entropy).error(), "incomplete utf-8 byte sequence from index 2");
}

TEST_F(Protection, KeyFileIsPrivate) {
  // Sealing something first makes sure that the key file exists.
  ASSERT_TRUE(encrypt_password("x", kDefaultPasswordEntropy));
  struct stat st {};
  ASSERT_EQ(::stat((dir.path() / "data-protection.key").c_str(), &st), 0);
  // The mask drops the file type bits; what remains is read and write for the owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace norlet::session
