/*
 * Checks the binary framing of posted calls and their answers. A request is a four-byte length, a
 * JSON envelope and the raw bytes the envelope's byteArgs list announces; it may come whole, in
 * chunks through PostedCallReader, or as numbered parts that PostedParts leads to one shared
 * reader. Answers go the other way as two lengths, a text, a part list and the raw parts. Where
 * bytes have to be sent as text instead, answer_text writes them into the JSON as number arrays.
 */
#include "framework/posted_call.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace norlet::framework {
namespace {

// Packs a length as four bytes, lowest first: 10 becomes 0A 00 00 00.
std::string u32(std::uint32_t v) {
  std::string out;
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return out;
}

TEST(PostedCall, BodyIsTheEnvelopeAfterItsLengthThenTheBytesItAnnounces) {
  const std::string envelope = R"({"cmd":"x","byteArgs":[["data",3]]})";
  // The attached bytes include a zero and 0xFF, so the explicit length 3 is needed; a plain
  // literal would stop at the first zero.
  auto read = read_posted_call(u32(envelope.size()) + envelope + std::string("\x00\xff\x01", 3));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->message, envelope);
  EXPECT_EQ(read->attached, std::string("\x00\xff\x01", 3));

  const std::string two = R"({"cmd":"x","byteArgs":[["a",2],["b",1]]})";
  const std::string none = R"({"cmd":"x","byteArgs":[]})";
  const std::string text = R"({"byteArgs":[["data","3"]]})";
  struct Case {
    const char* what;
    std::string body;
  };
  // The sizes must agree exactly, in both directions. With "a" of 2 and "b" of 1 the body needs 3
  // bytes after the envelope, so "ab" is refused, and an empty list refuses even one byte.
  const Case refused[] = {
      {"empty", ""},
      {"shorter than the length", std::string("\x01\x00", 2)},
      {"envelope longer than the body", u32(10) + "{}"},
      {"length with the high bit set", u32(0xFFFFFFF0u) + "{}"},
      {"an envelope that is not JSON", u32(3) + "{x}" + "abc"},
      {"no byteArgs", u32(2) + "{}" + "abc"},
      {"a length that is not a number", u32(text.size()) + text + "abc"},
      {"cut off in the bytes", u32(envelope.size()) + envelope + "ab"},
      {"cut off in the envelope", u32(envelope.size()) + envelope.substr(0, 10)},
      {"a byte past the announced length", u32(envelope.size()) + envelope + "abcd"},
      {"two parts one byte short", u32(two.size()) + two + "ab"},
      {"nothing announced, a byte sent", u32(none.size()) + none + "a"},
  };
  for (const auto& c : refused) EXPECT_FALSE(read_posted_call(c.body)) << c.what;
  auto empty = read_posted_call(u32(none.size()) + none);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->attached, "");
}

