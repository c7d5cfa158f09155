/*
 * Counts running builds and reserved page bytes under one mutex, and lets requests wait for
 * either. A request takes a slot with begin_build, reserves room, and passes the finished buffer
 * to hold, whose deleter returns the room when the last reference goes. The cache keeps weak
 * references only, so it never extends a page's life.
 */
#include "local_share/share_page_slots.h"

#include <malloc.h>
#include <sys/mman.h>

namespace norlet::local_share {
namespace {
// Nothing signals changed_ when a share ends, so waiters wake this often to ask give_up.
constexpr auto kWaitSlice = std::chrono::milliseconds(50);
// Pages at least this large leave the allocator holding memory worth trimming.
constexpr std::size_t kTrimAfterBytes = std::size_t{1} << 20;
}  // namespace

bool SharePageSlots::begin_build(Clock::time_point deadline, const std::function<bool()>& give_up) {
  std::unique_lock lock(mutex_);
  while (building_ >= kPageBuildsAtOnce) {
    if (give_up() || Clock::now() >= deadline) return false;
    changed_.wait_for(lock, kWaitSlice);
  }
  ++building_;
  return true;
}

void SharePageSlots::end_build() {
  {
    std::lock_guard lock(mutex_);
    --building_;
  }
  changed_.notify_all();
}

bool SharePageSlots::reserve(std::size_t bytes, Clock::time_point deadline, const std::function<bool()>& give_up) {
  std::unique_lock lock(mutex_);
  // With 60 MiB held, a 6 MiB page waits because 66 exceeds 64. A 70 MiB page waits until nothing
  // is held.
  while (held_ != 0 && held_ + bytes > kPageBytesHeld) {
    if (give_up() || Clock::now() >= deadline) return false;
    changed_.wait_for(lock, kWaitSlice);
  }
  held_ += bytes;
  if (bytes >= kTrimAfterBytes) trim_due_ = true;
  return true;
}

PageBuffer::PageBuffer(std::size_t size) : size_(size) {
  // mmap rejects a length of zero; an empty page keeps a null pointer and still counts as valid.
  if (size == 0) return;
  void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  data_ = p == MAP_FAILED ? nullptr : static_cast<char*>(p);
}

PageBuffer::~PageBuffer() {
  if (data_) ::munmap(data_, size_);
}

SharePage SharePageSlots::hold(std::unique_ptr<PageBuffer> page) {
  auto reserved = page->size();
  // The deleter unmaps the page before its bytes are counted as free. It captures this, so the
  // slots must outlive every page they handed out.
  return SharePage(page.release(), [this, reserved](const PageBuffer* p) {
    delete p;
    give_back(reserved);
  });
}

std::size_t SharePageSlots::held_bytes() const {
  std::lock_guard lock(mutex_);
  return held_;
}

void SharePageSlots::give_back(std::size_t bytes) {
  bool trim = false;
  {
    std::lock_guard lock(mutex_);
    held_ -= bytes;
    if (held_ == 0 && trim_due_) trim = true, trim_due_ = false, settle_due_ = true;
  }
  changed_.notify_all();
  // Large pages come back to the allocator, which keeps them resident; hand
  // the memory back to the system once the last one is gone.
  if (trim) ::malloc_trim(0);
}

void SharePageSlots::settle() {
  {
    std::lock_guard lock(mutex_);
    if (!settle_due_ || held_ != 0) return;
    settle_due_ = false;
  }
  ::malloc_trim(0);
}

SharePage SharePageCache::find(const std::string& key) {
  std::lock_guard lock(mutex_);
  auto it = pages_.find(key);
  if (it == pages_.end()) return nullptr;
  // An older page is not offered even while it is still being sent, so changes in the folder show
  // up in a new build.
  if (std::chrono::steady_clock::now() - it->second.built > kPageReuse) return nullptr;
  return it->second.page.lock();
}

void SharePageCache::store(const std::string& key, const SharePage& page) {
  std::lock_guard lock(mutex_);
  std::erase_if(pages_, [](const auto& e) { return e.second.page.expired(); });
  pages_[key] = Entry{page, std::chrono::steady_clock::now()};
}

}  // namespace norlet::local_share
