#pragma once
// What the download limit counts. A download manager fetches one file in
// ranges over several connections at once; the person sharing means
// downloads, not ranges, so the ranges of one file that one peer asks for
// while an earlier request of it runs or shortly after count as one download.
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <tuple>

namespace norlet::local_share {

struct LocalShareSession;

inline constexpr auto kRangeGroupWindow = std::chrono::seconds(30);
inline constexpr std::size_t kMaxDownloadGroups = 256;

// One file as one peer sees it.
struct DownloadFileKey {
  std::string peer;
  dev_t device = 0;
  ino_t inode = 0;
  bool operator<(const DownloadFileKey& o) const {
    return std::tie(peer, device, inode) < std::tie(o.peer, o.device, o.inode);
  }
};

struct DownloadTicket {
  std::optional<DownloadFileKey> group;  // none: a download of its own
};

struct DownloadEnd {
  bool last = true;        // no other request of the same download is running
  bool counted = false;    // the download was counted now
  std::uint64_t completed = 0;  // the count after it, when counted
  bool succeeded = false;  // some request of the download sent its whole body
};

class ShareDownloadGroups {
 public:
  // Admits a request under the limit. `file` names a file answer; `ranged`
  // says the request asked for a range, which joins a running or recent
  // download of the same file by the same peer. Nothing: the limit is used up.
  std::optional<DownloadTicket> admit(LocalShareSession& session, std::optional<DownloadFileKey> file, bool ranged,
                                      std::uint64_t max_downloads);
  DownloadEnd finish(LocalShareSession& session, const DownloadTicket& ticket, bool ok);

 private:
  struct Group {
    std::uint32_t active = 0;
    bool holds_slot = false;
    bool counted = false;
    bool succeeded = false;
    std::chrono::steady_clock::time_point last_seen;
  };
  void prune(std::chrono::steady_clock::time_point now);
  std::mutex mutex_;
  std::map<DownloadFileKey, Group> groups_;
};

}  // namespace norlet::local_share
