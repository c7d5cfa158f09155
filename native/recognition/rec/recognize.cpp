#include "recognition/rec/recognize.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

#include "base/try.h"
#include "recognition/rec/line_split.h"
#include "recognition/rec/masked_text.h"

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
                                                          const CharTable& table, const OcrRecognizeConfig& config,
                                                          const LineGaps* gaps) {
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

  // The model often reads no space where Chinese meets Latin text or
  // digits, nor between Chinese words set apart.
  auto reads_space = [&](char32_t left, char32_t right, std::size_t left_end, std::size_t t) {
    const bool left_cjk = unspaced_script(left), right_cjk = unspaced_script(right);
    const auto ascii = [](char32_t c) { return c > 0x20 && c < 0x7F; };
    // An underscore lies below the glyphs' band: its columns look blank.
    if (left == U'_' || right == U'_') return false;
    if (gaps && config.space_gap > 0) {
      // The blank between the two characters' steps, against the glyphs' height.
      float wanted;
      if (left_cjk && right_cjk) wanted = config.ideograph_space_gap;
      else if (left_cjk ? ascii(right) : right_cjk ? ascii(left) : false) wanted = config.space_gap;
      else if ((left == U'*' || right == U'*') && config.mask_space_gap > 0) wanted = config.mask_space_gap;
      else if (ascii(left) && ascii(right)) wanted = config.latin_space_gap;
      else return false;
      if (!(wanted > 0)) return false;
      const double per_step = static_cast<double>(gaps->columns()) / static_cast<double>(steps);
      return gaps->widest_gap((left_end + 0.5) * per_step, (t + 0.5) * per_step) >= wanted;
    }
    if (!left_cjk && !right_cjk) return false;
    // Without the line's pixels, a wide run of blank steps; digits sit
    // closer to the ideographs they count ("第1项"): they need one step more.
    if (config.script_space_steps == 0 || left_cjk == right_cjk || t - left_end <= config.script_space_steps)
      return false;
    const std::size_t blanks = t - left_end - 1;
    const char32_t other = left_cjk ? right : left;
    if ((other | 0x20) >= U'a' && (other | 0x20) <= U'z') return true;
    return other >= U'0' && other <= U'9' && blanks > config.script_space_steps;
  };
  RecognizedText out;
  float sum = 0;
  std::size_t prev = 0;
  // The last step of the last character kept, for the blank run after it.
  std::size_t last_end = 0;
  for (std::size_t t = 0; t < steps && (t + 1) * classes <= item.size(); ++t) {
    const auto [best, best_p] = first_maximum(item.data() + t * classes, classes);
    if (best != 0 && best == prev && !out.chars.empty() && last_end + 1 == t) last_end = t;
    if (best != 0 && best != prev && best < table.size()) {
      char32_t ch = table[best];
      float threshold = is_punctuation(ch) ? config.punct_min_score : config.min_char_score;
      if (best_p >= threshold) {
        if (!out.chars.empty() && reads_space(out.chars.back().first, ch, last_end, t)) {
          const float p = std::min(out.chars.back().second, best_p);
          out.text += ' ';
          out.chars.emplace_back(U' ', p);
          sum += p;
        }
        append_utf8(out.text, ch);
        out.chars.emplace_back(ch, best_p);
        sum += best_p;
        last_end = t;
      }
    }
    prev = best;
  }
  out.score = out.chars.empty() ? 0.0f : sum / static_cast<float>(out.chars.size());
  if (gaps && config.masking_dot_score > 0) read_masking_dots(out, *gaps, config.masking_dot_score);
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
                                                                     const OcrRecognizeConfig& config,
                                                                     const InferenceEngine* whole_line_engine) {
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

  // With fewer lines than threads, the widest lines are cut at word gaps
  // and their parts run side by side on the threads that would otherwise
  // wait: a lone 660-column line ran 31 ms on one thread, its three parts
  // 19.5 ms together. Only gaps between words are cut, so the parts read as
  // the whole line did.
  struct Part {
    std::size_t box;
    Tensor tensor;
    std::uint32_t width;  // columns of the line in it, before padding
  };
  std::vector<Part> parts;  // the parts of each cut line, left to right
  const std::size_t workers = engine_worker_count(engine);
  if (config.split.min_width > 0 && config.batch_size <= 1 && boxes.size() < workers) {
    std::vector<std::vector<std::size_t>> kept;
    std::size_t runs = batches.size();
    for (auto& batch : batches) {  // widest first
      const std::size_t i = batch.front();
      if (runs < workers && widths[i] >= config.split.min_width) {
        auto line = build_line_batch(image, boxes.subspan(i, 1), std::span(&widths[i], 1), config);
        NORLET_TRY(line);
        const auto cuts = plan_line_cuts(*line, widths[i], workers - runs + 1, config.split);
        if (!cuts.empty()) {
          std::uint32_t from = 0;
          for (std::size_t c = 0; c <= cuts.size(); ++c) {
            const std::uint32_t to = c < cuts.size() ? cuts[c] : widths[i];
            parts.push_back({i, column_slice(*line, from, to, config.split.min_part_width), to - from});
            from = to;
          }
          runs += cuts.size();
          continue;
        }
      }
      kept.push_back(std::move(batch));
    }
    batches = std::move(kept);
  }
  std::vector<std::optional<RecognizedText>> part_results(parts.size());
  // A lone line without a word gap to cut at (a run of CJK characters, as
  // a rule) would run on one thread: the whole-line engine's threads share
  // it instead (620x64 Chinese line: 50-63 ms -> 31-34 ms).
  const InferenceEngine& runner =
      whole_line_engine && boxes.size() == 1 && parts.empty() ? *whole_line_engine : engine;

  // Each of the engine's threads warps its next batch, runs it and decodes
  // the output in place, without waiting for the others: lines side by
  // side use the threads better than one line's intra-op threads do.
  // Scratch is one batch tensor per thread, sized here, on the calling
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
  // Any thread may take a batch, also one that ran parts before.
  std::vector<Scratch> scratch(batches.empty() ? 0 : std::min(workers, parts.size() + batches.size()));
  for (Scratch& s : scratch) {
    s.tensor.data.reserve(largest);
    s.boxes.reserve(batches.front().size());
    s.widths.reserve(batches.front().size());
  }
  std::vector<std::optional<OcrError>> failures(parts.size() + batches.size());

  std::vector<std::optional<RecognizedText>> by_box(boxes.size());
  // Runs 0..parts-1 are the parts of cut lines, the batches follow.
  auto make_input = [&](std::size_t k, std::size_t worker, TensorView& input) {
    if (k < parts.size()) {
      input = TensorView::of(parts[k].tensor);
      return true;
    }
    const std::size_t b = k - parts.size();
    Scratch& s = scratch[worker];
    s.boxes.clear();
    s.widths.clear();
    for (std::size_t i : batches[b]) {
      s.boxes.push_back(boxes[i]);
      s.widths.push_back(widths[i]);
    }
    if (auto ok = build_line_batch_into(image, s.boxes, s.widths, config, s.tensor); !ok) {
      failures[k] = ok.error();
      return false;
    }
    input = TensorView::of(s.tensor);
    return true;
  };
  // The input of run k stays as it was until its output is read.
  auto gaps_of = [&](const Tensor& input, std::size_t item, std::uint32_t width) {
    const std::size_t h = input.shape[2], w = input.shape[3];
    return LineGaps(input.data.data() + item * 3 * h * w, h, w, width, config.split.blank_range);
  };
  auto read_output = [&](std::size_t k, std::size_t worker, const OutputView& output) {
    if (output.shape.size() != 3) {
      failures[k] = OcrError::postprocessing("Region batch inference output shape error: " + dims_text(output.shape));
      return false;
    }
    if (k < parts.size()) {
      const LineGaps gaps = gaps_of(parts[k].tensor, 0, parts[k].width);
      auto decoded = ctc_greedy_decode(output.data, output.shape, table, config, &gaps);
      if (!decoded) {
        failures[k] = decoded.error();
        return false;
      }
      part_results[k] = std::move(*decoded);
      return true;
    }
    const std::vector<std::size_t>& batch = batches[k - parts.size()];
    const std::size_t item_size = output.shape[1] * output.shape[2];
    // Each item belongs to the batch's line of its index; items past the batch have no line.
    const std::size_t items = std::min<std::size_t>(output.shape[0], batch.size());
    for (std::size_t item = 0; item < items; ++item) {
      const LineGaps gaps = gaps_of(scratch[worker].tensor, item, widths[batch[item]]);
      auto decoded = ctc_greedy_decode(output.data.subspan(item * item_size, item_size),
                                       {output.shape[1], output.shape[2]}, table, config, &gaps);
      if (!decoded) {
        failures[k] = decoded.error();
        return false;
      }
      by_box[batch[item]] = std::move(*decoded);
    }
    return true;
  };
  if (auto ran = run_inference_stream(runner, parts.size() + batches.size(), make_input, read_output); !ran) {
    if (ran.error()) return std::unexpected(OcrError::from(*ran.error()));
    // A callback stopped the runs at the first batch that failed.
    for (auto& f : failures)
      if (f) return std::unexpected(std::move(*f));
    return std::unexpected(OcrError::postprocessing("Recognition stopped"));
  }
  for (std::size_t p = 0; p < parts.size(); ++p) {
    if (!part_results[p]) continue;
    auto& joined = by_box[parts[p].box];
    joined = p > 0 && parts[p - 1].box == parts[p].box && joined
                 ? join_readings(std::move(*joined), std::move(*part_results[p]))
                 : std::move(*part_results[p]);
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
