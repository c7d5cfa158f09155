// libFuzzer target: the share's rules on what a peer sends, each checked
// against what it must never allow: a path outside the shared folder, a range
// outside the file, a cookie or an access code that is not the right one.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <openssl/sha.h>
#include <string>
#include <unistd.h>

#include "local_share/share_download.h"
#include "local_share/share_pages.h"
#include "local_share/share_paths.h"

namespace {
namespace fs = std::filesystem;
using namespace norlet;
using namespace norlet::local_share;

constexpr const char* kCode = "s3cret code";
constexpr const char* kCookie = "0123456789abcdef0123456789abcdef0123456789abcdef";

// A shared folder with a file, a subfolder and links out of it, beside a
// secret the paths must never reach; made once per run.
struct Tree {
  fs::path root, outside;
  Tree() {
    std::string pattern = (fs::temp_directory_path() / "norlet-share-fuzz-XXXXXX").string();
    fs::path base = ::mkdtemp(pattern.data());
    root = fs::canonical(base) / "root";
    outside = fs::canonical(base) / "secret.txt";
    fs::create_directories(root / "sub" / "deeper");
    std::ofstream(root / "a.txt") << "a";
    std::ofstream(root / "sub" / "b.txt") << "b";
    std::ofstream(outside) << "secret";
    fs::create_symlink(outside, root / "link.txt");
    fs::create_directory_symlink("..", root / "sub" / "up");
  }
};

LocalShareSession& session() {
  static LocalShareSession s;
  static const bool ready = [] {
    s.auth_cookie_value = kCookie;
    std::array<std::uint8_t, 32> digest{};
    ::SHA256(reinterpret_cast<const unsigned char*>(kCode), std::strlen(kCode), digest.data());
    s.access_code_digest = digest;
    // The share-wide budget would make most inputs wait for their turn.
    s.guess_budget.set_limits({std::chrono::milliseconds(0), 1, std::chrono::milliseconds(0)});
    return true;
  }();
  (void)ready;
  return s;
}

[[noreturn]] void broken(const char* what) {
  std::fprintf(stderr, "share rule broken: %s\n", what);
  std::abort();
}

void check_path(std::string_view text) {
  static Tree tree;
  auto names = normalize_relative_path(text);
  if (names) {
    for (const auto& n : *names)
      if (n.empty() || n == "." || n == ".." || n.find_first_of(std::string("/\\:\0", 4)) != std::string::npos)
        broken("normalize_relative_path let an unsafe name through");
  }
  auto opened = resolve_share_path(tree.root, text);
  if (!opened) return;
  auto where = fd_path(opened->fd.get());
  if (!where) return;
  auto rel = where->lexically_relative(tree.root);
  if (rel.empty() || *rel.begin() == "..") broken("a path left the shared folder");
}

void check_range(std::string_view text, std::uint64_t size) {
  std::string request = "GET /d/x HTTP/1.1\r\n" + std::string(text) + "\r\n\r\n";
  auto range = parse_share_range(request, size);
  if (range && (range->first > range->last || range->last >= size)) broken("a range outside the file");
}

void check_cookie(std::string_view text) {
  std::string request = "GET /s/x HTTP/1.1\r\n" + std::string(text) + "\r\n\r\n";
  if (is_share_authorized(session(), request) &&
      request.find(std::string(kShareAuthCookie) + "=" + kCookie) == std::string::npos)
    broken("a request without the cookie was let in");
}

void check_code(std::string_view body, unsigned peer) {
  // Wrong codes pile up in the lockout records; a fresh one now and then keeps them small.
  if (peer == 0) {
    std::lock_guard lock(session().access_mutex);
    session().access_failures.clear();
    session().share_failures.clear();
  }
  bool opened = verify_access_code(session(), "10.0.0." + std::to_string(peer), body) == AccessCheck::Open;
  auto code = query_param("?" + std::string(body), "code").value_or("");
  // Only the lockouts may refuse the right code; nothing may accept a wrong one.
  if (opened && code != kCode) broken("a wrong access code opened the share");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
  switch (data[0] % 4) {
    case 0: check_path(text); break;
    case 1: check_range(text, data[1] == 0 ? 0 : 1ull << (data[1] % 64)); break;
    case 2: check_cookie(text); break;
    default: check_code(text, data[1] % 8); break;
  }
  return 0;
}
