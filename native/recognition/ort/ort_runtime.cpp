/*
 * Opens the inference library at run time, looks up its entry point and builds the environment,
 * CPU memory descriptor and allocator on top of it. Setup calls report through a status that
 * becomes a string, empty meaning success, so a failure travels up as the error of the returned
 * value. The steps depend on each other, so a failing one releases what came before it, newest
 * first, and closes the library last. The process-wide accessor does this once and keeps the
 * outcome.
 */
#include "recognition/ort/ort_runtime.h"

#include <dlfcn.h>

#include <cstdio>

namespace norlet::recognition {

std::string take_status_message(const OrtApi* api, OrtStatus* status) {
  if (status == nullptr) return {};
  // The message is owned by the status, so it is copied before the release frees it.
  const char* text = api->GetErrorMessage(status);
  std::string out = text ? text : "";
  api->ReleaseStatus(status);
  return out;
}

std::expected<OrtRuntime, std::string> load_ort_runtime(const char* library) {
  // RTLD_NOW resolves undefined symbols here, so an incomplete library fails at load instead of
  // during a later call.
  void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    return std::unexpected(std::string("cannot load ") + library + ": " + (why ? why : "unknown error"));
  }
  auto get_base = reinterpret_cast<OrtGetApiBaseFn>(dlsym(handle, "OrtGetApiBase"));
  if (get_base == nullptr) {
    dlclose(handle);
    return std::unexpected(std::string(library) + " has no OrtGetApiBase");
  }
  const OrtApiBase* base = get_base();
  const OrtApi* api = base ? base->GetApi(kOrtApiVersion) : nullptr;
  if (api == nullptr) {
    dlclose(handle);
    return std::unexpected(std::string(library) + " does not offer API version " + std::to_string(kOrtApiVersion));
  }

  OrtRuntime rt;
  rt.api = api;
  rt.version = base->GetVersionString ? base->GetVersionString() : "";
  // Errors reach the caller as values; the runtime's own log would only repeat them.
  if (auto msg = take_status_message(api, api->CreateEnv(ORT_LOGGING_LEVEL_FATAL, "norlet-recognition", &rt.env));
      !msg.empty()) {
    dlclose(handle);
    return std::unexpected("create runtime environment: " + msg);
  }
  if (auto msg = take_status_message(api, api->CreateCpuMemoryInfo(OrtDeviceAllocator, OrtMemTypeDefault, &rt.cpu_memory));
      !msg.empty()) {
    api->ReleaseEnv(rt.env);
    dlclose(handle);
    return std::unexpected("create CPU memory info: " + msg);
  }
  // The default allocator belongs to the runtime, which is why no path releases it.
  if (auto msg = take_status_message(api, api->GetAllocatorWithDefaultOptions(&rt.allocator)); !msg.empty()) {
    api->ReleaseMemoryInfo(rt.cpu_memory);
    api->ReleaseEnv(rt.env);
    dlclose(handle);
    return std::unexpected("get default allocator: " + msg);
  }
  // Sessions reuse the memory of earlier runs from one shared arena instead of
  // allocating and faulting in fresh pages for every tensor of every run.
  OrtArenaCfg* arena = nullptr;
  OrtMemoryInfo* arena_memory = nullptr;
  std::string why = take_status_message(
      api, api->CreateArenaCfg(0, kArenaExtendNextPowerOfTwo, kArenaInitialChunkBytes, -1, &arena));
  // Each step runs only while `why` is empty, so the first failure's message survives to the log
  // line.
  if (why.empty()) why = take_status_message(api, api->CreateCpuMemoryInfo(OrtArenaAllocator, OrtMemTypeDefault, &arena_memory));
  if (why.empty()) why = take_status_message(api, api->CreateAndRegisterAllocator(rt.env, arena_memory, arena));
  if (arena_memory) api->ReleaseMemoryInfo(arena_memory);
  if (arena) api->ReleaseArenaCfg(arena);
  // A missing arena is not an error: the runtime is still returned, with the flag false.
  rt.shared_arena = why.empty();
  if (!rt.shared_arena) std::fprintf(stderr, "[ocr-engine] shared memory arena unavailable: %s\n", why.c_str());
  // The library stays loaded for the life of the process: sessions of any
  // thread's engines point into it.
  return rt;
}

const std::expected<OrtRuntime, std::string>& ort_runtime() {
  // Initialising a function-local static is thread-safe: concurrent first callers wait for one
  // load, and the failure is logged once.
  static const std::expected<OrtRuntime, std::string> runtime = [] {
    auto rt = load_ort_runtime(kOrtLibraryName);
    if (!rt) std::fprintf(stderr, "[ocr-engine] inference runtime unavailable: %s\n", rt.error().c_str());
    return rt;
  }();
  return runtime;
}

}  // namespace norlet::recognition
