#pragma once
// The service's update manifest and the version ordering it is judged by.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/context.h"
#include "framework/json.h"

namespace norlet::shell {

// The platform the manifest is asked about. The service knows this program by
// these names.
struct UpdateTarget {
  std::string target = "windows";
  std::string arch = "x86_64";
  std::string bundle_type = "nsis";
};

struct Release {
  std::string version;
  std::string notes;
  std::optional<std::string> pub_date;
  std::string url;
  std::string signature;
};

// Semantic-version precedence: -1, 0 or 1. Build metadata is ignored.
int compare_semver(const framework::SemVer& left, const framework::SemVer& right);

// Fills {{current_version}}, {{target}}, {{arch}} and {{bundle_type}}, also in
// their percent-encoded forms.
std::string fill_endpoint(std::string_view endpoint, std::string_view current_version, const UpdateTarget& target);

// The manifest's release for this platform: top-level url and signature, or
// the entry of `platforms` keyed "<target>-<arch>-<bundle>" or "<target>-<arch>".
std::expected<Release, std::string> parse_manifest(const Json& manifest, const UpdateTarget& target);

}  // namespace norlet::shell
