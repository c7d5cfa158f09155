// Typed wrapper over the engine layer: owned engines, float tensors, MnnError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "recognition/errors.h"
#include "recognition/ort/engine_layer.h"

namespace norlet::recognition {

enum class EnginePrecision { Normal, Low, High };
enum class EngineBackend { Cpu, Metal, OpenCl, OpenGl, Vulkan, Cuda, Nn };

struct EngineConfig {
  EnginePrecision precision = EnginePrecision::Normal;
  std::int32_t thread_count = 4;
  EngineBackend backend = EngineBackend::Cpu;
  // The threads serve separate runs of run_inference_stream, one thread each,
  // instead of sharing every run.
  bool runs_side_by_side = false;
  // Idle threads spin while a run lasts, and stop when it returns.
  bool spin_within_runs = false;
};

// Forward type of the engine layer for a backend choice.
std::int32_t backend_forward_type(EngineBackend backend);

// Dense row-major float tensor owned by the caller.
struct Tensor {
  std::vector<std::size_t> shape;
  std::vector<float> data;
};

// A borrowed tensor with strides in elements; it may be a non-contiguous view.
struct TensorView {
  const float* data = nullptr;
  std::vector<std::size_t> shape;
  std::vector<std::ptrdiff_t> strides;

  static TensorView of(const Tensor& t);
};

bool is_row_major_contiguous(const TensorView& view);

class InferenceEngine {
 public:
  InferenceEngine(MnnEngine* handle, std::vector<std::uint64_t> input_shape, std::vector<std::uint64_t> output_shape)
      : handle_(handle), input_shape_(std::move(input_shape)), output_shape_(std::move(output_shape)) {}
  InferenceEngine(const InferenceEngine&) = delete;
  InferenceEngine& operator=(const InferenceEngine&) = delete;
  InferenceEngine(InferenceEngine&& other) noexcept;
  InferenceEngine& operator=(InferenceEngine&& other) noexcept;
  ~InferenceEngine();

  const std::vector<std::uint64_t>& input_shape() const { return input_shape_; }
  const std::vector<std::uint64_t>& output_shape() const { return output_shape_; }
  MnnEngine* handle() const { return handle_; }

 private:
  MnnEngine* handle_ = nullptr;
  std::vector<std::uint64_t> input_shape_;
  std::vector<std::uint64_t> output_shape_;
};

std::expected<InferenceEngine, MnnError> create_engine(std::span<const std::uint8_t> model,
                                                       std::optional<EngineConfig> config = std::nullopt);

std::expected<Tensor, MnnError> run_inference(const InferenceEngine& engine, const TensorView& input);
inline std::expected<Tensor, MnnError> run_inference(const InferenceEngine& engine, const Tensor& input) {
  return run_inference(engine, TensorView::of(input));
}

// A run's output, lent for the length of one output call.
struct OutputView {
  std::span<const float> data;
  std::vector<std::size_t> shape;
};

// Makes input k on the thread that runs it; `worker` (below
// engine_worker_count) names that thread. The tensor must stay as it is
// until input k's output call returns. False stops the runs.
using StreamInput = std::function<bool(std::size_t k, std::size_t worker, TensorView& input)>;
// Reads output k on the thread that ran it. False stops the runs.
using StreamOutput = std::function<bool(std::size_t k, std::size_t worker, const OutputView& output)>;

// Runs inputs 0..count-1, several at once on an engine whose threads run side
// by side, else one after another, each thread making its inputs and reading
// its outputs in place. After a
// failure no further input starts. The error is that of the first input
// that failed: empty when a callback stopped there (the caller knows why).
std::expected<void, std::optional<MnnError>> run_inference_stream(const InferenceEngine& engine, std::size_t count,
                                                   const StreamInput& input, const StreamOutput& output);

// One run whose output `use` reads in place, without a copy; false from `use`
// gives an empty error.
std::expected<void, std::optional<MnnError>> run_inference_lent(const InferenceEngine& engine, const TensorView& input,
                                                                const std::function<bool(const OutputView&)>& use);

// The number of threads one call's runs spread over.
std::size_t engine_worker_count(const InferenceEngine& engine);

std::string engine_error_text(MnnEngine* handle);

}  // namespace norlet::recognition
