/*
 * Checks a JSON reader that lifts long arrays of byte values out of a call's arguments into
 * strings, and the argument readers that later consume them. The plain parser serves as the
 * reference: what is not lifted must equal its result, and what is lifted must vanish from the
 * value and appear in byte_args or bytes. The second argument of read_envelope lowers the length
 * from which an array is lifted, which lets short texts reach that path.
 */
#include <gtest/gtest.h>

#include <string>

#include "framework/args.h"
#include "framework/envelope_reader.h"

namespace norlet::framework {
namespace {

// Writes n numbers as a JSON array, counting up from start and wrapping after 255; bytes() with
// the same arguments gives the string it should turn into.
std::string numbers(std::size_t n, unsigned start = 0) {
  std::string out = "[";
  for (std::size_t i = 0; i < n; ++i) out += (i ? "," : "") + std::to_string((start + i) % 256);
  return out + "]";
}
std::string bytes(std::size_t n, unsigned start = 0) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(static_cast<char>((start + i) % 256));
  return out;
}

// Whatever is not a long byte array reads exactly as the plain parser reads it.
TEST(EnvelopeReader, ReadsLikeTheParserWhereNoByteArrayIsTakenOut) {
  const char* texts[] = {
      R"({"cmd":"x","args":{"a":[1,2,3],"b":{"c":[256,-1,1.5,"s",null,true]},"d":[]},"key":"k"})",
      R"({"cmd":"x","args":{"data":[1,2,[3]],"e":[0,255,"x"]}})",
      R"({"cmd":"x","bytes":[1,2,3]})",
      R"([1,2,{"args":{"data":[1]}}])",
      R"("text")",
  };
  for (const char* text : texts) {
    // With a threshold of 4 the three-element arrays stay below it, and the six-element one is
    // kept because its first value, 256, is no byte.
    auto read = read_envelope(text, 4);
    ASSERT_TRUE(read) << text;
    EXPECT_EQ(read->value, Json::parse(text)) << text;
    EXPECT_TRUE(read->byte_args.empty()) << text;
    EXPECT_FALSE(read->bytes) << text;
  }
}

TEST(EnvelopeReader, TakesLongByteArraysOutOfTheArguments) {
  // One array is well past the default threshold and one has 4096 elements, with short members
  // between them, so the reader must resume correctly after each lifted array.
  std::string text = R"({"cmd":"read","args":{"small":[1,2],"data":)" + numbers(5000) + R"(,"name":"n","more":)" +
                     numbers(4096, 7) + R"(},"key":"k","token":"t"})";
  auto read = read_envelope(text);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->value, Json::parse(R"({"cmd":"read","args":{"small":[1,2],"name":"n"},"key":"k","token":"t"})"));
  ASSERT_EQ(read->byte_args.size(), 2u);
  EXPECT_EQ(read->byte_args["data"], bytes(5000));
  EXPECT_EQ(read->byte_args["more"], bytes(4096, 7));
  // The raw payload form of a call.
  auto raw = read_envelope(R"({"cmd":"up","bytes":)" + numbers(4096) + "}");
  ASSERT_TRUE(raw && raw->bytes);
  EXPECT_EQ(*raw->bytes, bytes(4096));
  EXPECT_EQ(raw->value, Json::parse(R"({"cmd":"up"})"));
}

// One value that is not a byte, anywhere in a long array, keeps the whole
// array as it came, in order.
TEST(EnvelopeReader, ALongArrayWithAnythingButBytesStaysAnArray) {
  for (const char* odd : {"256", "-1", "1.0", "\"a\"", "null", "[1]", "{\"a\":1}"}) {
    std::string array = numbers(5000);
    // Puts the odd value just before the closing bracket, after 5000 good numbers, so the reader
    // has to give back what it already collected; the 9 behind it checks that reading goes on in
    // order.
    array.insert(array.size() - 1, std::string(",") + odd + ",9");
    std::string text = R"({"cmd":"x","args":{"data":)" + array + "}}";
    auto read = read_envelope(text);
    ASSERT_TRUE(read) << odd;
    EXPECT_EQ(read->value, Json::parse(text)) << odd;
    EXPECT_TRUE(read->byte_args.empty()) << odd;
  }
}

TEST(EnvelopeReader, RefusesWhatIsNotOneJsonValue) {
  // A threshold of 1 makes even these short arrays candidates, so the text cut off after "2," ends
  // in the middle of a possible byte array.
  for (const char* text : {"", "{", R"({"args":{"data":[1,2,)", R"({"a":1} x)", "[1,2]]"}) {
    EXPECT_FALSE(read_envelope(text, 1)) << text;
  }
}

// Commands read a taken-out array through the usual readers.
TEST(EnvelopeReader, ArgumentReadersSeeTakenOutBytes) {
  Call call;
  call.name = "read_note_zip";
  // 300 bytes go past 255, so the pattern wraps: index 299 must hold 43.
  call.byte_args["data"] = bytes(300);
  auto as_vector = arg<std::vector<std::uint8_t>>(call, "data");
  ASSERT_TRUE(as_vector);
  EXPECT_EQ(as_vector->size(), 300u);
  EXPECT_EQ((*as_vector)[299], 299 % 256);
  auto as_json = arg<Json>(call, "data");
  ASSERT_TRUE(as_json && as_json->is_array());
  EXPECT_EQ(as_json->size(), 300u);
  auto optional = optional_arg<std::vector<std::uint8_t>>(call, "data");
  // The outer check is for a read without error, the inner one for an argument that is present.
  ASSERT_TRUE(optional && *optional);
  EXPECT_EQ((*optional)->size(), 300u);
  auto wrong = arg<std::string>(call, "data");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error(), "invalid args `data` for command `read_note_zip`: invalid type: sequence, expected a string");
  // Comes after the other readers because it moves the bytes out of the call: byte_args is empty
  // afterwards.
  auto taken = take_bytes_arg(call, "data");
  ASSERT_TRUE(taken);
  EXPECT_EQ(*taken, bytes(300));
  EXPECT_TRUE(call.byte_args.empty());
  // Small arrays stay in args and are taken the same way.
  call.args = Json::parse(R"({"data":[1,2,255]})");
  auto small = take_bytes_arg(call, "data");
  ASSERT_TRUE(small);
  EXPECT_EQ(*small, std::string("\x01\x02\xff", 3));
  call.args = Json::parse(R"({"data":[1,256]})");
  // 256 does not fit a byte, so taking fails instead of wrapping to 0.
  EXPECT_FALSE(take_bytes_arg(call, "data"));
}

}  // namespace
}  // namespace norlet::framework
