/*
 * Writes the offered bytes to an executable file in a newly made folder and starts it as a
 * separate process. Success means that the process was started, not that the installation
 * finished.
 */
#include "platform/installer.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/try.h"
#include "platform/folders.h"

extern char** environ;

namespace norlet::platform {
namespace {

std::string os_error(const std::string& what, int err) { return what + ": " + std::strerror(err); }

// Only the last path piece of the offered name, so the file stays in its folder.
std::string safe_name(const std::string& name) {
  // "a/b/setup.run" gives "setup.run", while "a/", ".." and an empty name all give "installer".
  auto slash = name.find_last_of('/');
  std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  if (base.empty() || base == "." || base == ".." || base.find('\0') != std::string::npos) return "installer";
  return base;
}

}  // namespace

std::expected<void, std::string> LinuxInstaller::start(const InstallRequest& request) {
  auto temp = private_temp_dir();
  NORLET_TRY(temp);
  // mkdtemp overwrites the six X characters in place, so `dir` holds the real folder name
  // afterwards.
  std::string dir = (*temp / "update-XXXXXX").string();
  if (!::mkdtemp(dir.data())) return std::unexpected(os_error("cannot create the installer folder", errno));
  std::string path = dir + "/" + safe_name(request.file_name);

  // O_EXCL makes an existing file an error, and mode 0700 lets the owner execute the result.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
  if (fd < 0) return std::unexpected(os_error("cannot write the installer", errno));
  const char* p = request.bytes.data();
  std::size_t left = request.bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Saved first, because close may change errno.
      int err = errno;
      ::close(fd);
      return std::unexpected(os_error("cannot write the installer", err));
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  // Must come before the spawn: Linux refuses to execute a file that is still open for writing.
  if (::close(fd) != 0) return std::unexpected(os_error("cannot write the installer", errno));

  std::vector<char*> argv;
  argv.push_back(path.data());
  std::vector<std::string> args = request.args;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // A session of its own, so the installer outlives this process.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  int err = ::posix_spawn(&pid, path.c_str(), nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  // posix_spawn returns its error code instead of setting errno.
  if (err != 0) return std::unexpected(os_error("cannot start the installer", err));
  return {};
}

}  // namespace norlet::platform
