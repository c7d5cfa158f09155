/*
 * Table-driven checks of two functions the asset server builds on: the one that turns a request
 * into a path, and the one that picks a content type from a key and its bytes. Both tests hand
 * over plain strings and compare the result, with no table or file involved.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "framework/assets/asset_table.h"

namespace norlet::assets {
namespace {

using namespace std::string_view_literals;

struct PathCase {
  std::string_view request;
  std::string_view path;
};

// Lossy UTF-8 reading: each maximal ill-formed subsequence is one U+FFFD.
constexpr PathCase kPathCases[] = {
    {"/a/b.js?q=1/2", "a/b.js"},
    {"/a/", "a"},
    {"//", ""},
    {"/%E2%82%AC", "\xE2\x82\xAC"},
    {"/%C0%AF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                          // overlong
    {"/%ED%A0%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},          // surrogate
    {"/%F0%9F%98", "\xEF\xBF\xBD"},                                  // truncated
    {"/%F0%9F%98x", "\xEF\xBF\xBDx"},
    {"/%F0%9F%98%80", "\xF0\x9F\x98\x80"},
    {"/%F5", "\xEF\xBF\xBD"},
};

// Shows one slash dropped at each end, so "//" becomes empty. In "/%F0%9F%98x" the three bytes are
// the start of one valid character and collapse into a single U+FFFD, while the x survives. In
// "/%C0%AF" neither byte can start a character, so each gets its own.
TEST(RequestAssetPath, DecodesAsServingNeeds) {
  for (const auto& c : kPathCases) {
    EXPECT_EQ(request_asset_path(c.request), c.path) << c.request;
  }
}

struct TypeCase {
  std::string_view key;
  std::string_view bytes;
  std::string_view type;
};

// The RIFF rows need the sv suffix: their size field contains zero bytes, and a view made from a
// plain pointer would end at the first one, losing the WAVE or WEBP tag. "/dir.v2/file" shows that
// a dot in a folder name is no extension.
constexpr TypeCase kTypeCases[] = {
    {"/a.bin", "\x89PNG\r\n\x1a\n....", "image/png"},
    {"/a.txt", "GIF89a...", "image/gif"},
    {"/a.woff", "wOFF....", "application/font-woff"},
    {"/a.dat", "RIFF\x10\0\0\0WAVEfmt "sv, "audio/x-wav"},
    {"/a.dat", "RIFF\x10\0\0\0WEBPVP8 "sv, "image/webp"},
    {"/logo.svg", "\x89PNG\r\n\x1a\n....", "image/svg+xml"},  // SVG only by extension
    {"/a.html", "<!doctype html>", "text/html"},
    {"/a.JS", "BM is not a bitmap", "text/javascript"},
    {"/a.css", "", "text/css"},
    {"/d/2026.json", "{}", "application/json"},
    {"/LICENSE", "MIT", "application/octet-stream"},
    {"/dir.v2/file", "x", "application/octet-stream"},
};

TEST(ContentType, SignatureThenExtension) {
  for (const auto& c : kTypeCases) {
    EXPECT_EQ(content_type_for(c.key, c.bytes), c.type) << c.key;
  }
}

}  // namespace
}  // namespace norlet::assets
