/*
 * Works out where the program keeps its data, temporary files and downloads, and creates the
 * folders that must be private to the user. The path lookups read environment variables and touch
 * no disk. The two creating functions make the folder first and then let refusal judge what is
 * really there, so a folder that already existed gets the same checks as a new one. A temp folder
 * picked as a substitute is remembered under fallback_mutex for later calls.
 */
#include "platform/folders.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace norlet::platform {
namespace {
std::filesystem::path home_dir() {
  const char* home = std::getenv("HOME");
  // An empty variable counts as unset, as in env_or.
  return home && *home ? home : "/";
}
std::string env_or(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::string(v) : fallback;
}

// Why `dir` cannot serve as our private folder; empty when it can.
std::string refusal(const std::filesystem::path& dir) {
  struct stat st{};
  // lstat does not follow a symlink, so a link to a directory fails the S_ISDIR test below.
  if (::lstat(dir.c_str(), &st) != 0) return dir.string() + ": " + std::strerror(errno);
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return dir.string() + " is not a directory owned by this user";
  if ((st.st_mode & 0777) != 0700 && ::chmod(dir.c_str(), 0700) != 0) return dir.string() + " cannot be made private";
  return {};
}

std::mutex fallback_mutex;
std::filesystem::path fallback_dir;  // guarded by fallback_mutex
}  // namespace

std::filesystem::path local_app_data_dir(const std::string& identifier) {
  std::filesystem::path base = env_or("XDG_DATA_HOME", (home_dir() / ".local" / "share").string());
  return base / identifier;
}

std::expected<void, std::string> make_private_dir(const std::filesystem::path& dir) {
  std::error_code ec;
  // The error is dropped here because a missing parent makes the mkdir below fail and report it.
  if (dir.has_parent_path()) std::filesystem::create_directories(dir.parent_path(), ec);
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return std::unexpected("cannot create " + dir.string() + ": " + std::strerror(errno));
  }
  if (auto why = refusal(dir); !why.empty()) return std::unexpected(why);
  return {};
}

std::expected<std::filesystem::path, std::string> private_temp_dir() {
  std::filesystem::path base = env_or("TMPDIR", "/tmp");
  const std::string name = "norlet-" + std::to_string(::getuid());
  auto dir = base / name;
  std::string why;
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    why = "cannot create " + dir.string() + ": " + std::strerror(errno);
  } else {
    why = refusal(dir);
  }
  if (why.empty()) return dir;

  std::lock_guard lock(fallback_mutex);
  // The remembered folder is reused only while TMPDIR still names the same base and the folder
  // still passes the checks.
  if (!fallback_dir.empty() && fallback_dir.parent_path() == base && refusal(fallback_dir).empty()) return fallback_dir;
  std::string pattern = (base / (name + "-XXXXXX")).string();
  // mkdtemp writes the chosen name into pattern and creates the folder with mode 0700.
  if (::mkdtemp(pattern.data()) == nullptr) {
    return std::unexpected(why + "; no fresh folder either: " + std::strerror(errno));
  }
  fallback_dir = pattern;
  std::fprintf(stderr, "[folders] %s; using %s instead\n", why.c_str(), pattern.c_str());
  return fallback_dir;
}

std::filesystem::path download_dir() {
  return env_or("XDG_DOWNLOAD_DIR", (home_dir() / "Downloads").string());
}

}  // namespace norlet::platform
