// A share served from a process of its own, with a lowered descriptor limit,
// so that a test can flood it and read its threads and memory from outside.
//   norlet_share_test_server <descriptor limit> <path> [<IPv4 to bind> [<max downloads> [<access code>]]]
// Prints "<port> <page path> <download path>", then answers lines on stdin:
// "phases" prints every phase the share has had, "completed" the downloads
// counted, "stop" stops the share, "quit" (or the end of the input) ends the
// process.
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "share_fixture.h"

int main(int argc, char** argv) {
  if (argc < 3 || argc > 6) return 2;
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
    if (argc > 3) {
      unsigned a, b, c, d;
      if (std::sscanf(argv[3], "%u.%u.%u.%u", &a, &b, &c, &d) != 4) return 2;
      f.bind = {static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(c),
                static_cast<std::uint8_t>(d)};
    }
    std::uint32_t max_downloads = argc > 4 ? static_cast<std::uint32_t>(std::stoul(argv[4])) : 1000;
    std::optional<std::string> code;
    if (argc > 5) code = argv[5];
    auto share = f.share({argv[2]}, code, max_downloads);
    if (!share.session) return 4;
    std::cout << share.port << " " << share.page << " " << share.download << std::endl;
    std::string line;
    while (std::getline(std::cin, line) && line != "quit") {
      if (line == "phases") {
        std::lock_guard lock(mutex);
        std::string all = take_share_snapshot(*share.session).phase;
        for (const auto& p : phases) all += "," + p;
        std::cout << all << std::endl;
      } else if (line == "completed") {
        std::cout << share.session->completed_downloads.load() << std::endl;
      } else if (line == "stop") {
        std::cout << stop_share_session(f.app(), f.state(), share.snapshot["sessionId"].get<std::string>()).has_value()
                  << std::endl;
      }
    }
  }
  return 0;
}
