// Loopback throughput of the share server: one large file (whole and as a
// range) and a folder of many small files as a tar stream, each fetched with
// curl, beside python3 -m http.server (and nginx when installed) on the same
// file. The share and nginx take turns over several rounds (whole file and
// the same range from each) and each figure is the median of its rounds, so
// the machine's other load weighs on both alike; the load average is printed
// with each round. Also prints the process's peak resident memory before and
// after.
// Then the same file under hostile load (slow and idle connections held from
// other addresses), for the share and for nginx: throughput against the
// unloaded run, threads, memory and a normal request's latency.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "hostile_load.h"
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

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[(v.size() - 1) / 2];
}

double seconds_for(const std::string& curl_args) {
  auto start = std::chrono::steady_clock::now();
  auto r = test::shell("curl -sf -o /dev/null " + curl_args);
  auto s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return r.status == 0 ? s : -1;
}

struct Loaded {
  double secs = -1;
  long peak_threads = 0;
  long peak_rss_kib = 0;
  double p50_ms = 0, p99_ms = 0;
  int held = 0, refused = 0;
};

long rss_kib_of(const std::vector<int>& pids) {
  long sum = 0;
  for (int pid : pids) sum += std::max(0L, test::proc_status("VmRSS", pid));
  return sum;
}

// Downloads with curl while `slow` + `idle` hostile connections are held from
// `sources`; meanwhile samples threads and memory of `pids` (0: this process)
// and times `probe` requests from 127.0.0.1, one after the other.
Loaded under_load(int port, const std::string& curl_args, const std::string& probe, const std::vector<int>& pids,
                  int slow, int idle, const std::vector<std::string>& sources) {
  Loaded out;
  bench::HostileLoad load(port, sources, slow, idle);
  std::this_thread::sleep_for(std::chrono::seconds(3));  // connected, and the first rounds refused
  std::atomic<bool> running{true};
  std::vector<double> latencies;
  std::thread sampler([&] {
    while (running) {
      long threads = 0;
      for (int pid : pids) threads += std::max(0L, test::proc_status("Threads", pid));
      out.peak_threads = std::max(out.peak_threads, threads);
      out.peak_rss_kib = std::max(out.peak_rss_kib, rss_kib_of(pids));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  std::thread prober([&] {
    while (running) {
      auto start = std::chrono::steady_clock::now();
      auto r = test::raw_exchange(port, probe);
      if (r.rfind("HTTP/1.1 200", 0) == 0)
        latencies.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  out.secs = seconds_for(curl_args);
  out.held = load.open();
  out.refused = load.refused();
  running = false;
  sampler.join();
  prober.join();
  std::sort(latencies.begin(), latencies.end());
  if (!latencies.empty()) {
    out.p50_ms = latencies[latencies.size() / 2];
    out.p99_ms = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
  }
  return out;
}

void report_loaded(const char* what, double bytes, const Loaded& l, double unloaded_secs, long idle_threads,
                   long idle_rss_kib) {
  if (l.secs <= 0) return (void)std::printf("%-42s failed under load\n", what);
  std::printf("%-42s %8.1f MiB/s  ratio to unloaded %.2f  threads %ld (idle %ld)  RSS %.1f MiB (idle %.1f)  "
              "latency p50 %.2f ms p99 %.2f ms  held %d, 503s %d\n",
              what, bytes / l.secs / (1 << 20), unloaded_secs > 0 ? unloaded_secs / l.secs : 0.0, l.peak_threads,
              idle_threads, l.peak_rss_kib / 1024.0, idle_rss_kib / 1024.0, l.p50_ms, l.p99_ms, l.held, l.refused);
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
  int hostile_each = argc > 3 ? std::stoi(argv[3]) : 1000;  // slow, and as many idle
  int rounds = argc > 4 ? std::max(1, std::stoi(argv[4])) : 5;
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0) {  // the hostile peers' sockets live here too
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
  }
  test::TempDir scratch;
  auto dir = scratch.path();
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
  test::write_file(dir / "small.txt", "small");
  double nginx_secs = -1;
  int nginx_pid = 0, nginx_port = py_port + 1;
  if (test::shell("which nginx").status == 0) {
    auto conf = dir / "nginx.conf";
    // Run as root (as here), its workers would drop to an account that cannot read the private temp folder.
    std::ofstream(conf) << (::geteuid() == 0 ? "user root; " : "") << "daemon off; pid " << (dir / "nginx.pid").string()
                        << "; error_log /dev/null; worker_processes 1; worker_rlimit_nofile 8192;"
                        << " events { worker_connections 4096; }\n"
                        << "http { access_log off; sendfile on; server { listen 127.0.0.1:" << nginx_port << "; root "
                        << dir.string() << "; } }\n";
    auto ng = test::shell("sh -c '(nginx -c " + conf.string() + " -p " + dir.string() + " >/dev/null 2>&1 & echo $!)'");
    nginx_pid = std::stoi(ng.out);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }

  auto rss_before = peak_rss_kib();
  double file_secs = 0, range_secs = 0, tar_secs = 0, nginx_range_secs = -1;
  // The hostile peers come from four addresses, the normal client from
  // 127.0.0.1: with eight or more such addresses the share's own cap is full
  // and new peers get 503 until the request deadline frees their places.
  const std::vector<std::string> hostile_sources = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"};
  Loaded share_loaded, nginx_loaded;
  long idle_threads = 0, idle_rss = 0, nginx_idle_rss = 0;
  {
    test::ShareFixture f;
    auto file_share = f.share({big}, std::nullopt, 1000);
    auto folder_share = f.share({folder}, std::nullopt, 1000);
    const std::string range_header =
        "-H 'Range: bytes=" + std::to_string(static_cast<std::uint64_t>(big_bytes / 2)) + "-' ";
    const std::string nginx_url = "'http://127.0.0.1:" + std::to_string(nginx_port) + "/big.bin'";
    const std::string share_url = "'" + file_share.base + file_share.download + "'";
    std::vector<double> nginx_whole, nginx_range, share_whole, share_range;
    for (int r = 0; r < rounds; ++r) {
      if (nginx_pid > 0) nginx_whole.push_back(seconds_for(nginx_url));
      share_whole.push_back(seconds_for(share_url));
      if (nginx_pid > 0) nginx_range.push_back(seconds_for(range_header + nginx_url));
      share_range.push_back(seconds_for(range_header + share_url));
      std::printf("round %d: nginx %.3f s, share %.3f s, nginx range %.3f s, share range %.3f s (load %s)\n", r + 1,
                  nginx_pid > 0 ? nginx_whole.back() : -1.0, share_whole.back(),
                  nginx_pid > 0 ? nginx_range.back() : -1.0, share_range.back(), load_average().c_str());
    }
    file_secs = median(share_whole);
    range_secs = median(share_range);
    if (nginx_pid > 0) {
      nginx_secs = median(nginx_whole);
      nginx_range_secs = median(nginx_range);
    }
    tar_secs = seconds_for("'" + folder_share.base + folder_share.download + "'");
    if (hostile_each > 0) {
      idle_threads = test::proc_status("Threads");
      idle_rss = test::proc_status("VmRSS");
      share_loaded = under_load(file_share.port, "'" + file_share.base + file_share.download + "'",
                                "GET " + file_share.page + " HTTP/1.1\r\nHost: x\r\n\r\n", {::getpid()}, hostile_each,
                                hostile_each, hostile_sources);
    }
  }
  auto rss_after = peak_rss_kib();
  std::vector<int> nginx_pids;
  if (nginx_pid > 0 && hostile_each > 0) {
    nginx_pids.push_back(nginx_pid);
    std::istringstream children(test::shell("pgrep -P " + std::to_string(nginx_pid)).out);
    for (int pid; children >> pid;) nginx_pids.push_back(pid);
    nginx_idle_rss = rss_kib_of(nginx_pids);
    nginx_loaded = under_load(nginx_port, "http://127.0.0.1:" + std::to_string(nginx_port) + "/big.bin",
                              "GET /small.txt HTTP/1.1\r\nHost: x\r\n\r\n", nginx_pids, hostile_each, hostile_each,
                              hostile_sources);
  }
  if (nginx_pid > 0) ::kill(nginx_pid, SIGTERM);

  double reference = nginx_secs > 0 ? nginx_secs : py_secs;
  std::printf("reference: %s\n", nginx_secs > 0 ? "nginx" : "python3 -m http.server (nginx not installed)");
  std::printf("medians over %d round(s); load now %s\n", rounds, load_average().c_str());
  report("nginx, whole file", big_bytes, nginx_secs, reference);
  report("python3 http.server, whole file", big_bytes, py_secs, reference);
  report("share, whole file", big_bytes, file_secs, reference);
  report("nginx, second half as a range", big_bytes / 2, nginx_range_secs, nginx_range_secs);
  report("share, second half as a range", big_bytes / 2, range_secs,
         nginx_range_secs > 0 ? nginx_range_secs : (reference > 0 ? reference / 2 : -1));
  std::printf("%-42s %8.1f MiB/s   (%zu files of 2000 bytes, %.2f s)\n", "share, folder as tar (file bytes)",
              folder_bytes / tar_secs / (1 << 20), small_files, tar_secs);
  std::printf("peak RSS: %zu KiB before the downloads, %zu KiB after\n", rss_before, rss_after);
  if (hostile_each > 0) {
    std::printf("hostile load: %d slow + %d idle connections from %zu addresses, normal client on 127.0.0.1\n",
                hostile_each, hostile_each, hostile_sources.size());
    report_loaded("share, whole file under load", big_bytes, share_loaded, file_secs, idle_threads, idle_rss);
    if (nginx_pid > 0)
      report_loaded("nginx, whole file under load", big_bytes, nginx_loaded, nginx_secs,
                    static_cast<long>(nginx_pids.size()), nginx_idle_rss);
  }
  std::fflush(stdout);
  std::error_code ignored;  // nginx may still be removing its pid file
  fs::remove_all(dir, ignored);
  return 0;
}
