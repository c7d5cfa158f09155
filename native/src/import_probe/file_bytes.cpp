/*
 * Keeps a growable byte buffer in private anonymous memory from mmap, owned by one object at a
 * time. Growing maps a larger area, carries the bytes over and unmaps the old one. Moving hands
 * the mapping on and leaves the source empty, so it is unmapped once.
 */
#include "import_probe/file_bytes.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <utility>

namespace norlet::import_probe {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

}  // namespace

FileBytes::FileBytes(FileBytes&& other) noexcept
    : map_(std::exchange(other.map_, nullptr)),
      map_size_(std::exchange(other.map_size_, 0)),
      data_(std::exchange(other.data_, nullptr)),
      capacity_(std::exchange(other.capacity_, 0)),
      size_(std::exchange(other.size_, 0)) {}

FileBytes& FileBytes::operator=(FileBytes&& other) noexcept {
  if (this != &other) {
    release();
    map_ = std::exchange(other.map_, nullptr);
    map_size_ = std::exchange(other.map_size_, 0);
    data_ = std::exchange(other.data_, nullptr);
    capacity_ = std::exchange(other.capacity_, 0);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

FileBytes::~FileBytes() { release(); }

// munmap needs the mapping's own start, which for large buffers can lie before data_.
void FileBytes::release() {
  if (map_) ::munmap(map_, map_size_);
  map_ = data_ = nullptr;
  map_size_ = capacity_ = size_ = 0;
}

// On failure the old buffer stays as it was; after growth, earlier pointers into it are no longer
// valid.
bool FileBytes::reserve(std::size_t capacity) {
  if (capacity <= capacity_) return true;
  // Large buffers start on a huge-page boundary, so the pages can be huge.
  bool huge = capacity >= kHugePage;
  // The extra huge page leaves room to align: 3 MiB rounds up to 4 and maps 6, so at least 4
  // remain past the boundary.
  std::size_t length = huge ? (capacity + kHugePage - 1) / kHugePage * kHugePage + kHugePage : capacity;
  void* map = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (map == MAP_FAILED) return false;
  char* base = static_cast<char*>(map);
  char* data = base;
  if (huge) {
    data = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(base) + kHugePage - 1) & ~(kHugePage - 1));
    ::madvise(data, length - static_cast<std::size_t>(data - base), MADV_HUGEPAGE);  // a hint only
  }
  if (size_) std::memcpy(data, data_, size_);
  std::size_t size = size_;
  // The old mapping can go only after the copy above has read it. release also clears size_, hence
  // the saved value.
  release();
  map_ = base;
  map_size_ = length;
  data_ = data;
  capacity_ = length - static_cast<std::size_t>(data - base);
  size_ = size;
  return true;
}

}  // namespace norlet::import_probe
