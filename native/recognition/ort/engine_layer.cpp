#include "recognition/ort/engine_layer.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "recognition/ort/ort_runtime.h"

using norlet::recognition::OrtRuntime;
using norlet::recognition::take_status_message;

struct MnnEngine {
  OrtSession* session = nullptr;
  std::mutex mutex;
  std::string last_error;
  std::vector<int32_t> input_shape;
  std::vector<int32_t> output_shape;
  // The runtime binds tensors by name; these stand for the session's cached tensors.
  std::string input_name;
  std::string output_name;
  int32_t runs_at_once = 1;  // runs of one mnn_engine_run_stream call that go side by side
};

namespace {

constexpr int32_t kDefaultThreads = 4;

// At most one model runs at a time in the whole process, whichever thread owns it.
std::mutex mnn_run_lock;

std::vector<int32_t> type_info_shape(const OrtApi* api, OrtTypeInfo* info) {
  std::vector<int32_t> shape;
  const OrtTensorTypeAndShapeInfo* tensor = nullptr;
  size_t rank = 0;
  if (api->CastTypeInfoToTensorInfo(info, &tensor) == nullptr && tensor != nullptr &&
      api->GetDimensionsCount(tensor, &rank) == nullptr) {
    std::vector<int64_t> dims(rank);
    if (rank == 0 || api->GetDimensions(tensor, dims.data(), rank) == nullptr)
      for (int64_t d : dims) shape.push_back(static_cast<int32_t>(d));
  }
  return shape;
}

// Tensors are listed in name order and the first one is used, so a model with
// several inputs or outputs binds the same tensor whatever order the file has.
bool first_by_name(const OrtRuntime& rt, OrtSession* session, bool inputs, std::string& name, size_t& index) {
  const OrtApi* api = rt.api;
  size_t count = 0;
  OrtStatus* st = inputs ? api->SessionGetInputCount(session, &count) : api->SessionGetOutputCount(session, &count);
  if (st != nullptr) {
    api->ReleaseStatus(st);
    return false;
  }
  bool found = false;
  for (size_t i = 0; i < count; ++i) {
    char* raw = nullptr;
    st = inputs ? api->SessionGetInputName(session, i, rt.allocator, &raw)
                : api->SessionGetOutputName(session, i, rt.allocator, &raw);
    if (st != nullptr) {
      api->ReleaseStatus(st);
      return false;
    }
    std::string candidate = raw ? raw : "";
    if (raw) take_status_message(api, api->AllocatorFree(rt.allocator, raw));
    if (!found || candidate < name) {
      name = candidate;
      index = i;
      found = true;
    }
  }
  return found;
}

bool bind_io(const OrtRuntime& rt, MnnEngine* engine) {
  const OrtApi* api = rt.api;
  size_t index = 0;
  if (!first_by_name(rt, engine->session, true, engine->input_name, index)) return false;
  OrtTypeInfo* info = nullptr;
  if (OrtStatus* st = api->SessionGetInputTypeInfo(engine->session, index, &info)) {
    api->ReleaseStatus(st);
    return false;
  }
  engine->input_shape = type_info_shape(api, info);
  api->ReleaseTypeInfo(info);

  if (!first_by_name(rt, engine->session, false, engine->output_name, index)) return false;
  info = nullptr;
  if (OrtStatus* st = api->SessionGetOutputTypeInfo(engine->session, index, &info)) {
    api->ReleaseStatus(st);
    return false;
  }
  engine->output_shape = type_info_shape(api, info);
  api->ReleaseTypeInfo(info);
  return true;
}

void release(const OrtRuntime& rt, MnnEngine* engine) {
  if (engine->session) rt.api->ReleaseSession(engine->session);
  delete engine;
}

int32_t copy_shape(const std::vector<int32_t>& shape, uint64_t* dims, size_t* rank) {
  if (dims == nullptr || rank == nullptr) return MNN_ENGINE_NULL_ARGUMENT;
  *rank = shape.size();
  size_t n = std::min<size_t>(shape.size(), MNN_ENGINE_MAX_DIMS);
  for (size_t i = 0; i < n; ++i) dims[i] = static_cast<uint64_t>(static_cast<int64_t>(shape[i]));
  return MNN_ENGINE_OK;
}

// How one run ended; the engine's last error is set from it by the thread
// that holds the engine, never by the runs themselves.
struct RunResult {
  int32_t code = MNN_ENGINE_OK;
  const char* text = nullptr;
};

RunResult failed(const char* text, const std::string& detail) {
  if (!detail.empty()) std::fprintf(stderr, "[ocr-engine] %s: %s\n", text, detail.c_str());
  return {MNN_ENGINE_FAILED, text};
}

int32_t record(MnnEngine* engine, RunResult r) {
  if (r.code != MNN_ENGINE_OK && r.text) engine->last_error = r.text;
  return r.code;
}

// One run of the session, its output left in the runtime's value; the caller
// holds both locks. The runtime allows concurrent runs of one session.
RunResult run_session(const OrtRuntime& rt, const MnnEngine* engine, const float* input, const uint64_t* input_shape,
                      size_t input_rank, OrtValue** output_value) {
  const OrtApi* api = rt.api;
  std::vector<int64_t> dims(input_rank);
  uint64_t element_count = 1;
  for (size_t i = 0; i < input_rank; ++i) {
    dims[i] = static_cast<int32_t>(static_cast<uint32_t>(input_shape[i]));
    element_count *= input_shape[i];
  }
  if (engine->input_name.empty()) return failed("No input tensors found after resize", {});

  // The runtime reads the caller's floats in place for the length of the run.
  OrtValue* input_value = nullptr;
  std::string why = take_status_message(
      api, api->CreateTensorWithDataAsOrtValue(rt.cpu_memory, const_cast<float*>(input), element_count * sizeof(float),
                                               dims.data(), dims.size(), ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT,
                                               &input_value));
  if (!why.empty()) return failed("Dynamic inference failed", why);

  const char* in_names[] = {engine->input_name.c_str()};
  const char* out_names[] = {engine->output_name.c_str()};
  why = take_status_message(api, api->Run(engine->session, nullptr, in_names, &input_value, 1, out_names, 1, output_value));
  api->ReleaseValue(input_value);
  if (!why.empty()) return failed("Dynamic inference failed", why);
  if (*output_value == nullptr) return failed("No output tensors found", {});
  return {};
}

// The dimensions and the data of a run's output, left in the value; empty
// when read, else the runtime's reason.
std::string read_output(const OrtApi* api, OrtValue* value, std::vector<int64_t>& dims, float** data) {
  OrtTensorTypeAndShapeInfo* info = nullptr;
  size_t rank = 0;
  std::string why = take_status_message(api, api->GetTensorTypeAndShape(value, &info));
  if (why.empty()) why = take_status_message(api, api->GetDimensionsCount(info, &rank));
  if (why.empty()) {
    dims.resize(rank);
    if (rank) why = take_status_message(api, api->GetDimensions(info, dims.data(), rank));
  }
  if (info) api->ReleaseTensorTypeAndShapeInfo(info);
  if (why.empty()) why = take_status_message(api, api->GetTensorMutableData(value, reinterpret_cast<void**>(data)));
  return why;
}

// Copies a run's output into a new array for the caller and releases the value.
RunResult hand_out(const OrtRuntime& rt, OrtValue* output_value, float** output, size_t* output_count,
                   uint64_t* output_shape, size_t* output_rank) {
  const OrtApi* api = rt.api;
  std::vector<int64_t> out_dims;
  float* data = nullptr;
  std::string why = read_output(api, output_value, out_dims, &data);
  if (!why.empty()) {
    api->ReleaseValue(output_value);
    return failed("No output tensors found", why);
  }

  const size_t rank = out_dims.size();
  *output_rank = rank;
  size_t count = 1;
  size_t copied = std::min<size_t>(rank, MNN_ENGINE_MAX_DIMS);
  for (size_t i = 0; i < copied; ++i) {
    output_shape[i] = static_cast<uint64_t>(out_dims[i]);
    count *= static_cast<size_t>(out_dims[i]);
  }
  auto* buffer = static_cast<float*>(std::malloc(std::max<size_t>(count, 1) * sizeof(float)));
  if (buffer == nullptr) {
    api->ReleaseValue(output_value);
    std::abort();
  }
  if (count) std::memcpy(buffer, data, count * sizeof(float));
  api->ReleaseValue(output_value);
  *output = buffer;
  *output_count = count;
  return {};
}

// Runs body(k, worker) for k = 0..count-1 on up to the engine's runs at once
// threads, the caller being worker 0; runs are taken in order by whichever
// thread is free. Once a body returns false no further run starts, so every
// run before the first failure has run.
template <class Body>
void spread_runs(const MnnEngine* engine, size_t count, Body body) {
  std::atomic<size_t> next{0};
  std::atomic<bool> stop{false};
  auto work = [&](size_t worker) {
    for (size_t k; !stop.load(std::memory_order_relaxed) && (k = next.fetch_add(1)) < count;)
      if (!body(k, worker)) stop = true;
  };
  std::vector<std::thread> helpers;
  const size_t wanted = std::min<size_t>(count, static_cast<size_t>(std::max(engine->runs_at_once, 1)));
  for (size_t i = 1; i < wanted; ++i) {
    try {
      helpers.emplace_back(work, i);
    } catch (const std::system_error&) {
      break;  // fewer threads, same results
    }
  }
  work(0);
  for (std::thread& t : helpers) t.join();
}

}  // namespace

