/*
 * Checks the asset table built into the program against the files it was made from. Expected keys
 * come from two places, the front-end source folder and a fixed map of library files under
 * node_modules, and each entry must decode to the bytes on disk. The fonts and a request for the
 * bare origin are then checked through the serving path.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "framework/assets/asset_table.h"
#include "test_files.h"

namespace norlet::assets {
namespace {

const std::filesystem::path kNodeModules = NORLET_TEST_NODE_MODULES;

// Maps the key an asset is served under to its path below node_modules. A library added to or
// dropped from the embedded table needs the same change here, or the size check fails.
const std::map<std::string, std::string> kLibraryFiles = {
    {"/lib/mermaid.min.js", "mermaid/dist/mermaid.min.js"},
    {"/lib/three.module.js", "three/build/three.module.js"},
    {"/lib/OrbitControls.js", "three/examples/jsm/controls/OrbitControls.js"},
    {"/lib/markdown-it.min.js", "markdown-it/dist/markdown-it.min.js"},
    {"/lib/purify.min.js", "dompurify/dist/purify.min.js"},
    {"/lib/qrcode.min.js", "qrcodejs/qrcode.min.js"},
    {"/lib/lunar.js", "lunar-javascript/lunar.js"},
    {"/fonts/fraunces-latin.woff2", "@fontsource-variable/fraunces/files/fraunces-latin-wght-normal.woff2"},
    {"/fonts/fraunces-latin-italic.woff2", "@fontsource-variable/fraunces/files/fraunces-latin-wght-italic.woff2"},
    {"/fonts/caveat-latin.woff2", "@fontsource-variable/caveat/files/caveat-latin-wght-normal.woff2"},
    {"/lib/licenses/DOMPurify-LICENSE.txt", "dompurify/LICENSE"},
    {"/lib/licenses/Mermaid-LICENSE.txt", "mermaid/LICENSE"},
    {"/lib/licenses/markdown-it-LICENSE.txt", "markdown-it/LICENSE"},
    {"/lib/licenses/three-LICENSE.txt", "three/LICENSE"},
};

TEST(EmbeddedAssets, HoldsTheFrontEndAndTheLibrariesByteExact) {
  const auto src = test::files_under(NORLET_TEST_SRC_DIR);
  // Together with the lookups below, the sum rules out surplus entries. It relies on the two key
  // sets not overlapping, since a shared key would be counted twice.
  EXPECT_EQ(page_assets().size(), src.size() + kLibraryFiles.size());
  for (const auto& [key, path] : src) {
    EXPECT_EQ(lookup_asset(key), test::read_bytes(path)) << key;
  }
  for (const auto& [key, file] : kLibraryFiles) {
    EXPECT_EQ(lookup_asset(key), test::read_bytes(kNodeModules / file)) << key;
  }
}

TEST(EmbeddedAssets, FontsAreStoredAsTheirOwnStreams) {
  for (std::string_view key : {"/fonts/fraunces-latin.woff2", "/fonts/fraunces-latin-italic.woff2",
                               "/fonts/caveat-latin.woff2"}) {
    const AssetRecord* font = page_assets().find(key);
    ASSERT_NE(font, nullptr) << key;
    // Different sizes show that the font went through the encoder. The check is not "smaller",
    // because WOFF2 is already compressed and its stream may come out longer.
    EXPECT_NE(font->stored_size, font->size) << key;
    const AssetResponse r = serve_asset(key, "norlet://localhost");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.content_type, "application/font-woff") << key;
  }
}

TEST(EmbeddedAssets, BareOriginIsNotFound) {
  const AssetResponse r = serve_asset("/", "norlet://localhost");
  // A miss is answered with 500, not 404, and the body names index.html because that is what an
  // empty path falls back to.
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.body, "asset not found: index.html");
}

}  // namespace
}  // namespace norlet::assets
