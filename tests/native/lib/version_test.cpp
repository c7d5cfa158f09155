// The version has one source, the CMake project; the page package must agree.
#include <gtest/gtest.h>

#include <cstdlib>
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

// Every page gets the service address from one script; a run may name another.
TEST(ServiceAddress, BuildSettingUnlessTheRunNamesOne) {
  unsetenv("NORLET_SERVICE");
  EXPECT_EQ(service_address(), build::kServiceUrl);
  setenv("NORLET_SERVICE", "", 1);
  EXPECT_EQ(service_address(), build::kServiceUrl);
  setenv("NORLET_SERVICE", "http://127.0.0.2:7870\";alert(1)//", 1);
  EXPECT_EQ(service_address_script(), R"(window.__NORLET_SERVICE__ = "http://127.0.0.2:7870\";alert(1)//";)");
  unsetenv("NORLET_SERVICE");
  auto ctx = generated_context({});
  EXPECT_EQ(ctx.bridge_scripts.back(), service_address_script());
}

}  // namespace
}  // namespace norlet
