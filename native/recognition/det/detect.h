// Text detection: probability map from the detection model, then one box per region.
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

struct OcrDetectConfig {
  std::uint32_t max_side = 960;
  float binary_threshold = 0.3f;
  std::uint32_t min_box_area = 16;
  float unclip_ratio = 1.5f;
  std::uint32_t padding = 5;
  // When above 0, each box also carries the region grown at this ratio in
  // `read`, for the recogniser; the box itself keeps `unclip_ratio`.
  float read_unclip_ratio = 0.0f;
  // When above 0 and not `unclip_ratio`, what detection decides from its
  // boxes (whether and where an image is detected again at full size, the
  // large text kept from the scaled pass, the order) it decides from boxes
  // grown at this ratio; the boxes returned keep `unclip_ratio`.
  float region_unclip_ratio = 0.0f;
  // An image scaled down for detection whose median box is less than this
  // many pixels high in the scaled image is detected again at full size,
  // in strips across its width of at most `fine_strip_pixels` each,
  // overlapping by `fine_overlap` rows; 0 never.
  float fine_below = 0.0f;
  // Detected again only around the scaled pass's boxes and the specks too
  // small for a box, each grown by this share of its height above and below
  // and by `fine_end_margin` of it at both ends (regions that meet are
  // merged); below 0, or when the scaled pass found nothing, whole.
  float fine_margin = -1.0f;
  float fine_end_margin = 3.0f;
  // Regions covering more than this share of the image: the whole instead.
  float fine_most = 1.0f;
  // A scaled pass that found fewer boxes than this: the whole instead.
  std::size_t fine_whole_below = 0;
  // Images whose longer side is above `max_side` but at most this are
  // detected at their own size, unscaled; 0 never.
  std::uint32_t full_size_up_to = 0;
  std::size_t fine_strip_pixels = std::size_t{2} * 960 * 960;
  std::uint32_t fine_overlap = 64;
  // Boxes of the scaled pass at least this many pixels high (full size)
  // stay where the strips found nothing: large text reads better scaled down.
  std::uint32_t fine_keep_above = 96;
  std::array<float, 3> mean = {0.485f, 0.456f, 0.406f};
  std::array<float, 3> std = {0.229f, 0.224f, 0.225f};
};

// A second engine of the detection model, on fewer threads, for inputs of at
// most `max_pixels` (tensor width x height).
struct SmallInputDetection {
  InferenceEngine engine;
  std::size_t max_pixels = 0;
};

struct TextDetector {
  const InferenceEngine& engine;
  const OcrDetectConfig& config;
  // When set, the input tensor's storage is taken from here and put back
  // after the run, so a thread reading many images reuses the same pages.
  Tensor* scratch = nullptr;
  // When set, small inputs run there instead of on `engine`.
  const SmallInputDetection* small = nullptr;
};

// The engine that runs an input tensor of `pixels` (width x height).
const InferenceEngine& detection_engine_for(const TextDetector& detector, std::size_t pixels);

// The scaled size and the model's input tensor for `image`; the scaled
// pixels go straight into the tensor.
struct DetectionInput {
  std::uint32_t width = 0, height = 0;  // w x h
  Tensor tensor;                        // [1, 3, Hp, Wp]
};
// `reuse` gives the tensor's storage when it is large enough.
std::expected<DetectionInput, OcrError> prepare_detection_input(const Image& image, const OcrDetectConfig& config,
                                                                Tensor reuse = {});

// Boxes from a binary mask (255 text, 0 background) of map_width x map_height,
// for a scaled image of w x h taken from an input image of W0 x H0.
struct MaskGeometry {
  std::uint32_t map_width, map_height;  // mask size
  std::uint32_t w, h;                   // scaled image
  std::uint32_t input_width, input_height;
};
// Regions too small for a box go into `specks`, when given, as rectangles
// of the input image.
std::vector<TextBox> boxes_from_mask(const std::vector<std::uint8_t>& mask, const MaskGeometry& g,
                                     const OcrDetectConfig& config, std::vector<Rect>* specks = nullptr);

// The first map_width x map_height values of the model's output as a mask:
// 255 where strictly above the threshold. Too few values give an empty mask.
std::vector<std::uint8_t> binarize_map(std::span<const float> values, std::size_t map_width, std::size_t map_height,
                                       float threshold);

// The parts of a W x H image detected again at full size: each box grown by
// `margin` times its height above and below and `end_margin` times it at
// both ends, clipped to the image, regions that meet merged into the
// rectangle around both; none meet, top to bottom.
std::vector<Rect> fine_regions(const std::vector<TextBox>& coarse, std::uint32_t width, std::uint32_t height,
                               float margin, float end_margin);

std::expected<std::vector<TextBox>, OcrError> detect_text(const TextDetector& detector, const Image& image);

}  // namespace norlet::recognition
