// Optional whole-image orientation step before detection.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "recognition/det/text_box.h"
#include "recognition/errors.h"
#include "recognition/image.h"
#include "recognition/ort/inference_engine.h"

namespace norlet::recognition {

// What the orientation model looks at: the whole image, or single text lines
// (a line classifier), whose votes then decide for the whole image.
enum class OrientationSource { WholeImage, DetectedLines };

struct OcrOrientationConfig {
  std::vector<std::int32_t> angles = {0, 90, 180, 270};  // one per model class
  std::uint32_t input_height = 224;
  std::uint32_t input_width = 224;
  std::uint32_t resize_short_side = 256;
  bool keep_aspect = false;
  std::array<float, 3> mean = {0.5f, 0.5f, 0.5f};  // planes B, G, R
  std::array<float, 3> std = {0.5f, 0.5f, 0.5f};
  OrientationSource source = OrientationSource::WholeImage;
};

struct Orientation {
  std::int32_t angle = 0;
  float confidence = 0.0f;
};

// The resized (and for the crop case, cut) image before it fills the tensor.
std::expected<Image, OcrError> prepare_orientation_image(const Image& image, const OcrOrientationConfig& config);
// [1, 3, input_height, input_width], planes B, G, R.
std::expected<Tensor, OcrError> prepare_orientation_input(const Image& image, const OcrOrientationConfig& config);
std::expected<Orientation, OcrError> orientation_from_output(const Tensor& output, const OcrOrientationConfig& config);

std::expected<Orientation, OcrError> classify_orientation(const Image& image, const InferenceEngine& engine,
                                                          const OcrOrientationConfig& config);

Image rotate_for_angle(const Image& image, std::int32_t angle);

// For a line classifier: classifies the first lines of `regions` (crops of
// their rectangles) and returns the angle that more than half of the lines
// classified with at least `min_confidence` agree on, else 0. Lines whose
// classification fails do not vote.
std::int32_t vote_line_orientation(const Image& image, std::span<const Rect> regions, const InferenceEngine& engine,
                                   const OcrOrientationConfig& config, float min_confidence);

}  // namespace norlet::recognition
