// A share served from a process of its own, with a lowered descriptor limit,
// so that a test can flood it and read its threads and memory from outside.
//   norlet_share_test_server <descriptor limit> <path>
// Prints "<port> <page path> <download path>", then answers lines on stdin:
// "phases" prints every phase the share has had, "quit" (or the end of the
// input) ends the process.
#include <iostream>
#include <mutex>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "share_fixture.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  rlim_t limit = std::stoul(argv[1]);
  rlimit lowered{limit, limit};
  if (::setrlimit(RLIMIT_NOFILE, &lowered) != 0) return 3;
  std::mutex mutex;
  std::vector<std::string> phases;
  {
    norlet::test::ShareFixture f;
    f.app().listen("local-share-state-changed", [&](const std::string&, const norlet::Json& p) {
      std::lock_guard lock(mutex);
      phases.push_back(p["phase"].get<std::string>());
    });
    auto share = f.share({argv[2]}, std::nullopt, 1000);
    if (!share.session) return 4;
    std::cout << share.port << " " << share.page << " " << share.download << std::endl;
    std::string line;
    while (std::getline(std::cin, line) && line != "quit") {
      if (line == "phases") {
        std::lock_guard lock(mutex);
        std::string all = take_share_snapshot(*share.session).phase;
        for (const auto& p : phases) all += "," + p;
        std::cout << all << std::endl;
      }
    }
  }
  return 0;
}
