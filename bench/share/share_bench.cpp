// Loopback throughput of the share server: one large file (whole and as a
// range) and a folder of many small files as a tar stream, each fetched with
// curl, beside python3 -m http.server (and nginx when installed) on the same
// file. Also prints the process's peak resident memory before and after.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <signal.h>
#include <string>

#include "share_fixture.h"

namespace {
using namespace norlet;
namespace fs = std::filesystem;

std::size_t peak_rss_kib() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stoul(line.substr(6));
  return 0;
}

double seconds_for(const std::string& curl_args) {
  auto start = std::chrono::steady_clock::now();
  auto r = test::shell("curl -sf -o /dev/null " + curl_args);
  auto s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return r.status == 0 ? s : -1;
}

void report(const char* what, double bytes, double secs, double reference) {
  if (secs <= 0) return (void)std::printf("%-42s failed\n", what);
  std::printf("%-42s %8.1f MiB/s (%.2f s)", what, bytes / secs / (1 << 20), secs);
  if (reference > 0) std::printf("   x%.2f of reference", reference / secs);
  std::printf("\n");
}
}  // namespace

int main(int argc, char** argv) {
  std::size_t file_mib = argc > 1 ? std::stoul(argv[1]) : 1024;
  std::size_t small_files = argc > 2 ? std::stoul(argv[2]) : 10000;
  auto dir = test::make_temp_dir("bench");
  auto big = dir / "big.bin";
  {
    std::ofstream out(big, std::ios::binary);
    auto chunk = test::pattern_bytes(1 << 20, 11);
    for (std::size_t i = 0; i < file_mib; ++i) out << chunk;
  }
  auto folder = dir / "many";
  for (std::size_t i = 0; i < small_files; ++i) test::write_file(folder / ("d" + std::to_string(i / 500)) / ("f" + std::to_string(i) + ".txt"), test::pattern_bytes(2000, static_cast<unsigned>(i)));
  double big_bytes = static_cast<double>(file_mib) * (1 << 20);
  double folder_bytes = static_cast<double>(small_files) * 2000;

  // Reference: python's http.server on the same file.
  auto py_port = 18000 + ::getpid() % 2000;
  auto py = test::shell("sh -c 'cd " + dir.string() + " && (python3 -m http.server " + std::to_string(py_port) +
                        " --bind 127.0.0.1 >/dev/null 2>&1 & echo $!)'");
  for (int i = 0; i < 50 && test::shell("curl -s -o /dev/null http://127.0.0.1:" + std::to_string(py_port) + "/").status != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  double py_secs = seconds_for("http://127.0.0.1:" + std::to_string(py_port) + "/big.bin");
  ::kill(std::stoi(py.out), SIGTERM);
  double nginx_secs = -1;
  if (test::shell("which nginx").status == 0) {
    auto conf = dir / "nginx.conf";
    int port = py_port + 1;
    // Run as root (as here), its workers would drop to an account that cannot read the private temp folder.
    std::ofstream(conf) << (::geteuid() == 0 ? "user root; " : "") << "daemon off; pid " << (dir / "nginx.pid").string() << "; error_log /dev/null; events {}\n"
                        << "http { access_log off; sendfile on; server { listen 127.0.0.1:" << port << "; root "
                        << dir.string() << "; } }\n";
    auto ng = test::shell("sh -c '(nginx -c " + conf.string() + " -p " + dir.string() + " >/dev/null 2>&1 & echo $!)'");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    nginx_secs = seconds_for("http://127.0.0.1:" + std::to_string(port) + "/big.bin");
    ::kill(std::stoi(ng.out), SIGTERM);
  }

  auto rss_before = peak_rss_kib();
  double file_secs = 0, range_secs = 0, tar_secs = 0;
  {
    test::ShareFixture f;
    auto file_share = f.share({big}, std::nullopt, 1000);
    auto folder_share = f.share({folder}, std::nullopt, 1000);
    file_secs = seconds_for("'" + file_share.base + file_share.download + "'");
    range_secs = seconds_for("-H 'Range: bytes=" + std::to_string(static_cast<std::uint64_t>(big_bytes / 2)) + "-' '" +
                             file_share.base + file_share.download + "'");
    tar_secs = seconds_for("'" + folder_share.base + folder_share.download + "'");
  }
  auto rss_after = peak_rss_kib();

  double reference = nginx_secs > 0 ? nginx_secs : py_secs;
  std::printf("reference: %s\n", nginx_secs > 0 ? "nginx" : "python3 -m http.server (nginx not installed)");
  report("nginx, whole file", big_bytes, nginx_secs, reference);
  report("python3 http.server, whole file", big_bytes, py_secs, reference);
  report("share, whole file", big_bytes, file_secs, reference);
  report("share, second half as a range", big_bytes / 2, range_secs, reference > 0 ? reference / 2 : -1);
  std::printf("%-42s %8.1f MiB/s   (%zu files of 2000 bytes, %.2f s)\n", "share, folder as tar (file bytes)",
              folder_bytes / tar_secs / (1 << 20), small_files, tar_secs);
  std::printf("peak RSS: %zu KiB before the downloads, %zu KiB after\n", rss_before, rss_after);
  fs::remove_all(dir);
  return 0;
}
