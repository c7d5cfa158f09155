/*
 * Exercises lookup and serving on two small tables generated from fixture files, one without a
 * top-level index.html and one with it. The first shows exact lookup, the request rewriting and
 * the error answer; the second shows how a top-level index turns misses into hits. Expected bodies
 * are read from the fixture folder at run time, so the tests compare against the real files and
 * not against copies in the code.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "framework/assets/asset_table.h"
#include "norlet_assets_fixture.h"
#include "norlet_assets_fixture_with_index.h"
#include "test_files.h"

namespace norlet::assets {
namespace {

constexpr std::string_view kOrigin = "norlet://localhost";
const std::filesystem::path kFixture = NORLET_TEST_FIXTURE_DIR;

TEST(AssetTable, PacksEveryFixtureFileByteExact) {
  const AssetTable& table = norlet_assets_fixture();
  const auto files = test::files_under(kFixture);
  // Must stop the test on a mismatch: the loop below advances a record iterator in step with the
  // file map and would run past the end if the table were shorter.
  ASSERT_EQ(table.size(), files.size());
  auto record = table.records().begin();
  for (const auto& [key, path] : files) {  // std::map order is byte order too
    EXPECT_EQ(record->key, key);
    EXPECT_EQ(table.lookup(key), test::read_bytes(path)) << key;
    ++record;
  }
}

TEST(AssetTable, LookupIsExact) {
  const AssetTable& table = norlet_assets_fixture();
  // None of the rewriting done for requests applies here. "/page" and "page.html" are both served
  // in the cases further down, yet a plain lookup misses them.
  for (std::string_view key : {"page.html", "/page", "/PAGE.html", "/page.html/", "/docs", ""}) {
    EXPECT_FALSE(table.lookup(key).has_value()) << key;
  }
}

TEST(AssetTable, IncompressibleFontRoundTripsThoughItsStreamIsLonger) {
  const AssetTable& table = norlet_assets_fixture();
  const AssetRecord* font = table.find("/fonts/tiny.woff2");
  ASSERT_NE(font, nullptr);
  // Data that cannot be compressed still gets Brotli's framing added, so a stored size above the
  // real one is valid and must not be taken for corruption.
  EXPECT_GT(font->stored_size, font->size);
  EXPECT_EQ(decompress(*font), test::read_bytes(kFixture / "fonts/tiny.woff2"));
}

// One request with its expected answer. A 200 case fills served_file and a 500 case fills
// missing_path; the test reads only the one that fits the status.
struct ServeCase {
  std::string_view request;
  int status;
  std::string_view content_type;
  std::string_view served_file;  // fixture file of a 200 body
  std::string_view missing_path;  // path in the 500 body
};

// The rows pin down how a request becomes a key. The query goes first, so "/page?x=/y" is "/page",
// which finds page.html. Percent escapes are decoded before the lookup, so "/js%2Fapp.js" reaches
// js/app.js. A folder name finds its index.html, with or without a closing slash. Case is kept, so
// "/PAGE.html" misses, and a broken escape such as "%zz" stays as written.
constexpr ServeCase kServeCases[] = {
    {"/page.html", 200, "text/html", "page.html", {}},
    {"/page.html?theme=dark&section=about", 200, "text/html", "page.html", {}},
    {"page.html", 200, "text/html", "page.html", {}},
    {"/page", 200, "text/html", "page.html", {}},
    {"/page/", 200, "text/html", "page.html", {}},
    {"/page?x=/y", 200, "text/html", "page.html", {}},
    {"/docs", 200, "text/html", "docs/index.html", {}},
    {"/docs/", 200, "text/html", "docs/index.html", {}},
    {"/docs/index", 200, "text/html", "docs/index.html", {}},
    {"/%64ocs", 200, "text/html", "docs/index.html", {}},
    {"/js/app.js", 200, "text/javascript", "js/app.js", {}},
    {"/js%2Fapp.js", 200, "text/javascript", "js/app.js", {}},
    {"/data/day%20one.json", 200, "application/json", "data/day one.json", {}},
    {"/data/caf%C3%A9.txt", 200, "text/plain", "data/café.txt", {}},
    {"/data/caf%c3%a9.txt", 200, "text/plain", "data/café.txt", {}},
    {"/img/dot.png", 200, "image/png", "img/dot.png", {}},
    {"/img/photo.jpg", 200, "image/png", "img/photo.jpg", {}},  // signature beats extension
    {"/img/logo.svg", 200, "image/svg+xml", "img/logo.svg", {}},
    {"/fonts/tiny.woff2", 200, "application/font-woff", "fonts/tiny.woff2", {}},
    {"/sounds/beep.wav", 200, "audio/x-wav", "sounds/beep.wav", {}},
    {"", 500, "text/plain", {}, "index.html"},
    {"/", 500, "text/plain", {}, "index.html"},
    {"/?page.html", 500, "text/plain", {}, "index.html"},
    {"/nope.js?x=1", 500, "text/plain", {}, "nope.js"},
    {"/PAGE.html", 500, "text/plain", {}, "PAGE.html"},
    {"/js/app.js//", 500, "text/plain", {}, "js/app.js/"},  // only one "/" is dropped
    {"/x%FFy", 500, "text/plain", {}, "x\xEF\xBF\xBDy"},
    {"/a%2", 500, "text/plain", {}, "a%2"},
    {"/%zz", 500, "text/plain", {}, "%zz"},
};

TEST(AssetTable, ServesRequests) {
  const AssetTable& table = norlet_assets_fixture();
  for (const auto& c : kServeCases) {
    // Names the request in the output of any check that fails below, since all rows share the same
    // lines.
    SCOPED_TRACE(std::string(c.request));
    const AssetResponse r = table.serve(c.request, kOrigin);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.content_type, c.content_type);
    if (c.status == 200) {
      EXPECT_EQ(r.body, test::read_bytes(kFixture / std::string(c.served_file)));
      // Hits carry no extra headers; the cross-origin header belongs to the error answer alone.
      EXPECT_TRUE(r.headers.empty());
    } else {
      // The body holds the decoded path without its leading slash, not the raw request:
      // "/nope.js?x=1" reports nope.js.
      EXPECT_EQ(r.body, "asset not found: " + std::string(c.missing_path));
      const std::vector<std::pair<std::string, std::string>> cors = {
          {"Access-Control-Allow-Origin", std::string(kOrigin)}};
      EXPECT_EQ(r.headers, cors);
    }
  }
}

// Uses an origin other than kOrigin, so a header value fixed in the table would be noticed.
TEST(AssetTable, MissAnswersWithTheWindowsOrigin) {
  const AssetResponse r = norlet_assets_fixture().serve("/gone", "http://127.0.0.1:1430");
  ASSERT_EQ(r.headers.size(), 1u);
  EXPECT_EQ(r.headers[0].second, "http://127.0.0.1:1430");
}

TEST(AssetTable, TopLevelIndexIsTheLastFallback) {
  const AssetTable& table = norlet_assets_fixture_with_index();
  // In this table the top-level index has the same bytes as page.html, which therefore serves as
  // the expected body.
  const std::string index = test::read_bytes(kFixture / "page.html");
  // "/js/app.js/extra?x" goes below an existing file and still gets the index: a matching prefix
  // does not count as a hit.
  for (std::string_view request : {"", "/", "/anything", "/js/app.js/extra?x"}) {
    const AssetResponse r = table.serve(request, kOrigin);
    EXPECT_EQ(r.status, 200) << request;
    EXPECT_EQ(r.content_type, "text/html") << request;
    EXPECT_EQ(r.body, index) << request;
  }
  // An exact match still wins over the fallback; otherwise scripts would come back as HTML.
  EXPECT_EQ(table.serve("/js/app.js", kOrigin).content_type, "text/javascript");
}

}  // namespace
}  // namespace norlet::assets
