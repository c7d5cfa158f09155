// The version has one source, the CMake project; the page package must agree.
#include <gtest/gtest.h>

#include <fstream>

#include "framework/json.h"
#include "lib/build_settings.h"
#include "lib/generated_context.h"

namespace norlet {
namespace {

TEST(Version, PackageJsonCarriesTheProjectVersion) {
  std::ifstream in(NORLET_PACKAGE_JSON);
  ASSERT_TRUE(in) << NORLET_PACKAGE_JSON;
  auto package = Json::parse(in);
  EXPECT_EQ(package.at("version").get<std::string>(), build::kVersion);
  EXPECT_STREQ(kVersion, build::kVersion);
}

}  // namespace
}  // namespace norlet
