/*
 * Wraps the handle-based engine layer in owned C++ objects and turns its result codes into
 * std::expected errors. create_engine builds an engine and reads its input and output shapes once;
 * the resulting InferenceEngine then owns the handle. From there a caller either takes a copied
 * output tensor from run_inference, or goes through the streaming path, where two static callbacks
 * translate between the C signatures and the caller's std::function objects and lend each output
 * in place. Both paths accept only row-major contiguous input, because the engine layer is given a
 * pointer and a shape but no strides.
 */
#include "recognition/ort/inference_engine.h"

#include <algorithm>
#include <utility>

#include "base/try.h"
#include "text/utf8.h"

namespace norlet::recognition {

// The codes do not follow the order of EngineBackend, so a plain cast would pick the wrong
// backend: Cuda is the sixth enumerator but maps to 2.
std::int32_t backend_forward_type(EngineBackend backend) {
  switch (backend) {
    case EngineBackend::Cpu: return 0;
    case EngineBackend::Metal: return 1;
    case EngineBackend::OpenCl: return 3;
    case EngineBackend::OpenGl: return 6;
    case EngineBackend::Vulkan: return 7;
    case EngineBackend::Cuda: return 2;
    case EngineBackend::Nn: return 5;
  }
  // Reached only by a value outside the enumerators, which falls back to the CPU code.
  return 0;
}

// Borrows the tensor's data, so the view must not outlive it or a reallocation of t.data. Strides
// are built from the last dimension backwards: shape {2, 3, 4} gives {12, 4, 1}.
TensorView TensorView::of(const Tensor& t) {
  TensorView v;
  v.data = t.data.data();
  v.shape = t.shape;
  v.strides.resize(t.shape.size());
  std::ptrdiff_t stride = 1;
  for (std::size_t i = t.shape.size(); i-- > 0;) {
    v.strides[i] = stride;
    stride *= static_cast<std::ptrdiff_t>(t.shape[i]);
  }
  return v;
}

// Walks from the innermost dimension outwards, comparing each stride with the product of the sizes
// inside it. Shape {2, 3} with strides {3, 1} passes; its transpose, shape {3, 2} with strides {1,
// 3}, fails at the last dimension.
bool is_row_major_contiguous(const TensorView& view) {
  // A zero dimension means there are no elements, so no stride can leave a gap.
  for (std::size_t d : view.shape)
    if (d == 0) return true;
  std::ptrdiff_t expected = 1;
  for (std::size_t i = view.shape.size(); i-- > 0;) {
    // The stride of a dimension of size 1 is never stepped over, so its value does not matter.
    if (view.shape[i] == 1) continue;
    if (i >= view.strides.size() || view.strides[i] != expected) return false;
    expected *= static_cast<std::ptrdiff_t>(view.shape[i]);
  }
  return true;
}

// The source keeps a null handle, so only one of the two objects passes the real handle to
// mnn_engine_destroy.
InferenceEngine::InferenceEngine(InferenceEngine&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      input_shape_(std::move(other.input_shape_)),
      output_shape_(std::move(other.output_shape_)) {}

InferenceEngine& InferenceEngine::operator=(InferenceEngine&& other) noexcept {
  // Without this check a self-move would destroy the handle and then keep using it.
  if (this != &other) {
    mnn_engine_destroy(handle_);
    handle_ = std::exchange(other.handle_, nullptr);
    input_shape_ = std::move(other.input_shape_);
    output_shape_ = std::move(other.output_shape_);
  }
  return *this;
}

InferenceEngine::~InferenceEngine() { mnn_engine_destroy(handle_); }

std::string engine_error_text(MnnEngine* handle) {
  const char* raw = mnn_engine_last_error(handle);
  if (raw == nullptr) return "Unknown error";
  // Replace anything that is not well-formed UTF-8 so the text can be shown.
  return text::repair_utf8(raw, text::Utf8Policy::ReplacePerByte);
}

std::expected<InferenceEngine, MnnError> create_engine(std::span<const std::uint8_t> model,
                                                       std::optional<EngineConfig> config) {
  // Four threads, normal precision, CPU and both flags off: the same settings as a default
  // EngineConfig.
  MnnEngineConfig raw{4, 0, 0, 0, 0};
  if (config) {
    raw.thread_count = config->thread_count;
    // The cast relies on the order of EnginePrecision: Low must stay 1 and High 2 to match the
    // engine layer.
    raw.precision = static_cast<std::int32_t>(config->precision);
    raw.backend = backend_forward_type(config->backend);
    raw.runs_side_by_side = config->runs_side_by_side ? 1 : 0;
    raw.spin_within_runs = config->spin_within_runs ? 1 : 0;
  }
  // Until the InferenceEngine is built at the end, the handle has no owner, so each early return
  // below has to destroy it.
  MnnEngine* handle = mnn_engine_create(model.data(), model.size(), &raw);
  if (handle == nullptr) return std::unexpected(MnnError::model_loading("Engine creation failed"));

  std::uint64_t dims[MNN_ENGINE_MAX_DIMS] = {};
  std::size_t rank = 0;
  if (mnn_engine_get_input_shape(handle, dims, &rank) != MNN_ENGINE_OK) {
    mnn_engine_destroy(handle);
    return std::unexpected(MnnError::runtime("Failed to get input shape"));
  }
  std::vector<std::uint64_t> input(dims, dims + std::min<std::size_t>(rank, MNN_ENGINE_MAX_DIMS));
  // Reuses dims and rank, which is fine because the input shape has already been copied out.
  if (mnn_engine_get_output_shape(handle, dims, &rank) != MNN_ENGINE_OK) {
    mnn_engine_destroy(handle);
    return std::unexpected(MnnError::runtime("Failed to get output shape"));
  }
  std::vector<std::uint64_t> output(dims, dims + std::min<std::size_t>(rank, MNN_ENGINE_MAX_DIMS));
  return InferenceEngine(handle, std::move(input), std::move(output));
}

namespace {

// Runtime and invalid-parameter errors carry the engine's own message; the other two need none.
// The default case also takes codes not listed here. MNN_ENGINE_STOPPED would land there too,
// which is why run_inference_stream handles it first.
std::expected<void, MnnError> run_error(const InferenceEngine& engine, std::int32_t code) {
  switch (code) {
    case MNN_ENGINE_OK: return {};
    case MNN_ENGINE_NULL_ARGUMENT: return std::unexpected(MnnError::invalid_parameter(engine_error_text(engine.handle())));
    case MNN_ENGINE_OUT_OF_MEMORY: return std::unexpected(MnnError::out_of_memory());
    case MNN_ENGINE_UNSUPPORTED: return std::unexpected(MnnError::unsupported());
    default: return std::unexpected(MnnError::runtime(engine_error_text(engine.handle())));
  }
}

// Takes over an output array of the engine layer as a tensor of its shape.
std::expected<Tensor, MnnError> take_output(float* out, std::size_t count, const std::uint64_t* out_shape,
                                            std::size_t out_rank) {
  Tensor result;
  std::size_t rank = std::min<std::size_t>(out_rank, MNN_ENGINE_MAX_DIMS);
  result.shape.assign(out_shape, out_shape + rank);
  result.data.assign(out, out + count);
  // Freed before the size check, so a mismatch does not leave the array behind.
  mnn_engine_free_buffer(out);
  // Starts at 1, so an empty shape expects one value. Shape {2, 3} expects 6; an array of 5 values
  // is reported as an error.
  std::size_t expected = 1;
  for (std::size_t d : result.shape) expected *= d;
  if (expected != result.data.size())
    return std::unexpected(MnnError::runtime("Failed to create output array: " + std::to_string(result.data.size()) +
                                             " values do not fill shape " +
                                             shape_text({result.shape.begin(), result.shape.end()})));
  return result;
}

}  // namespace

std::expected<Tensor, MnnError> run_inference(const InferenceEngine& engine, const TensorView& input) {
  if (!is_row_major_contiguous(input)) return std::unexpected(MnnError::invalid_parameter("Input data must be contiguous"));

  std::vector<std::uint64_t> dims(input.shape.begin(), input.shape.end());
  float* out = nullptr;
  std::size_t count = 0;
  std::uint64_t out_shape[MNN_ENGINE_MAX_DIMS] = {};
  std::size_t out_rank = 0;
  std::int32_t code =
      mnn_engine_run(engine.handle(), input.data, dims.data(), dims.size(), &out, &count, out_shape, &out_rank);
  // On failure this returns before take_output, which therefore only sees the output of a
  // successful run.
  NORLET_TRY(run_error(engine, code));
  return take_output(out, count, out_shape, out_rank);
}

namespace {

// Reaches the callbacks through the void* argument. It holds references and lives on the stack of
// run_inference_stream, so it is usable only during that call. Workers write only their own entry
// of shapes and so need no lock.
struct StreamContext {
  const StreamInput& input;
  const StreamOutput& output;
  // Shapes of the inputs in flight, one per worker.
  std::vector<std::vector<std::uint64_t>> shapes;
};

std::int32_t stream_input(void* context, std::size_t k, std::size_t worker, const float** data,
                          const std::uint64_t** shape, std::size_t* rank) {
  auto& c = *static_cast<StreamContext*>(context);
  TensorView view;
  // The worker index is checked before it is used below. A view that is not contiguous stops the
  // runs just like a false from the callback, so the caller gets an empty error for it.
  if (worker >= c.shapes.size() || !c.input(k, worker, view) || !is_row_major_contiguous(view)) return 1;
  std::vector<std::uint64_t>& dims = c.shapes[worker];
  // The shape is copied into the context because view is a local, while the engine layer reads the
  // shape after this function returns. The slot is refilled only when the same worker asks for its
  // next input.
  dims.assign(view.shape.begin(), view.shape.end());
  *data = view.data;
  *shape = dims.data();
  *rank = dims.size();
  return 0;
}

// The data is only borrowed for the call; the shape is copied. The callback's true means go on,
// which the engine layer expects as 0.
std::int32_t stream_output(void* context, std::size_t k, std::size_t worker, const float* data, std::size_t count,
                           const std::uint64_t* shape, std::size_t rank) {
  auto& c = *static_cast<StreamContext*>(context);
  OutputView out{{data, count}, std::vector<std::size_t>(shape, shape + rank)};
  return c.output(k, worker, out) ? 0 : 1;
}

}  // namespace

std::size_t engine_worker_count(const InferenceEngine& engine) { return mnn_engine_worker_count(engine.handle()); }

std::expected<void, std::optional<MnnError>> run_inference_stream(const InferenceEngine& engine, std::size_t count,
                                                                  const StreamInput& input,
                                                                  const StreamOutput& output) {
  StreamContext context{input, output, std::vector<std::vector<std::uint64_t>>(engine_worker_count(engine))};
  // Shapes of up to the maximum rank then fit without an allocation during the runs.
  for (auto& dims : context.shapes) dims.reserve(MNN_ENGINE_MAX_DIMS);
  const std::int32_t code = mnn_engine_run_stream(engine.handle(), count, stream_input, stream_output, &context);
  // Must come before run_error, so that a deliberate stop gives an empty error instead of a
  // runtime error.
  if (code == MNN_ENGINE_STOPPED) return std::unexpected(std::nullopt);
  NORLET_TRY(run_error(engine, code));
  return {};
}

// A stream of one run, so index and worker are ignored. Copying the view copies its shape and
// strides but not the floats, which must stay valid until this returns.
std::expected<void, std::optional<MnnError>> run_inference_lent(const InferenceEngine& engine, const TensorView& input,
                                                                const std::function<bool(const OutputView&)>& use) {
  return run_inference_stream(
      engine, 1,
      [&](std::size_t, std::size_t, TensorView& in) {
        in = input;
        return true;
      },
      [&](std::size_t, std::size_t, const OutputView& out) { return use(out); });
}

}  // namespace norlet::recognition