extern "C" {

MnnEngine* mnn_engine_create(const void* model, size_t length, const MnnEngineConfig* config) {
  if (model == nullptr || length == 0) return nullptr;
  const auto& runtime = norlet::recognition::ort_runtime();
  if (!runtime) return nullptr;
  const OrtRuntime& rt = *runtime;
  const OrtApi* api = rt.api;

  int32_t threads = (config && config->thread_count > 0) ? config->thread_count : kDefaultThreads;
  // The runtime's CPU provider computes in one precision and is the only
  // provider it carries, so precision and backend choose nothing here.
  OrtSessionOptions* options = nullptr;
  if (OrtStatus* st = api->CreateSessionOptions(&options)) {
    api->ReleaseStatus(st);
    return nullptr;
  }
  std::string setup;
  // Side by side, each run keeps to the thread it started on: the threads
  // are spent across runs, never both across and within them.
  const bool side_by_side = config && config->runs_side_by_side != 0;
  setup += take_status_message(api, api->SetIntraOpNumThreads(options, side_by_side ? 1 : threads));
  // The models are plain chains of layers: nothing runs side by side.
  setup += take_status_message(api, api->SetSessionExecutionMode(options, ORT_SEQUENTIAL));
  setup += take_status_message(api, api->SetInterOpNumThreads(options, 1));
  // Fusing convolutions with their normalisation and activation, and the
  // layout changes, are what make these models fast on the CPU provider.
  setup += take_status_message(api, api->SetSessionGraphOptimizationLevel(options, ORT_ENABLE_ALL));
  // Idle workers never spin between runs: recognition runs beside the rest of
  // the desktop, and threads left spinning take the cores the next stage
  // needs (a 1080p screen read 2.8 s spinning and 0.5 s sleeping at a load of
  // 40 on 8 cores). Within a run they may, when asked: the detection model's
  // many short layers then no longer wait for sleeping threads to wake.
  const bool spin = config && config->spin_within_runs != 0;
  setup += take_status_message(
      api, api->AddSessionConfigEntry(options, "session.intra_op.allow_spinning", spin ? "1" : "0"));
  if (spin) setup += take_status_message(api, api->AddSessionConfigEntry(options, "session.force_spinning_stop", "1"));
  if (rt.shared_arena) {
    // Without an arena every tensor of every run is a fresh allocation; with
    // the process's shared one a batch of 8 lines ran in a sixth of the time.
    setup += take_status_message(api, api->EnableCpuMemArena(options));
    setup += take_status_message(api, api->AddSessionConfigEntry(options, "session.use_env_allocators", "1"));
  } else {
    setup += take_status_message(api, api->DisableCpuMemArena(options));
  }
  // Every run brings a new input shape, so a recorded memory pattern never applies.
  setup += take_status_message(api, api->DisableMemPattern(options));
  if (!setup.empty()) {
    api->ReleaseSessionOptions(options);
    return nullptr;
  }

  auto* engine = new (std::nothrow) MnnEngine;
  if (engine == nullptr) {
    api->ReleaseSessionOptions(options);
    return nullptr;
  }
  engine->runs_at_once = side_by_side ? threads : 1;
  std::string why = take_status_message(api, api->CreateSessionFromArray(rt.env, model, length, options, &engine->session));
  api->ReleaseSessionOptions(options);
  if (!why.empty() || engine->session == nullptr) {
    std::fprintf(stderr, "[ocr-engine] model rejected: %s\n", why.c_str());
    release(rt, engine);
    return nullptr;
  }
  if (!bind_io(rt, engine)) {
    release(rt, engine);
    return nullptr;
  }
  return engine;
}

void mnn_engine_destroy(MnnEngine* engine) {
  if (engine == nullptr) return;
  const auto& runtime = norlet::recognition::ort_runtime();
  // An engine exists only when the runtime loaded.
  release(*runtime, engine);
}

int32_t mnn_engine_run(MnnEngine* engine, const float* input, const uint64_t* input_shape, size_t input_rank,
                       float** output, size_t* output_count, uint64_t* output_shape, size_t* output_rank) {
  if (!engine || !input || !input_shape || !output || !output_count || !output_shape || !output_rank)
    return MNN_ENGINE_NULL_ARGUMENT;

  std::lock_guard process_lock(mnn_run_lock);
  std::lock_guard engine_lock(engine->mutex);
  const OrtRuntime& rt = *norlet::recognition::ort_runtime();
  OrtValue* value = nullptr;
  RunResult r = run_session(rt, engine, input, input_shape, input_rank, &value);
  if (r.code == MNN_ENGINE_OK) r = hand_out(rt, value, output, output_count, output_shape, output_rank);
  return record(engine, r);
}

int32_t mnn_engine_run_stream(MnnEngine* engine, size_t count, MnnEngineInputFn input_fn, MnnEngineOutputFn output_fn,
                              void* context) {
  if (!engine || (count && (!input_fn || !output_fn))) return MNN_ENGINE_NULL_ARGUMENT;

  std::lock_guard process_lock(mnn_run_lock);
  std::lock_guard engine_lock(engine->mutex);
  const OrtRuntime& rt = *norlet::recognition::ort_runtime();
  const OrtApi* api = rt.api;
  std::vector<RunResult> results(count);
  spread_runs(engine, count, [&](size_t k, size_t worker) {
    RunResult& r = results[k];
    const float* input = nullptr;
    const uint64_t* shape = nullptr;
    size_t rank = 0;
    if (input_fn(context, k, worker, &input, &shape, &rank) != 0) {
      r.code = MNN_ENGINE_STOPPED;
      return false;
    }
    if (!input || !shape) {
      r.code = MNN_ENGINE_NULL_ARGUMENT;
      return false;
    }
    OrtValue* value = nullptr;
    r = run_session(rt, engine, input, shape, rank, &value);
    if (r.code != MNN_ENGINE_OK) return false;
    std::vector<int64_t> dims;
    float* data = nullptr;
    std::string why = read_output(api, value, dims, &data);
    if (why.empty() && dims.size() > MNN_ENGINE_MAX_DIMS) why = "output has too many dimensions";
    const size_t out_rank = why.empty() ? dims.size() : 0;
    uint64_t out_shape[MNN_ENGINE_MAX_DIMS] = {};
    size_t out_count = 1;
    for (size_t i = 0; i < out_rank; ++i) {
      out_shape[i] = static_cast<uint64_t>(dims[i]);
      out_count *= static_cast<size_t>(dims[i]);
    }
    if (!why.empty()) {
      r = failed("No output tensors found", why);
    } else if (output_fn(context, k, worker, data, out_count, out_shape, out_rank) != 0) {
      r.code = MNN_ENGINE_STOPPED;
    }
    api->ReleaseValue(value);
    return r.code == MNN_ENGINE_OK;
  });
  for (const RunResult& r : results)
    if (r.code != MNN_ENGINE_OK) return r.code == MNN_ENGINE_STOPPED ? r.code : record(engine, r);
  return MNN_ENGINE_OK;
}

size_t mnn_engine_worker_count(MnnEngine* engine) {
  return engine ? static_cast<size_t>(std::max(engine->runs_at_once, 1)) : 1;
}

void mnn_engine_free_buffer(float* buffer) { std::free(buffer); }

int32_t mnn_engine_get_input_shape(MnnEngine* engine, uint64_t* dims, size_t* rank) {
  if (engine == nullptr) return MNN_ENGINE_NULL_ARGUMENT;
  return copy_shape(engine->input_shape, dims, rank);
}

int32_t mnn_engine_get_output_shape(MnnEngine* engine, uint64_t* dims, size_t* rank) {
  if (engine == nullptr) return MNN_ENGINE_NULL_ARGUMENT;
  return copy_shape(engine->output_shape, dims, rank);
}

const char* mnn_engine_last_error(MnnEngine* engine) {
  if (engine == nullptr) return "Engine is null";
  return engine->last_error.c_str();
}

}  // extern "C"
