/*
 * Tests the inference layer at two levels: the C functions, which report by null handles, return
 * codes and a last-error text, and the C++ wrappers, which turn those into error values. Real
 * embedded models are loaded, so the runs go through the actual runtime. Single runs, streamed
 * runs with per-worker callbacks, refused inputs and null arguments are covered. The rest pins the
 * error texts, the backend numbers and the release of the engine slot.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "recognition/embedded_models.h"
#include "recognition/errors.h"
#include "recognition/ort/engine_layer.h"
#include "recognition/ort/inference_engine.h"
#include "recognition/ort/ort_runtime.h"
#include "recognition/pipeline.h"

namespace norlet::recognition {
namespace {

// All 64 bits set, the unsigned form of -1: the marker the shape queries give for an axis the
// model leaves open.
constexpr std::uint64_t kDynamic = static_cast<std::uint64_t>(-1);

// Uses EXPECT because ASSERT only works in functions returning void. Each caller gets an engine of
// its own, so error texts left by one test cannot reach another.
InferenceEngine detection_engine() {
  auto e = create_engine(embedded_detection_model());
  EXPECT_TRUE(e) << e.error().text();
  return std::move(*e);
}

// The element count is the product of the axes, so data always matches shape.
Tensor filled(std::vector<std::size_t> shape, float v) {
  std::size_t n = 1;
  for (auto d : shape) n *= d;
  return Tensor{std::move(shape), std::vector<float>(n, v)};
}

// Null bytes, a length of 0 and bytes that are no model each give a null handle. The wrapper turns
// that into a ModelLoading error with a fixed text.
TEST(EngineLayer, RejectsMissingOrForeignModelBytes) {
  const std::uint8_t junk[] = {'n', 'o', 't', ' ', 'a', ' ', 'm', 'o', 'd', 'e', 'l'};
  EXPECT_EQ(mnn_engine_create(nullptr, 10, nullptr), nullptr);
  EXPECT_EQ(mnn_engine_create(junk, 0, nullptr), nullptr);
  EXPECT_EQ(mnn_engine_create(junk, sizeof junk, nullptr), nullptr);

  auto e = create_engine(std::span<const std::uint8_t>(junk));
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().kind, MnnError::Kind::ModelLoading);
  EXPECT_EQ(e.error().text(), "Model loading failed: Engine creation failed");
}

// 0 and -3 must still give a working handle, just as the valid 2 does. Destroying a null handle is
// accepted too.
TEST(EngineLayer, ThreadCountsBelowOneFallBackToTheDefault) {
  for (std::int32_t threads : {0, -3, 2}) {
    MnnEngineConfig config{threads, 1, 0, 0, 0};
    auto model = embedded_orientation_model();
    MnnEngine* engine = mnn_engine_create(model.data(), model.size(), &config);
    EXPECT_NE(engine, nullptr) << threads;
    mnn_engine_destroy(engine);
  }
  mnn_engine_destroy(nullptr);
}

TEST(EngineLayer, ShapeQueriesAndErrorTexts) {
  // Without an engine there is nowhere to store a message, so the null handle has its own fixed
  // text; a new engine answers with an empty string, not null.
  EXPECT_STREQ(mnn_engine_last_error(nullptr), "Engine is null");
  InferenceEngine engine = detection_engine();
  EXPECT_STREQ(mnn_engine_last_error(engine.handle()), "");
  EXPECT_EQ(engine.input_shape(), (std::vector<std::uint64_t>{kDynamic, 3, kDynamic, kDynamic}));
  EXPECT_EQ(engine.output_shape().size(), 4u);

  // The query is given no capacity, so the buffer must have room for the largest rank the layer
  // reports.
  std::uint64_t dims[MNN_ENGINE_MAX_DIMS];
  std::size_t rank = 0;
  // Each pointer is checked by itself: a missing engine, dims or rank gives 1, and 0 means
  // success.
  EXPECT_EQ(mnn_engine_get_input_shape(engine.handle(), nullptr, &rank), 1);
  EXPECT_EQ(mnn_engine_get_output_shape(engine.handle(), dims, nullptr), 1);
  EXPECT_EQ(mnn_engine_get_input_shape(nullptr, dims, &rank), 1);
  EXPECT_EQ(mnn_engine_get_input_shape(engine.handle(), dims, &rank), 0);
  EXPECT_EQ(rank, 4u);
}

// The shape belongs to the run, not to the engine: one engine takes 64 x 96 and then 32 x 160, and
// its one-channel output follows the height and width of each input.
TEST(EngineLayer, EachRunTakesItsOwnInputShape) {
  InferenceEngine engine = detection_engine();
  for (auto [h, w] : {std::pair<std::size_t, std::size_t>{64, 96}, {32, 160}}) {
    auto out = run_inference(engine, filled({1, 3, h, w}, 0.5f));
    ASSERT_TRUE(out) << out.error().text();
    EXPECT_EQ(out->shape, (std::vector<std::size_t>{1, 1, h, w}));
    EXPECT_EQ(out->data.size(), h * w);
  }
}

// More inputs than the engine has threads, of different shapes and values,
// each made in its thread's own scratch tensor: every output is the one its
// input gives alone, whether the runs go side by side or one after another.
TEST(EngineLayer, StreamedRunsGiveEachInputItsOwnOutput) {
  std::vector<Tensor> inputs;
  // Heights cycle through 32, 64 and 96, and the factor k + 3 gives inputs of equal shape
  // different values, from -1 to 1 in steps of 1/8. An output stored under the wrong index
  // therefore differs in shape or data.
  for (std::size_t k = 0; k < 6; ++k) {
    Tensor t = filled({1, 3, 32 + 32 * (k % 3), 64}, 0.0f);
    for (std::size_t i = 0; i < t.data.size(); ++i) t.data[i] = float((i * (k + 3)) % 17) / 8.0f - 1.0f;
    inputs.push_back(std::move(t));
  }
  for (bool side_by_side : {false, true}) {
    auto engine = create_engine(embedded_detection_model(),
                                EngineConfig{EnginePrecision::Normal, 4, EngineBackend::Cpu, side_by_side});
    ASSERT_TRUE(engine);
    // Side by side, the four threads become four workers; otherwise there is one worker, whatever
    // the thread count. Scratch storage is sized by this number.
    const std::size_t workers = engine_worker_count(*engine);
    EXPECT_EQ(workers, side_by_side ? 4u : 1u);
    std::vector<Tensor> scratch(workers);
    std::vector<Tensor> outs(inputs.size());
    // Atomic because callbacks of different workers may run at the same time.
    std::atomic<bool> worker_in_range{true};
    auto ran = run_inference_stream(
        *engine, inputs.size(),
        [&](std::size_t k, std::size_t worker, TensorView& in) {
          // The assignment yields false, which also stops the stream before scratch is indexed out
          // of range.
          if (worker >= workers) return worker_in_range = false;
          // The view only points into this tensor, so the tensor has to live until the run has
          // read it. One per worker is enough, as a worker handles one input at a time.
          scratch[worker] = inputs[k];
          in = TensorView::of(scratch[worker]);
          return true;
        },
        [&](std::size_t k, std::size_t, const OutputView& out) {
          // Copies the data out, since the view is only handed over for this call. The vector was
          // sized beforehand and each input writes its own element, so no lock is needed.
          outs[k] = Tensor{out.shape, {out.data.begin(), out.data.end()}};
          return true;
        });
    ASSERT_TRUE(ran);
    EXPECT_TRUE(worker_in_range);
    for (std::size_t k = 0; k < inputs.size(); ++k) {
      // The reference comes from the same engine after the stream has ended, and the floats must
      // match exactly.
      auto alone = run_inference(*engine, inputs[k]);
      ASSERT_TRUE(alone);
      EXPECT_EQ(outs[k].shape, alone->shape) << k << side_by_side;
      EXPECT_EQ(outs[k].data, alone->data) << k << side_by_side;
    }
    // With no inputs neither callback may be called; a call would return false and turn the result
    // into a failure. The auto& parameter lets one lambda serve as both the input and the output
    // callback.
    auto never = [](std::size_t, std::size_t, auto&) { return false; };
    EXPECT_TRUE(run_inference_stream(*engine, 0, never, never));
  }
}

// Two ways to stop are told apart by the error: a failed run carries an MnnError, while a callback
// returning false gives a failure with an empty error. Both hold for one worker and for several.
TEST(EngineLayer, StreamStopsAtTheFirstFailingInput) {
  // The model has three input channels, so the tensor with four is refused when it runs.
  Tensor good = filled({1, 3, 32, 32}, 0.0f), bad = filled({1, 4, 32, 32}, 0.0f);
  auto keep = [](std::size_t, std::size_t, const OutputView&) { return true; };
  for (bool side_by_side : {false, true}) {
    auto made = create_engine(embedded_detection_model(),
                              EngineConfig{EnginePrecision::Normal, 4, EngineBackend::Cpu, side_by_side});
    ASSERT_TRUE(made);
    // The runtime refuses input 1: that is the call's error.
    std::atomic<int> asked{0};
    auto ran = run_inference_stream(
        *made, 3,
        [&](std::size_t k, std::size_t, TensorView& in) {
          ++asked;
          in = TensorView::of(k == 1 ? bad : good);
          return true;
        },
        keep);
    ASSERT_FALSE(ran);
    ASSERT_TRUE(ran.error());
    EXPECT_EQ(ran.error()->text(), "Runtime error: Dynamic inference failed");
    // Input 1 has to be asked for before it can fail. Input 2 may already have been taken by
    // another worker, so the count has no fixed upper value here.
    EXPECT_GE(asked, 2);
    // A callback that stops at input 2: the error is empty and, one run at a
    // time, no later input is asked for.
    std::vector<std::size_t> made_inputs;
    // Workers may append at the same time, so the vector is guarded by the mutex.
    std::mutex m;
    ran = run_inference_stream(
        *made, 6,
        [&](std::size_t k, std::size_t, TensorView& in) {
          std::lock_guard lock(m);
          made_inputs.push_back(k);
          in = TensorView::of(good);
          // The view is filled in even for input 2, so it is the return value alone that stops the
          // stream.
          return k != 2;
        },
        keep);
    ASSERT_FALSE(ran);
    EXPECT_FALSE(ran.error());
    if (!side_by_side) {
      // Side by side, inputs after 2 may have been started already and the order can vary, so the
      // exact list is checked only for one run at a time.
      EXPECT_EQ(made_inputs, (std::vector<std::size_t>{0, 1, 2}));
    }
    // An output callback that stops does the same.
    ran = run_inference_stream(
        *made, 2,
        [&](std::size_t, std::size_t, TensorView& in) {
          in = TensorView::of(good);
          return true;
        },
        [](std::size_t, std::size_t, const OutputView&) { return false; });
    ASSERT_FALSE(ran);
    EXPECT_FALSE(ran.error());
  }
  // A null engine fails even with no inputs. Null callbacks fail only when there is an input to
  // call them for; with a count of 0 the call succeeds.
  EXPECT_EQ(mnn_engine_run_stream(nullptr, 0, nullptr, nullptr, nullptr), 1);
  auto made = create_engine(embedded_detection_model());
  ASSERT_TRUE(made);
  EXPECT_EQ(mnn_engine_run_stream(made->handle(), 1, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(mnn_engine_run_stream(made->handle(), 0, nullptr, nullptr, nullptr), 0);
}

TEST(EngineLayer, NullRunArgumentsReturnOneAndTouchNothing) {
  InferenceEngine engine = detection_engine();
  // A single float stands behind a shape of 3 * 32 * 32 = 3072 values, so these calls must return
  // before reading any input.
  float in = 0, *out = nullptr;
  std::uint64_t shape[4] = {1, 3, 32, 32}, out_shape[8];
  std::size_t count = 0, rank = 0;
  EXPECT_EQ(mnn_engine_run(engine.handle(), nullptr, shape, 4, &out, &count, out_shape, &rank), 1);
  EXPECT_EQ(mnn_engine_run(engine.handle(), &in, shape, 4, &out, &count, out_shape, nullptr), 1);
  EXPECT_EQ(mnn_engine_run(nullptr, &in, shape, 4, &out, &count, out_shape, &rank), 1);
  // Argument errors are reported by the return code alone and leave the engine's last error empty.
  EXPECT_STREQ(mnn_engine_last_error(engine.handle()), "");
  mnn_engine_free_buffer(nullptr);
}

// A success does not clear the last error, so the text may describe an earlier run. Use the result
// of a run to tell whether it failed, and the text only for the reason.
TEST(EngineLayer, RunFailureStaysReadableAfterASuccess) {
  InferenceEngine engine = detection_engine();
  auto bad = run_inference(engine, filled({1, 4, 32, 32}, 0.0f));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().text(), "Runtime error: Dynamic inference failed");
  ASSERT_TRUE(run_inference(engine, filled({1, 3, 32, 32}, 0.0f)));
  EXPECT_EQ(engine_error_text(engine.handle()), "Dynamic inference failed");
}

TEST(EngineLayer, NonContiguousInputIsRefusedBeforeTheRun) {
  InferenceEngine engine = detection_engine();
  Tensor t = filled({1, 3, 32, 32}, 0.0f);
  TensorView transposed = TensorView::of(t);
  // Swapping the last two strides of a 32 x 32 plane reads the same buffer column by column. The
  // view stays within bounds but is no longer row-major, and the Invalid parameter text shows it
  // never reached the runtime.
  std::swap(transposed.strides[2], transposed.strides[3]);
  auto out = run_inference(engine, transposed);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().text(), "Invalid parameter: Input data must be contiguous");
}

TEST(EngineLayer, ContiguityCheck) {
  struct Case {
    std::vector<std::size_t> shape;
    std::vector<std::ptrdiff_t> strides;
    bool contiguous;
  };
  // Strides count elements. From the last axis back each must equal the product of the lengths
  // after it: {2, 3, 4} needs 1, then 4, then 4 * 3 = 12. An axis of length 1 is never stepped
  // along, so its stride is ignored.
  const Case cases[] = {
      {{2, 3, 4}, {12, 4, 1}, true},
      {{2, 3, 4}, {12, 1, 3}, false},       // transposed
      {{1, 3, 4}, {99, 4, 1}, true},        // the odd stride sits on a length-1 axis
      {{2, 1, 4}, {4, 77, 1}, true},
      {{2, 0, 4}, {5, 5, 5}, true},         // empty tensors pass
      {{2, 3, 4}, {24, 8, 2}, false},       // every other element
  };
  for (const auto& c : cases) {
    // Null data is fine here, as the check reads only shape and strides.
    TensorView v{nullptr, c.shape, c.strides};
    EXPECT_EQ(is_row_major_contiguous(v), c.contiguous) << c.shape.size() << " " << c.strides[0];
  }
}

// The library is loaded at run time, so its absence must come back as a message naming the path
// and not end the process.
TEST(EngineLayer, MissingRuntimeLibraryIsAnErrorValue) {
  auto rt = load_ort_runtime("/nonexistent/libonnxruntime.so.1");
  ASSERT_FALSE(rt);
  EXPECT_NE(rt.error().find("cannot load /nonexistent/libonnxruntime.so.1"), std::string::npos) << rt.error();
}

// Pins the exact wording. An MnnError wrapped in an OcrError keeps its own text behind a further
// prefix, and a shape mismatch lists the expected shape before the one received.
TEST(Errors, DisplayTexts) {
  const std::pair<MnnError, std::string> mnn[] = {
      {MnnError::invalid_parameter("x"), "Invalid parameter: x"},
      {MnnError::out_of_memory(), "Out of memory"},
      {MnnError::runtime("boom"), "Runtime error: boom"},
      {MnnError::unsupported(), "Unsupported operation"},
      {MnnError::model_loading("m"), "Model loading failed: m"},
      {MnnError::null_pointer(), "Null pointer"},
      {MnnError::shape_mismatch({1, 3, 48, 320}, {1, 3}), "Shape mismatch: expected [1, 3, 48, 320], got [1, 3]"},
  };
  for (const auto& [e, text] : mnn) EXPECT_EQ(e.text(), text);

  using K = OcrError::Kind;
  const std::pair<OcrError, std::string> ocr[] = {
      {OcrError::from(MnnError::out_of_memory()), "MNN inference error: Out of memory"},
      {{K::ImageProcessing, "bad"}, "Image processing error: bad"},
      {{K::Io, "eof"}, "IO error: eof"},
      {{K::InvalidParameter, "p"}, "Invalid parameter: p"},
      {{K::ModelLoading, "m"}, "Model loading failed: m"},
      {{K::Preprocessing, "p"}, "Preprocessing error: p"},
      {{K::Postprocessing, "p"}, "Postprocessing error: p"},
      {{K::Detection, "d"}, "Detection error: d"},
      {{K::Recognition, "r"}, "Recognition error: r"},
      {{K::NotInitialized, "n"}, "Not initialized: n"},
      {{K::Charset, "c"}, "Charset parsing error: c"},
  };
  for (const auto& [e, text] : ocr) EXPECT_EQ(e.text(), text);
}

// The numbers do not follow the order listed here and leave out 4, so they cannot be replaced by a
// running count.
TEST(Errors, BackendForwardTypes) {
  const std::pair<EngineBackend, std::int32_t> cases[] = {
      {EngineBackend::Cpu, 0},    {EngineBackend::Metal, 1},  {EngineBackend::OpenCl, 3}, {EngineBackend::OpenGl, 6},
      {EngineBackend::Vulkan, 7}, {EngineBackend::Cuda, 2},   {EngineBackend::Nn, 5},
  };
  for (auto [b, t] : cases) EXPECT_EQ(backend_forward_type(b), t);
}

// The slot holds nothing, an error text or a built engine. Dropping leaves it empty from each
// state, so dropping an empty slot is allowed as well.
TEST(EngineHolderSlot, DropsEveryState) {
  OcrEngineSlot slot;
  drop_ocr_engine_holder(slot);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(slot));
  slot = std::string("initialize failed");
  drop_ocr_engine_holder(slot);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(slot));
  auto holder = build_embedded_engine_holder();
  ASSERT_TRUE(holder) << holder.error().text();
  slot = std::move(*holder);
  drop_ocr_engine_holder(slot);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(slot));
}

}  // namespace
}  // namespace norlet::recognition
