#include "recognition/rec/recognize.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

namespace norlet::recognition {

namespace {

std::string dims_text(const std::vector<std::size_t>& shape) {
  return shape_text(std::vector<std::uint64_t>(shape.begin(), shape.end()));
}

typedef float V4 __attribute__((vector_size(16)));

// The first index holding the row's largest value, and that value; NaN never
// wins, and a row with no number above -inf gives index 0. The maximum is
// found four lanes at a time (a row has thousands of classes), then its first
// place in a second, early-ending pass.
std::pair<std::size_t, float> first_maximum(const float* row, std::size_t n) {
  float best = -std::numeric_limits<float>::infinity();
  std::size_t k = 0;
  if (n >= 16) {
    V4 m[4];
    for (V4& v : m) v = V4{} + best;
    for (; k + 16 <= n; k += 16)
      for (int j = 0; j < 4; ++j) {
        V4 v;
        std::memcpy(&v, row + k + j * 4, sizeof v);
        m[j] = v > m[j] ? v : m[j];
      }
    for (const V4& v : m)
      for (int l = 0; l < 4; ++l) best = v[l] > best ? v[l] : best;
  }
  for (; k < n; ++k) best = row[k] > best ? row[k] : best;
  for (std::size_t i = 0; i < n; ++i)
    if (row[i] == best) return {i, best};
  return {0, best};
}

}  // namespace

bool is_punctuation(char32_t c) {
  if ((c >= 0x21 && c <= 0x2F) || c == 0x3A || c == 0x3B || c == 0x3D || c == 0x3F || c == 0x40 ||
      (c >= 0x5B && c <= 0x5D) || c == 0x5F || (c >= 0x7B && c <= 0x7E))
    return true;
  switch (c) {
    case 0xFF01: case 0xFF08: case 0xFF09: case 0xFF0C: case 0xFF1A: case 0xFF1B: case 0xFF1F: case 0xFF5E:
    case 0x3001: case 0x3002: case 0x300A: case 0x300B: case 0x300C: case 0x300D: case 0x300E: case 0x300F:
    case 0x3010: case 0x3011:
    case 0x00B7: case 0x2014: case 0x2026:
      return true;
    default:
      return false;
  }
}

std::expected<RecognizedText, OcrError> ctc_greedy_decode(std::span<const float> item,
                                                          const std::vector<std::size_t>& shape,
                                                          const CharTable& table, const OcrRecognizeConfig& config) {
  std::size_t steps, classes;
  if (shape.size() == 2) {
    steps = shape[0];
    classes = shape[1];
  } else if (shape.size() == 3) {
    steps = shape[1];
    classes = shape[2];
  } else {
    return std::unexpected(OcrError::postprocessing("Invalid output shape: " + dims_text(shape)));
  }
  if (classes == 0) return std::unexpected(OcrError::postprocessing("Invalid output shape with zero classes"));

  RecognizedText out;
  float sum = 0;
  std::size_t prev = 0;
  for (std::size_t t = 0; t < steps && (t + 1) * classes <= item.size(); ++t) {
    const auto [best, best_p] = first_maximum(item.data() + t * classes, classes);
    if (best != 0 && best != prev && best < table.size()) {
      char32_t ch = table[best];
      float threshold = is_punctuation(ch) ? config.punct_min_score : config.min_char_score;
      if (best_p >= threshold) {
        append_utf8(out.text, ch);
        out.chars.emplace_back(ch, best_p);
        sum += best_p;
      }
    }
    prev = best;
  }
  out.score = out.chars.empty() ? 0.0f : sum / static_cast<float>(out.chars.size());
  return out;
}

std::vector<std::vector<std::size_t>> plan_line_batches(std::span<const std::uint32_t> widths, std::size_t batch_size) {
  const std::size_t b = std::max<std::size_t>(batch_size, 1);
  std::vector<std::size_t> order(widths.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) { return widths[x] < widths[y]; });
  std::vector<std::vector<std::size_t>> batches;
  for (std::size_t start = 0; start < order.size(); start += b)
    batches.emplace_back(order.begin() + start, order.begin() + std::min(start + b, order.size()));
  return batches;
}

