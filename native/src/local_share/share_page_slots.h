#pragma once
// Listing pages grow with the folder they show and are built whole before they
// are sent (their length goes in the head), so they are the one answer whose
// memory a peer could multiply by opening many connections. These bound them
// for the whole program: how many are built at once and how many bytes of
// built pages are held, whatever the peers do.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace norlet::local_share {

// Building holds the folder's entries and their sort keys besides the page.
inline constexpr int kPageBuildsAtOnce = 2;
// A 10,000-entry folder makes a page of about 6 MiB.
inline constexpr std::size_t kPageBytesHeld = std::size_t{64} << 20;
// How long a request waits for a build slot or for room before it gets 503.
inline constexpr auto kPageWait = std::chrono::seconds(10);
// Requests for the same page while it is still being sent to someone share the
// buffer, if it was built this recently.
inline constexpr auto kPageReuse = std::chrono::seconds(2);

// A built page in memory mapped for it alone, so that its bytes go back to
// the system the moment it is let go, whatever the allocator keeps.
class PageBuffer {
 public:
  explicit PageBuffer(std::size_t size);
  PageBuffer(const PageBuffer&) = delete;
  PageBuffer& operator=(const PageBuffer&) = delete;
  ~PageBuffer();
  char* data() { return data_; }
  std::size_t size() const { return size_; }
  std::string_view view() const { return {data_, size_}; }
  explicit operator bool() const { return size_ == 0 || data_ != nullptr; }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
};

using SharePage = std::shared_ptr<const PageBuffer>;

class SharePageSlots {
 public:
  using Clock = std::chrono::steady_clock;
  // Both waits give up at `deadline`, or early once `give_up` turns true.
  bool begin_build(Clock::time_point deadline, const std::function<bool()>& give_up);
  void end_build();
  // Makes room for `bytes` of page; a page larger than the whole budget is
  // let through alone.
  bool reserve(std::size_t bytes, Clock::time_point deadline, const std::function<bool()>& give_up);
  // Takes over a page built in reserved room; the room is given back when the
  // last holder lets the page go.
  SharePage hold(std::unique_ptr<PageBuffer> page);
  std::size_t held_bytes() const;
  // Called when a share has no connection left: what the threads of a peak
  // freed after its pages were gone goes back to the system too.
  void settle();

 private:
  void give_back(std::size_t bytes);
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int building_ = 0;
  std::size_t held_ = 0;
  bool trim_due_ = false;
  bool settle_due_ = false;
};

// Pages of one share that are still being sent, by language and folder.
class SharePageCache {
 public:
  SharePage find(const std::string& key);
  void store(const std::string& key, const SharePage& page);

 private:
  struct Entry {
    std::weak_ptr<const PageBuffer> page;
    std::chrono::steady_clock::time_point built;
  };
  std::mutex mutex_;
  std::map<std::string, Entry> pages_;
};

}  // namespace norlet::local_share
