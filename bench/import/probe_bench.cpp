// Probes a 10 MiB CSV, a 10,000-event ICS and a ZIP of 50 files, each in a
// child process of its own so its peak RSS is its own, and compares the CSV
// time with `wc -l` on the same file. Then the hostile 10 MiB shapes: a file
// of commas, a wide header over rows of commas, and one JSON object with very
// many keys (their answer is printed instead of a record count).
//
//   norlet_import_probe_bench [runs]        (default 5; prints the medians)
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "import_probe/probe.h"
#include "test_zip.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using norlet::import_probe::run_import_probe;

constexpr std::size_t kCsvBytes = 10'485'760;
constexpr int kRecords = 10'000;
constexpr int kZipFiles = 50;

void write_file(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

std::string make_csv() {
  std::string out = "id,title,due,status,notes\n";
  std::size_t row_bytes = (kCsvBytes - out.size()) / kRecords;
  for (int i = 0; i < kRecords; ++i) {
    std::string row = std::to_string(i) + ",Task number " + std::to_string(i) + ",2024-05-01 09:30,pending,";
    row += std::string(row_bytes - row.size() - 1, 'n');
    out += row + "\n";
  }
  out.pop_back();
  out += std::string(kCsvBytes - out.size() - 1, 'n');  // the last row's notes fill up to exactly 10 MiB
  return out + "\n";
}

std::string make_ics() {
  std::string out = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
  for (int i = 0; i < kRecords; ++i) {
    out += "BEGIN:VEVENT\r\nUID:ev-" + std::to_string(i) + "\r\nDTSTART:20240501T090000Z\r\nDTEND:20240501T093000Z\r\n"
           "SUMMARY:Meeting " + std::to_string(i) + "\r\nDESCRIPTION:Weekly sync\r\nEND:VEVENT\r\n";
  }
  return out + "END:VCALENDAR\r\n";
}

std::string make_zip() {
  std::vector<norlet::import_probe::test::ZipSpec> entries;
  for (int f = 0; f < kZipFiles; ++f) {
    std::string csv = "title,due,notes\n";
    for (int i = 0; i < kRecords / kZipFiles; ++i)
      csv += "Item " + std::to_string(f) + "-" + std::to_string(i) + ",2024-06-01,some words about the item\n";
    entries.push_back({"export/list-" + std::to_string(f) + ".csv", csv});
  }
  return norlet::import_probe::test::make_zip(entries);
}

std::string make_commas() { return std::string(kCsvBytes, ','); }

// Unique header names over the first half, rows of as many commas after it.
std::string make_wide_csv() {
  std::string header;
  std::size_t columns = 0;
  for (; header.size() < kCsvBytes / 2; ++columns) header += (columns ? ",c" : "c") + std::to_string(columns);
  header += "\n";
  std::string row = std::string(columns - 1, ',') + "\n";
  std::string out = header;
  while (out.size() + row.size() <= kCsvBytes) out += row;
  return out;
}

std::string make_many_keys() {
  std::string out = "{";
  for (int i = 0; out.size() < kCsvBytes - 32; ++i) out += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":0";
  return out + "}";
}

struct Measure {
  double seconds;
  double cpu_seconds;  // user + system: what the child itself used, which other load changes less
  long peak_kib;
  std::string out;
};

// Runs argv as a child and reports its wall time, peak RSS and output.
Measure run_child(std::vector<std::string> args, const fs::path& out_file) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid;
  auto start = std::chrono::steady_clock::now();
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "[bench] cannot start %s\n", argv[0]);
    std::exit(1);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "[bench] %s failed\n", args[0].c_str());
    std::exit(1);
  }
  std::ifstream in(out_file);
  std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto secs = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return {seconds, secs(usage.ru_utime) + secs(usage.ru_stime), usage.ru_maxrss, out};
}

// Child mode: one probe, its own time printed on stdout and checked.
int probe_once(const char* path) {
  std::atomic<bool> cancel{false};
  auto t0 = std::chrono::steady_clock::now();
  auto result = run_import_probe("bench", {fs::path(path)}, cancel, {});
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (!result) {
    std::printf("%.6f %s\n", s, result.error().code.c_str());
    return 0;
  }
  std::printf("%.6f %llu\n", s, static_cast<unsigned long long>(result->total_records));
  return 0;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--probe") return probe_once(argv[2]);
  int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

  std::string tmpl = (fs::temp_directory_path() / "norlet-probe-bench-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) return 1;
  fs::path dir = tmpl;
  // Each input is written and freed at once: a spawned child starts with this
  // process's peak RSS, so holding them all would inflate every figure.
  const std::pair<const char*, std::string (*)()> makers[] = {
      {"tasks.csv", make_csv},     {"calendar.ics", make_ics}, {"export.zip", make_zip},
      {"commas.csv", make_commas}, {"wide.csv", make_wide_csv}, {"keys.json", make_many_keys}};
  std::vector<std::pair<const char*, std::size_t>> cases;
  for (const auto& [name, make] : makers) {
    std::string bytes = make();
    write_file(dir / name, bytes);
    cases.emplace_back(name, bytes.size());
  }

  std::string self = fs::canonical("/proc/self/exe").string();
  auto out = dir / "out.txt";
  std::printf("%-14s %10s %22s %14s %14s %12s %13s\n", "source", "bytes", "records", "probe s (med)", "process s (med)",
              "cpu s (med)", "peak RSS KiB");
  double csv_process = 0, csv_cpu = 0;
  std::vector<double> wc, wc_cpu;
  for (const auto& [name, bytes] : cases) {
    std::vector<double> process, probe, cpu;
    long peak = 0;
    char records[64] = "";
    bool csv = std::string(name) == "tasks.csv";
    for (int i = 0; i < runs; ++i) {
      // wc -l takes turns with the CSV's probe, so both see the same load.
      if (csv) {
        auto w = run_child({"wc", "-l", (dir / name).string()}, out);
        wc.push_back(w.seconds);
        wc_cpu.push_back(w.cpu_seconds);
      }
      auto m = run_child({self, "--probe", (dir / name).string()}, out);
      double s = 0;
      std::sscanf(m.out.c_str(), "%lf %63s", &s, records);
      process.push_back(m.seconds);
      cpu.push_back(m.cpu_seconds);
      probe.push_back(s);
      peak = std::max(peak, m.peak_kib);
    }
    if (csv) {
      csv_process = median(process);
      csv_cpu = median(cpu);
    }
    std::printf("%-14s %10zu %22s %14.4f %14.4f %12.4f %13ld\n", name, bytes, records, median(probe), median(process),
                median(cpu), peak);
  }
  double wc_time = median(wc), wc_cpu_time = median(wc_cpu);
  std::printf("wc -l tasks.csv: %.4f s as a process; probe process / wc -l process = %.1f\n", wc_time,
              csv_process / wc_time);
  std::printf("wc -l tasks.csv: %.4f s of CPU; probe CPU / wc -l CPU = %.1f\n", wc_cpu_time,
              csv_cpu / std::max(wc_cpu_time, 1e-3));
  std::ifstream loadavg("/proc/loadavg");
  std::string one, five, fifteen;
  loadavg >> one >> five >> fifteen;
  std::printf("load average at the end: %s %s %s\n", one.c_str(), five.c_str(), fifteen.c_str());
  fs::remove_all(dir);
  return 0;
}