std::expected<std::vector<RecognizedText>, OcrError> recognize_lines(const Image& image, std::span<const TextBox> boxes,
                                                                     const InferenceEngine& engine,
                                                                     const CharTable& table,
                                                                     const OcrRecognizeConfig& config) {
  if (boxes.empty()) return std::vector<RecognizedText>{};
  if (config.target_height == 0)
    return std::unexpected(OcrError::invalid_parameter("Recognition target height must be greater than 0"));

  std::vector<std::uint32_t> widths;
  widths.reserve(boxes.size());
  for (const TextBox& b : boxes) widths.push_back(line_target_width(b, config.target_height));
  // Widest first: the threads take runs as they come free, so the last runs,
  // which little else overlaps, are the shortest (1080p screen 147 -> 141 ms).
  auto batches = plan_line_batches(widths, config.batch_size);
  std::reverse(batches.begin(), batches.end());

  // Each of the engine's threads warps its next batch, runs it and decodes
  // the output in place, without waiting for the others: the model's
  // intra-op threads share little of one line's work, so lines run side by
  // side. Scratch is one batch tensor per thread, sized here, on the calling
  // thread, for the widest batch.
  struct Scratch {
    Tensor tensor;
    std::vector<TextBox> boxes;
    std::vector<std::uint32_t> widths;
  };
  std::size_t largest = 0;
  for (const auto& batch : batches) {
    std::uint32_t wmax = config.min_input_width;
    for (std::size_t i : batch) wmax = std::max(wmax, widths[i]);
    largest = std::max(largest, batch.size() * 3 * std::size_t{config.target_height} * wmax);
  }
  std::vector<Scratch> scratch(std::min(engine_worker_count(engine), batches.size()));
  for (Scratch& s : scratch) {
    s.tensor.data.reserve(largest);
    s.boxes.reserve(batches.front().size());
    s.widths.reserve(batches.front().size());
  }

  std::vector<std::optional<RecognizedText>> by_box(boxes.size());
  std::vector<std::optional<OcrError>> failures(batches.size());
  auto make_input = [&](std::size_t b, std::size_t worker, TensorView& input) {
    Scratch& s = scratch[worker];
    s.boxes.clear();
    s.widths.clear();
    for (std::size_t i : batches[b]) {
      s.boxes.push_back(boxes[i]);
      s.widths.push_back(widths[i]);
    }
    if (auto ok = build_line_batch_into(image, s.boxes, s.widths, config, s.tensor); !ok) {
      failures[b] = ok.error();
      return false;
    }
    input = TensorView::of(s.tensor);
    return true;
  };
  auto read_output = [&](std::size_t b, std::size_t, const OutputView& output) {
    const std::vector<std::size_t>& batch = batches[b];
    if (output.shape.size() != 3) {
      failures[b] = OcrError::postprocessing("Region batch inference output shape error: " + dims_text(output.shape));
      return false;
    }
    const std::size_t item_size = output.shape[1] * output.shape[2];
    // Item k belongs to the batch's k-th line; items past the batch have no line.
    const std::size_t items = std::min<std::size_t>(output.shape[0], batch.size());
    for (std::size_t k = 0; k < items; ++k) {
      auto decoded = ctc_greedy_decode(output.data.subspan(k * item_size, item_size),
                                       {output.shape[1], output.shape[2]}, table, config);
      if (!decoded) {
        failures[b] = decoded.error();
        return false;
      }
      by_box[batch[k]] = std::move(*decoded);
    }
    return true;
  };
  if (auto ran = run_inference_stream(engine, batches.size(), make_input, read_output); !ran) {
    if (ran.error()) return std::unexpected(OcrError::from(*ran.error()));
    // A callback stopped the runs at the first batch that failed.
    for (auto& f : failures)
      if (f) return std::unexpected(std::move(*f));
    return std::unexpected(OcrError::postprocessing("Recognition stopped"));
  }
  // Results pair with boxes by position, so they stop at the first box the
  // model gave nothing for.
  std::vector<RecognizedText> results;
  results.reserve(boxes.size());
  for (auto& r : by_box) {
    if (!r) break;
    results.push_back(std::move(*r));
  }
  return results;
}

}  // namespace norlet::recognition
