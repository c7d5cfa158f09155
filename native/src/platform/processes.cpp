// Processes and their memory: enough to read another process's list view
// the way the system allows it, through an allocated buffer.
#include <cstring>

#include "platform/desktop.h"
#include "platform/desktop_internal.h"

namespace norlet::platform {

// Adding a pid that is already present replaces its record, and the memory blocks of the old one
// go with it.
void Desktop::add_process(std::uint32_t pid, const std::string& name, bool accessible) {
  std::lock_guard lock(mutex_);
  auto p = std::make_unique<Process>();
  p->name = name;
  p->accessible = accessible;
  processes_[pid] = std::move(p);
}

ProcessHandle Desktop::open_process(std::uint32_t access, std::uint32_t pid) {
  std::lock_guard lock(mutex_);
  auto it = processes_.find(pid);
  // The access bits are only tested for being non-zero; which bits are set makes no difference. 0
  // is the failure result.
  if (it == processes_.end() || !it->second->accessible || !access) return 0;
  ProcessHandle h = next_handle_;
  next_handle_ += 4;
  // The handle stores the pid, not a pointer to the record, so it still resolves after add_process
  // replaces that record.
  process_handles_[h] = pid;
  return h;
}

bool Desktop::close_handle(ProcessHandle h) {
  std::lock_guard lock(mutex_);
  return process_handles_.erase(h) > 0;
}

// Reserves a zero-filled block in the target process and returns its address, or 0 for an unknown
// handle, a zero size or a type without the commit flag.
std::uintptr_t Desktop::virtual_alloc(ProcessHandle h, std::size_t size, std::uint32_t type, std::uint32_t) {
  std::lock_guard lock(mutex_);
  auto it = process_handles_.find(h);
  if (it == process_handles_.end() || !(type & kMemCommit) || !size) return 0;
  auto& p = *processes_.at(it->second);
  std::uintptr_t addr = p.next;
  // Addresses advance in whole 4096-byte steps while the block keeps its exact size: 5000 bytes
  // move next by 8192, yet only 5000 can be read or written.
  p.next += (size + 0xFFF) & ~std::uintptr_t{0xFFF};
  p.blocks[addr].assign(size, 0);
  return addr;
}

bool Desktop::virtual_free(ProcessHandle h, std::uintptr_t address) {
  std::lock_guard lock(mutex_);
  auto it = process_handles_.find(h);
  if (it == process_handles_.end()) return false;
  // Only the address virtual_alloc returned frees a block; one pointing inside it matches no key
  // and gives false.
  return processes_.at(it->second)->blocks.erase(address) > 0;
}

namespace {
// Finds the block that holds the whole range and sets offset to where the range starts in it; null
// when there is none. The pointer leads into the map, so callers keep mutex_ held while they use
// it.
template <class Blocks>
auto* block_for(Blocks& blocks, std::uintptr_t address, std::size_t size, std::size_t& offset) {
  // upper_bound gives the first block starting after the address, so the one before it is the only
  // candidate. With a block at 0x1000, address 0x1010 yields offset 16.
  auto it = blocks.upper_bound(address);
  if (it == blocks.begin()) return static_cast<decltype(&it->second)>(nullptr);
  --it;
  offset = address - it->first;
  if (offset + size > it->second.size()) return static_cast<decltype(&it->second)>(nullptr);
  return &it->second;
}
}  // namespace

// Reaches memory by pid, with no handle needed. A range that does not fit inside one block fails
// before any byte is copied.
bool Desktop::write_own_memory(std::uint32_t pid, std::uintptr_t address, const void* data, std::size_t size) {
  std::lock_guard lock(mutex_);
  auto it = processes_.find(pid);
  if (it == processes_.end()) return false;
  std::size_t off = 0;
  auto* b = block_for(it->second->blocks, address, size, off);
  if (!b) return false;
  std::memcpy(b->data() + off, data, size);
  return true;
}

bool Desktop::read_own_memory(std::uint32_t pid, std::uintptr_t address, void* data, std::size_t size) const {
  std::lock_guard lock(mutex_);
  auto it = processes_.find(pid);
  if (it == processes_.end()) return false;
  std::size_t off = 0;
  auto* b = block_for(it->second->blocks, address, size, off);
  if (!b) return false;
  std::memcpy(data, b->data() + off, size);
  return true;
}

bool Desktop::write_process_memory(ProcessHandle h, std::uintptr_t address, const void* data, std::size_t size) {
  std::uint32_t pid;
  {
    // The lock covers only the handle lookup, since write_own_memory takes mutex_ again.
    std::lock_guard lock(mutex_);
    auto it = process_handles_.find(h);
    if (it == process_handles_.end()) return false;
    pid = it->second;
  }
  return write_own_memory(pid, address, data, size);
}

bool Desktop::read_process_memory(ProcessHandle h, std::uintptr_t address, void* data, std::size_t size) const {
  std::uint32_t pid;
  {
    // Scoped for the same reason as in write_process_memory: read_own_memory locks for itself.
    std::lock_guard lock(mutex_);
    auto it = process_handles_.find(h);
    if (it == process_handles_.end()) return false;
    pid = it->second;
  }
  return read_own_memory(pid, address, data, size);
}

std::size_t Desktop::open_process_handles() const {
  std::lock_guard lock(mutex_);
  return process_handles_.size();
}

// Counts blocks, not bytes; an unknown pid gives 0, just like a process with nothing allocated.
std::size_t Desktop::allocations(std::uint32_t pid) const {
  std::lock_guard lock(mutex_);
  auto it = processes_.find(pid);
  return it == processes_.end() ? 0 : it->second->blocks.size();
}

}  // namespace norlet::platform
