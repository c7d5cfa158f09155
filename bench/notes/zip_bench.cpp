// The note zip, export and import, against common tools on the same data:
// - export: three 50 MiB attachments from a loopback server, three downloads
//   at a time, then the zip; against three parallel `curl` and `zip -1`. The
//   server runs in a child process, so the peak resident memory reported is
//   the export's own.
// - import: read_note_zip of a 19 MiB archive in a child process, time and
//   peak memory, against python3 `zipfile` reading every entry.
//
//   norlet_note_zip_bench [runs]        (default 3; prints the medians)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "loopback_server.h"
#include "notes/note_zip_export.h"
#include "notes/note_zip_import.h"
#include "notes/note_zip_writer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr std::size_t kAttachment = 50u << 20;
constexpr int kAttachments = 3;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Peak resident memory of this process, KiB.
long peak_kib() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}
// Resets the peak so that the next figure is of what follows.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

std::string random_bytes(std::size_t n, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::string out(n, '\0');
  for (std::size_t i = 0; i + 8 <= n; i += 8) {
    auto v = rng();
    std::memcpy(&out[i], &v, 8);
  }
  return out;
}

// The server in a child: answers /a0../a2 with 50 MiB each; its port comes back on a pipe.
struct ServerChild {
  pid_t pid = -1;
  int port = 0;
  ServerChild() {
    int fds[2];
    if (pipe(fds) != 0) std::exit(1);
    pid = fork();
    if (pid == 0) {
      close(fds[0]);
      const std::string body = random_bytes(kAttachment, 7);
      norlet::test::LoopbackServer server([&](const norlet::test::SeenRequest&) {
        return norlet::test::Reply{200, {{"Content-Type", "application/octet-stream"}}, body};
      });
      std::string origin = server.origin();
      int p = std::atoi(origin.substr(origin.rfind(':') + 1).c_str());
      if (write(fds[1], &p, sizeof p) != sizeof p) _exit(1);
      close(fds[1]);
      for (;;) pause();
    }
    close(fds[1]);
    if (read(fds[0], &port, sizeof port) != sizeof port) std::exit(1);
    close(fds[0]);
  }
  ~ServerChild() {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  std::string url(int i) const { return "http://127.0.0.1:" + std::to_string(port) + "/a" + std::to_string(i); }
};

double export_once(const ServerChild& server, const fs::path& dir) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  auto t = Clock::now();
  norlet::notes::DownloadSettings settings;
  std::vector<norlet::notes::DownloadedAttachment> done(kAttachments);
  std::vector<std::thread> workers;
  for (int i = 0; i < kAttachments; ++i) {
    workers.emplace_back([&, i] {
      norlet::notes::NoteZipEntry e{"a" + std::to_string(i) + ".bin", server.url(i), ""};
      fs::path file = dir / ("part" + std::to_string(i));
      if (!norlet::notes::download_note_attachment(e, settings, file)) std::fprintf(stderr, "[bench] download %d failed\n", i);
      done[i] = {e.name, file};
    });
  }
  for (auto& w : workers) w.join();
  auto written = norlet::notes::note_zip_write_task(dir / "note.zip", "note.md", "# note\n", done);
  if (!written) std::fprintf(stderr, "[bench] zip failed: %s\n", written.error().c_str());
  return seconds_since(t);
}

double tools_once(const ServerChild& server, const fs::path& dir) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::string cmd = "cd '" + dir.string() + "' && printf '# note\\n' > note.md && { ";
  for (int i = 0; i < kAttachments; ++i) cmd += "curl -s -o a" + std::to_string(i) + ".bin " + server.url(i) + " & ";
  cmd += "wait; } && zip -1 -q note.zip note.md a0.bin a1.bin a2.bin";
  auto t = Clock::now();
  if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "[bench] curl/zip failed\n");
  return seconds_since(t);
}

// A child's time and peak memory (KiB) for one run of `work`.
template <typename Work>
std::pair<double, long> in_child(Work work) {
  auto t = Clock::now();
  pid_t pid = fork();
  if (pid == 0) _exit(work() ? 0 : 1);
  int status = 0;
  rusage use{};
  wait4(pid, &status, 0, &use);
  return {seconds_since(t), use.ru_maxrss};
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  fs::path root = fs::temp_directory_path() / ("norlet-note-zip-bench-" + std::to_string(getpid()));
  fs::create_directories(root);

  {
    ServerChild server;
    std::vector<double> ours, tools;
    long base = peak_kib();
    long grew = 0;
    for (int r = 0; r < runs; ++r) {
      reset_peak();
      base = peak_kib();
      ours.push_back(export_once(server, root / "ours"));
      grew = std::max(grew, peak_kib() - base);
      tools.push_back(tools_once(server, root / "tools"));
    }
    std::printf("export 3 x 50 MiB: %.3f s, curl + zip -1: %.3f s, ratio %.2f; peak resident growth %ld KiB (%.1f%% of the attachments)\n",
                median(ours), median(tools), median(ours) / median(tools), grew, 100.0 * grew / (kAttachments * kAttachment / 1024.0));
  }

  {
    // A 19 MiB archive, as the page's bench imports: within the 20 MiB bound on
    // the file even where the writer's deflate makes random bytes a little longer.
    fs::path zip = root / "import.zip";
    fs::path part = root / "asset.bin";
    std::ofstream(part, std::ios::binary) << random_bytes((19u << 20) - 4096, 11);
    fs::remove(zip);
    auto written = norlet::notes::note_zip_write_task(zip, "note.md", "# note\n\nbody\n", {{"asset.bin", part}});
    if (!written) return std::fprintf(stderr, "[bench] zip failed: %s\n", written.error().c_str()), 1;
    std::ifstream in(zip, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), {}};
    std::vector<double> ours, py;
    long ours_kib = 0, py_kib = 0;
    for (int r = 0; r < runs; ++r) {
      auto [t1, m1] = in_child([&] {
        // As the command reads it: the bytes handed over (the child has its own copy).
        auto got = norlet::notes::read_note_zip(std::move(bytes));
        if (!got) std::fprintf(stderr, "[bench] read_note_zip refused: %s\n", got.error().c_str());
        return got.has_value();
      });
      std::string cmd = "python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); [z.read(n) for n in z.namelist()]\" '" +
                        zip.string() + "'";
      auto [t2, m2] = in_child([&] { return std::system(cmd.c_str()) == 0; });
      ours.push_back(t1);
      py.push_back(t2);
      ours_kib = std::max(ours_kib, m1);
      py_kib = std::max(py_kib, m2);
    }
    std::printf("read_note_zip 19 MiB: %.3f s, peak %ld KiB (the archive in memory included); python3 zipfile: %.3f s, peak %ld KiB; time ratio %.2f\n",
                median(ours), ours_kib, median(py), py_kib, median(ours) / median(py));
  }
  fs::remove_all(root);
  return 0;
}
