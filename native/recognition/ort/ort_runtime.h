// Process-wide handle on the ONNX Runtime shared object.
#pragma once

#include <expected>
#include <string>

#include "recognition/ort/ort_api.h"

namespace norlet::recognition {

struct OrtRuntime {
  const OrtApi* api = nullptr;
  OrtEnv* env = nullptr;
  OrtMemoryInfo* cpu_memory = nullptr;
  OrtAllocator* allocator = nullptr;
  std::string version;
  // One memory arena that every session of the process shares, when it could be set up.
  bool shared_arena = false;
};

inline constexpr const char* kOrtLibraryName = "libonnxruntime.so.1";
// Every slot we call exists since the first API version; asking for an old
// one keeps us working with any later runtime.
inline constexpr std::uint32_t kOrtApiVersion = 16;
// The arena starts with one 32 MiB region and each new region is twice the
// last. Only the touched part of a region is resident, and blocks freed in it
// join up again, so a larger image reuses the space a smaller one left. With
// regions sized exactly to each request, every larger image added regions of
// its own beside the idle ones of the smaller: reading a line, a 900x420
// document (twice) and the 1000x1290 page, then a 1080p screen, peaked at
// 313 MiB that way and at 235 MiB with doubling regions from 32 MiB (16 MiB:
// 260, 64 MiB: 268); the page alone 257 -> 223 MiB, at the same speed.
inline constexpr int kArenaExtendNextPowerOfTwo = 0;
inline constexpr int kArenaInitialChunkBytes = 32 << 20;

// Opens the runtime library named `library` (a file name resolved through the
// executable's run path, or a path) and sets up its environment.
std::expected<OrtRuntime, std::string> load_ort_runtime(const char* library);

// The runtime beside the program, loaded on first use. A failure is kept and
// returned again: the library does not appear while the program runs.
const std::expected<OrtRuntime, std::string>& ort_runtime();

// The status's message, and releases it. Null status gives "".
std::string take_status_message(const OrtApi* api, OrtStatus* status);

}  // namespace norlet::recognition
