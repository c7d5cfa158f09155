#pragma once
// A file's bytes in memory of their own.
#include <cstddef>
#include <string_view>

namespace norlet::import_probe {

// Mapped straight from the system rather than taken from the heap, and for a
// large file with a request for huge pages: 10 MiB read into the heap took
// 2,560 page faults, most of a CSV probe's time, and a handful this way.
// Move-only; the bytes stay where they are when it moves.
class FileBytes {
 public:
  FileBytes() = default;
  FileBytes(FileBytes&& other) noexcept;
  FileBytes& operator=(FileBytes&& other) noexcept;
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;
  ~FileBytes();

  // Room for `capacity` bytes, the size kept as it was; false when the
  // system has no memory for it.
  bool reserve(std::size_t capacity);
  char* data() { return data_; }
  std::size_t capacity() const { return capacity_; }
  std::size_t size() const { return size_; }
  void set_size(std::size_t n) { size_ = n; }  // at most capacity()
  std::string_view view() const { return {data_, size_}; }
  operator std::string_view() const { return view(); }
  void release();

 private:
  char* map_ = nullptr;  // the whole mapping, aligned start inside it
  std::size_t map_size_ = 0;
  char* data_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
};

}  // namespace norlet::import_probe
