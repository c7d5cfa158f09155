/*
 * Damages every fixture file 150 times at random and checks that the import either succeeds or
 * fails with a code from a fixed set. Bytes go from read_all through mutate to a reader. ZIP
 * copies are written to a temporary folder and run through the probe harness, while other formats
 * are parsed in this process.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <set>
#include <sstream>

#include "import_probe/readers.h"
#include "probe_harness.h"
#include "temp_dir.h"

namespace norlet::import_probe {
namespace {

const std::filesystem::path kInputs = std::filesystem::path(NORLET_PROBE_FIXTURES) / "inputs";

const std::set<std::string> kCodes = {
    "UNSUPPORTED_IMPORT_FORMAT", "INVALID_IMPORT_ENCODING", "INVALID_IMPORT_FORMAT", "RECORD_LIMIT_EXCEEDED",
    "ZIP_PATH_TRAVERSAL",        "FILE_TOO_LARGE",          "EMPTY_IMPORT_SOURCE",
};

// Damage typical of broken exports: flipped bytes, cut-offs, and markup
// characters dropped in where they hurt most.
std::string mutate(std::string s, std::mt19937& rng) {
  static const std::string kSpecial[] = {"\"", "<", ">", "&", "&#x;", "[", "]", "{", "}", ";", "\n", "\r", "\0",
                                         "\xFF", "\xED\xA0\x80", "<!DOCTYPE x [", "]]>", "PK\x05\x06", "\xFF\xFF\xFF\xFF"};
  int edits = 1 + static_cast<int>(rng() % 4);
  // An earlier cut at position 0 can empty the string, and rng() % 0 would be undefined, so the
  // loop stops there.
  for (int e = 0; e < edits && !s.empty(); ++e) {
    std::size_t at = rng() % s.size();
    switch (rng() % 4) {
      case 0: s[at] = static_cast<char>(s[at] ^ (1 << (rng() % 8))); break;
      case 1: s.resize(at); break;
      case 2: s.insert(at, kSpecial[rng() % std::size(kSpecial)]); break;
      // Removes 1 to 8 bytes; erase stops at the end of the string by itself.
      default: s.erase(at, 1 + rng() % 8); break;
    }
  }
  return s;
}

std::string read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(Robustness, DamagedInputsAnswerWithTheirCodes) {
  // The fixed seed repeats the same random sequence, but directory order is unspecified, so which
  // damage a file gets can differ between machines.
  std::mt19937 rng(20240501);
  norlet::test::TempDir dir;
  for (const auto& entry : std::filesystem::directory_iterator(kInputs)) {
    std::string name = entry.path().filename().string();
    std::string original = read_all(entry.path());
    for (int i = 0; i < 150; ++i) {
      std::string damaged = mutate(original, rng);
      std::string code;
      if (name.ends_with(".zip")) {
        auto run = test::probe({dir.write("damaged.zip", damaged)});
        // The code is the text before the first colon; with no colon, the whole error is taken.
        if (!run.result) code = run.error.substr(0, run.error.find(':'));
      } else {
        auto got = read_import_records(name, damaged);
        if (!got) code = got.error().code;
      }
      // An empty code means the import succeeded, which is allowed because small damage may leave
      // a readable file.
      EXPECT_TRUE(code.empty() || kCodes.count(code)) << name << " gave " << code;
    }
  }
}

}  // namespace
}  // namespace norlet::import_probe
