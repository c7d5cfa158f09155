// "Save as" over an existing file, killed at random moments: how often the
// file is left neither old nor new. The program's save against a plain
// truncate-and-write, 200 kills each.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "core/file_io.h"

namespace {
namespace fs = std::filesystem;

constexpr int kKills = 200;
// 8 MiB goes out in pieces of at most 64 KiB, so a plain save takes at least 128 writes and a kill
// can land between any two.
constexpr std::size_t kSize = 8 << 20;

// O_TRUNC empties the file before the first byte is written, so a kill from then until the last
// write leaves it short. A write may take fewer bytes than asked, hence the loop steps by the
// count returned.
void truncate_and_write(const fs::path& path, const std::string& bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return;
  for (std::size_t at = 0; at < bytes.size();) {
    auto n = ::write(fd, bytes.data() + at, std::min<std::size_t>(bytes.size() - at, 1 << 16));
    if (n <= 0) break;
    at += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Counts the rounds that leave `target` with neither whole content. The first save runs unkilled,
// so a child killed before it touches the file still leaves valid old bytes.
template <typename Save>
int cut_files(const fs::path& target, Save save) {
  const std::string old_bytes(kSize, 'o'), new_bytes(kSize, 'n');
  save(target, old_bytes);
  // The fixed seed gives both ways of saving the same series of delays.
  std::mt19937 random(55);
  int cut = 0;
  for (int i = 0; i < kKills; ++i) {
    pid_t child = ::fork();
    if (child < 0) std::abort();
    if (child == 0) {
      // The child saves until it is killed and never returns into the parent's loop.
      for (;;) save(target, (i % 2) ? old_bytes : new_bytes);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 40000));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // The child has been reaped by now, so none of its writes can land during the read.
    auto now = read_all(target);
    // A missing or empty file reads as an empty string and counts as cut too.
    if (now != old_bytes && now != new_bytes) ++cut;
  }
  return cut;
}

}  // namespace

int main() {
  std::string pattern = (fs::temp_directory_path() / "norlet-save-kill-XXXXXX").string();
  fs::path dir = ::mkdtemp(pattern.data());
  int in_place = cut_files(dir / "in-place.bin", truncate_and_write);
  int replaced = cut_files(dir / "replaced.bin", [](const fs::path& p, const std::string& bytes) {
    (void)norlet::write_whole_file(p.string(), bytes);
  });
  // The two target files are taken off the count; what remains was left by killed saves.
  auto leftovers = static_cast<long>(std::distance(fs::directory_iterator(dir), fs::directory_iterator())) - 2;
  std::printf("save killed %d times over an 8 MiB file: truncate-and-write %d cut, part file and rename %d cut "
              "(%ld part files left for the sweep)\n",
              kKills, in_place, replaced, leftovers);
  fs::remove_all(dir);
  return replaced == 0 ? 0 : 1;
}