// As the web view hands the body over: in chunks that cut the length, the
// envelope and the bytes anywhere.
TEST(PostedCall, ChunksAreJoinedAndAnOverlongBodyIsRefusedAsSoonAsItPasses) {
  const std::string bytes(100'000, '\x7f');
  const std::string envelope = R"({"cmd":"x","byteArgs":[["data",100000]]})";
  const std::string body = u32(envelope.size()) + envelope + bytes;
  // Steps 1 and 3 split the four-byte length itself, 4 ends right behind it, and 1 << 20 exceeds
  // the body and feeds it in one go.
  for (std::size_t step : {1u, 3u, 4u, 7u, 4096u, 1u << 20}) {
    PostedCallReader reader;
    for (std::size_t at = 0; at < body.size(); at += step) {
      ASSERT_TRUE(reader.feed(std::string_view(body).substr(at, step))) << step;
    }
    auto read = reader.finish();
    ASSERT_TRUE(read) << step;
    EXPECT_EQ(read->message, envelope);
    EXPECT_EQ(read->attached, bytes);
  }
  // The complete body is accepted, then one byte more is refused. The refusal sticks: even an
  // empty chunk and finish() fail afterwards.
  PostedCallReader over;
  EXPECT_TRUE(over.feed(body));
  EXPECT_FALSE(over.feed("x"));
  EXPECT_FALSE(over.feed(""));  // nothing more is taken once refused
  EXPECT_FALSE(over.finish());
  // Feeding one byte too few is no error in itself, since more could follow; the shortage shows at
  // finish().
  PostedCallReader early;
  EXPECT_TRUE(early.feed(std::string_view(body).substr(0, body.size() - 1)));
  EXPECT_FALSE(early.finish());
}

TEST(PostedCall, PartHeaderNamesTheCallThePartAndTheirCount) {
  auto part = read_posted_part("a1b2 2 5");
  ASSERT_TRUE(part);
  EXPECT_EQ(part->call, "a1b2");
  EXPECT_EQ(part->index, 2u);
  EXPECT_EQ(part->count, 5u);
  // The index counts from 0 and must be below the count, so "a 1 1" and "a 0 0" fail. Signs, hex,
  // extra fields, an empty call name and an oversized count are refused as well.
  for (const char* bad : {"", "a1b2", "a1b2 1", " 0 1", "a 1 1", "a 0 0", "a -1 2", "a 0 2 3", "a 0x1 2", "a 0 1234567890"}) {
    EXPECT_FALSE(read_posted_part(bad)) << bad;
  }
}

// One body in three parts, as the bridge posts a long call: fed in order into
// one reader; a part out of order, from another view or of a forgotten call
// gets nothing, and the call is forgotten.
TEST(PostedCall, PartsOfOneCallJoinInOrderFromTheViewThatStartedIt) {
  const std::string envelope = R"({"cmd":"x","byteArgs":[["data",10]]})";
  const std::string body = u32(envelope.size()) + envelope + "0123456789";
  // The views are told apart by address alone; the values behind the pointers play no role.
  const int view = 0, other = 0;
  // The body has 50 bytes (4 + 36 + 10), so the cuts at 20 and 47 fall inside the envelope and
  // inside the attached bytes.
  const std::size_t cut[] = {0, 20, body.size() - 3, body.size()};
  PostedParts parts;
  std::shared_ptr<PostedCallReader> reader;
  for (std::size_t i = 0; i < 3; ++i) {
    PostedPart part{"c1", i, 3};
    auto r = parts.part(part, &view);
    ASSERT_TRUE(r) << i;
    if (i) {
      EXPECT_EQ(r, reader);
    }
    reader = r;
    EXPECT_TRUE(reader->feed(std::string_view(body).substr(cut[i], cut[i + 1] - cut[i])));
    // read() marks a part as done and returns true while more are due: for three parts that is
    // true, true, false. After the last one the call is no longer pending, but the reader held
    // here can still finish.
    EXPECT_EQ(parts.read(part), i < 2) << i;
  }
  auto read = reader->finish();
  ASSERT_TRUE(read);
  EXPECT_EQ(read->attached, "0123456789");
  EXPECT_EQ(parts.pending(), 0u);

  struct Case {
    const char* what;
    PostedPart second;
    const void* from;
    // Whether the refused request also ends the pending call "c2". A request for the unknown "c3"
    // must leave it alone.
    bool forgets;
  };
  const Case refused[] = {
      {"a part skipped", {"c2", 2, 3}, &view, true},
      {"another count of parts", {"c2", 1, 4}, &view, true},
      {"another view", {"c2", 1, 3}, &other, true},
      {"an unknown call", {"c3", 1, 3}, &view, false},
  };
  for (const auto& c : refused) {
    PostedParts calls;
    ASSERT_TRUE(calls.part({"c2", 0, 3}, &view));
    // Part 0 has to be marked as read first, so that part 1 of 3 from the same view would be the
    // valid next request.
    calls.read({"c2", 0, 3});
    EXPECT_FALSE(calls.part(c.second, c.from)) << c.what;
    // Now asks for that valid next part: a null reader means the call was forgotten, a reader
    // means it survived the refusal.
    EXPECT_EQ(calls.part({"c2", 1, 3}, &view) == nullptr, c.forgets) << c.what;
  }
  PostedParts crowd;
  // Starts one call more than the limit, because the loop includes kMaxPending, so the first one,
  // k0, has to make room. k0 and k1 then go through the same steps, and the outcome differs only
  // by that.
  for (std::size_t i = 0; i <= PostedParts::kMaxPending; ++i) crowd.part({"k" + std::to_string(i), 0, 2}, &view);
  EXPECT_EQ(crowd.pending(), PostedParts::kMaxPending);
  crowd.read({"k0", 0, 2});
  EXPECT_FALSE(crowd.part({"k0", 1, 2}, &view)) << "the oldest went";
  crowd.read({"k1", 0, 2});
  EXPECT_TRUE(crowd.part({"k1", 1, 2}, &view));
}

TEST(PostedCall, AnswerFramesTheTextThePartListAndThePartsInOrder) {
  // Each null in the JSON holds the place of a byte part, and the JSON pointer beside the bytes
  // names that place.
  Answer answer{true, R"({"files":[{"data":null},{"data":null}]})",
                {{"/files/0/data", std::string("\x00\x01", 2)}, {"/files/1/data", "xyz"}}};
  auto pieces = posted_answer(answer);
  ASSERT_EQ(pieces.size(), 3u);
  const std::string text = std::string(R"({"ok":true,"result":)") + answer.json + "}";
  const std::string list = R"([["/files/0/data",2],["/files/1/data",3]])";
  // Both lengths come first, then the text and the list, so a receiver can find the two before it
  // turns to the raw parts.
  EXPECT_EQ(pieces[0], u32(text.size()) + u32(list.size()) + text + list);
  EXPECT_EQ(pieces[1], std::string("\x00\x01", 2));
  EXPECT_EQ(pieces[2], "xyz");

  auto refused = posted_answer({false, "\"no\""});
  ASSERT_EQ(refused.size(), 1u);
  // The error text is 25 bytes long and the list is "[]", 2 bytes; it is sent even when there are
  // no parts.
  EXPECT_EQ(refused[0], u32(25) + u32(2) + R"({"ok":false,"error":"no"})" + "[]");
  auto empty = posted_answer({true, ""});
  // Skips the two four-byte lengths. An empty result string is written as null to keep the text
  // valid JSON.
  EXPECT_EQ(empty[0].substr(8), R"({"ok":true,"result":null})" "[]");
}

TEST(AnswerText, BytesAreWrittenInPlaceAsNumbers) {
  struct Case {
    const char* what;
    Answer answer;
    std::string text;
  };
  // The parts may be listed in another order than their places in the text. In a pointer "~1"
  // stands for "/" and "~0" for "~", so "/a~1b" reaches the key "a/b", and the empty pointer
  // replaces the whole result. An empty part becomes [], not null.
  const Case cases[] = {
      {"no bytes: the text unchanged", {true, R"({"b":1,"a":[2]})"}, R"({"b":1,"a":[2]})"},
      {"nested, in key order",
       {true, R"({"z":"\"data\"","files":[{"name":"n","data":null},{"data":null}]})",
        {{"/files/1/data", ""}, {"/files/0/data", std::string("\x00\x0a\xff", 3)}}},
       R"({"z":"\"data\"","files":[{"name":"n","data":[0,10,255]},{"data":[]}]})"},
      {"escaped keys", {true, R"({"a/b":null,"c~d":null})", {{"/a~1b", "\x01"}, {"/c~0d", "\x02"}}},
       R"({"a/b":[1],"c~d":[2]})"},
      {"the whole result", {true, "null", {{"", "\x07\x08"}}}, "[7,8]"},
      {"a pointer to nothing changes nothing", {true, R"({"a":null})", {{"/b", "\x01"}}}, R"({"a":null})"},
  };
  for (const auto& c : cases) EXPECT_EQ(answer_text(c.answer), c.text) << c.what;
}

}  // namespace
}  // namespace norlet::framework
