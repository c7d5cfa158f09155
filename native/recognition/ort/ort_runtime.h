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
// The arena grows by what a run asks for, never by doubling.
inline constexpr int kArenaExtendSameAsRequested = 1;

// Opens the runtime library named `library` (a file name resolved through the
// executable's run path, or a path) and sets up its environment.
std::expected<OrtRuntime, std::string> load_ort_runtime(const char* library);

// The runtime beside the program, loaded on first use. A failure is kept and
// returned again: the library does not appear while the program runs.
const std::expected<OrtRuntime, std::string>& ort_runtime();

// The status's message, and releases it. Null status gives "".
std::string take_status_message(const OrtApi* api, OrtStatus* status);

}  // namespace norlet::recognition
