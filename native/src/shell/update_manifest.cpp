/*
 * Covers the updater's pure data steps, without any network access: filling an endpoint template,
 * turning the JSON answer into a Release, and ordering the offered version against the running
 * one. Missing or mistyped required fields become error text, while optional ones fall back to
 * empty.
 */
#include "shell/update_manifest.h"

#include <algorithm>
#include <charconv>

namespace norlet::shell {
namespace {

// Empty text does not count as a number.
bool all_digits(std::string_view s) {
  return !s.empty() && std::ranges::all_of(s, [](char c) { return c >= '0' && c <= '9'; });
}

// The pieces are views into the caller's text, which must outlive them. "rc.1" gives "rc" and "1";
// empty text gives one empty piece.
std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> out;
  while (true) {
    auto dot = s.find('.');
    out.push_back(s.substr(0, dot));
    if (dot == std::string_view::npos) return out;
    s.remove_prefix(dot + 1);
  }
}

// Numbers are compared as digit strings, so their length cannot overflow an integer: "9" is
// shorter than "10" and ranks lower. A numeric identifier ranks below one with other characters,
// and two of the latter compare by their bytes.
int compare_identifier(std::string_view a, std::string_view b) {
  bool da = all_digits(a), db = all_digits(b);
  if (da && db) {
    // Numeric identifiers: longer means larger once leading zeros are gone.
    auto strip = [](std::string_view s) {
      while (s.size() > 1 && s.front() == '0') s.remove_prefix(1);
      return s;
    };
    a = strip(a), b = strip(b);
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  } else if (da != db) {
    return da ? -1 : 1;
  }
  int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// The search resumes behind the inserted text, so a value that contains the placeholder cannot
// cause an endless loop.
void replace_all(std::string& s, std::string_view from, std::string_view to) {
  for (auto pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size())) {
    s.replace(pos, from.size(), to);
  }
}

// A member of another type is treated as absent.
std::optional<std::string> text_member(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

int compare_semver(const framework::SemVer& l, const framework::SemVer& r) {
  using Part = std::pair<std::uint64_t, std::uint64_t>;
  for (auto [a, b] : {Part{l.major, r.major}, Part{l.minor, r.minor}, Part{l.patch, r.patch}}) {
    if (a != b) return a < b ? -1 : 1;
  }
  // A version without a pre-release part outranks the same version with one: 1.2.0 is above
  // 1.2.0-rc.1.
  if (l.pre.empty() || r.pre.empty()) {
    if (l.pre.empty() == r.pre.empty()) return 0;
    return l.pre.empty() ? 1 : -1;
  }
  auto a = split_dots(l.pre), b = split_dots(r.pre);
  for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    // With all shared identifiers equal, the shorter list ranks lower: rc is below rc.1.
    if (i >= a.size()) return -1;
    if (i >= b.size()) return 1;
    if (int c = compare_identifier(a[i], b[i]); c != 0) return c;
  }
  return 0;
}

std::string fill_endpoint(std::string_view endpoint, std::string_view current_version, const UpdateTarget& target) {
  std::string out(endpoint);
  const std::pair<std::string_view, std::string_view> names[] = {
      {"current_version", current_version},
      {"target", target.target},
      {"arch", target.arch},
      {"bundle_type", target.bundle_type},
  };
  for (auto [name, value] : names) {
    std::string plain = "{{" + std::string(name) + "}}";
    std::string encoded = "%7B%7B" + std::string(name) + "%7D%7D";
    replace_all(out, plain, value);
    replace_all(out, encoded, value);
    // Percent-encoding may use either letter case; a placeholder that mixes the two is left as it
    // is.
    std::string lower_encoded = "%7b%7b" + std::string(name) + "%7d%7d";
    replace_all(out, lower_encoded, value);
  }
  return out;
}

std::expected<Release, std::string> parse_manifest(const Json& manifest, const UpdateTarget& target) {
  if (!manifest.is_object()) return std::unexpected("Could not fetch a valid release JSON from the remote");
  auto version = text_member(manifest, "version");
  if (!version) return std::unexpected("the `version` field was not set on the updater response");
  Release release;
  release.version = *version;
  // Drops a single leading v, so "v1.2.0" becomes "1.2.0" before it is parsed as a version.
  if (!release.version.empty() && (release.version[0] == 'v' || release.version[0] == 'V')) {
    release.version.erase(0, 1);
  }
  release.notes = text_member(manifest, "notes").value_or("");
  release.pub_date = text_member(manifest, "pub_date");

  const Json* source = &manifest;
  if (auto platforms = manifest.find("platforms"); platforms != manifest.end() && platforms->is_object()) {
    // The more specific key is tried first: with the default target, "windows-x86_64-nsis" and
    // then "windows-x86_64".
    const std::string keys[] = {target.target + "-" + target.arch + "-" + target.bundle_type,
                                target.target + "-" + target.arch};
    // Once a platforms object exists, the top-level url and signature no longer serve as a
    // fallback.
    source = nullptr;
    for (const auto& key : keys) {
      if (auto entry = platforms->find(key); entry != platforms->end() && entry->is_object()) {
        source = &*entry;
        break;
      }
    }
    if (!source) {
      return std::unexpected("None of the fallback platforms `[\"" + keys[0] + "\", \"" + keys[1] +
                             "\"]` were found in the response `platforms` object");
    }
  }
  auto url = text_member(*source, "url");
  if (!url) return std::unexpected("the `url` field was not set on the updater response");
  auto signature = text_member(*source, "signature");
  if (!signature) return std::unexpected("the `signature` field was not set on the updater response");
  release.url = *url;
  release.signature = *signature;
  return release;
}

}  // namespace norlet::shell
