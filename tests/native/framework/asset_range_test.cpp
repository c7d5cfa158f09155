// Range requests on an asset answer: what the media player asks for and gets.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "framework/asset_range.h"

namespace norlet::framework {
namespace {

// Gives the value of the first header whose name matches exactly, case included, or nullopt, so a
// missing header compares equal to the nullopt in a case.
std::optional<std::string> header(const AssetReply& r, const std::string& name) {
  for (const auto& [n, v] : r.headers) {
    if (n == name) return v;
  }
  return std::nullopt;
}

TEST(AssetRange, OneRangeIsCutAndNamedOthersGetTheWholeFile) {
  // A start at or past the end and a suffix of zero bytes give 416 with an empty body, while a
  // list of ranges, a reversed range or text that does not parse falls back to the whole file with
  // 200.
  struct Case {
    std::optional<std::string> range;
    int status;
    std::string body;
    std::optional<std::string> content_range;
  } cases[] = {
      {std::nullopt, 200, "0123456789", std::nullopt},
      {"bytes=0-", 206, "0123456789", "bytes 0-9/10"},
      {"bytes=4-", 206, "456789", "bytes 4-9/10"},
      {"bytes=2-4", 206, "234", "bytes 2-4/10"},
      {"bytes=8-99", 206, "89", "bytes 8-9/10"},
      {"bytes=-3", 206, "789", "bytes 7-9/10"},
      {"bytes=-30", 206, "0123456789", "bytes 0-9/10"},
      {" bytes=1-1 ", 206, "1", "bytes 1-1/10"},
      {"bytes=10-", 416, "", "bytes */10"},
      {"bytes=-0", 416, "", "bytes */10"},
      {"bytes=0-1,4-5", 200, "0123456789", std::nullopt},
      {"bytes=5-2", 200, "0123456789", std::nullopt},
      {"items=0-1", 200, "0123456789", std::nullopt},
      {"bytes=x-", 200, "0123456789", std::nullopt},
      {"bytes=", 200, "0123456789", std::nullopt},
  };
  for (const auto& c : cases) {
    const std::string label = c.range.value_or("(none)");
    // Ten bytes whose digits equal their offsets: "bytes=2-4" must give "234" because the end is
    // inclusive, and "bytes=8-99" gives "89" with the end clamped to 9.
    AssetReply whole{200, "audio/x-wav", {}, "0123456789"};
    AssetReply r = with_byte_range(whole, c.range ? std::optional<std::string_view>(*c.range) : std::nullopt);
    EXPECT_EQ(r.status, c.status) << label;
    EXPECT_EQ(r.body, c.body) << label;
    EXPECT_EQ(header(r, "Content-Range"), c.content_range) << label;
    EXPECT_EQ(r.content_type, "audio/x-wav") << label;
    // Both 200 and 206 must announce range support; the 416 answer goes without it.
    EXPECT_EQ(header(r, "Accept-Ranges").has_value(), c.status != 416) << label;
  }
}

TEST(AssetRange, AMissIsLeftAsItIs) {
  AssetReply miss{500, "text/plain", {{"Access-Control-Allow-Origin", "norlet://localhost"}}, "asset not found: x.wav"};
  AssetReply r = with_byte_range(miss, "bytes=0-");
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.body, "asset not found: x.wav");
  // The one CORS header is still alone, so neither Accept-Ranges nor Content-Range was added to
  // the failed answer.
  EXPECT_EQ(r.headers.size(), 1u);
}

}  // namespace
}  // namespace norlet::framework
