// Reading an image end to end: orientation, detection, padding, recognition.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "recognition/det/detect.h"
#include "recognition/errors.h"
#include "recognition/image.h"
#include "recognition/ort/inference_engine.h"
#include "recognition/ori/orientation.h"
#include "recognition/rec/charset.h"
#include "recognition/rec/line_crop.h"
#include "recognition/rec/recognize.h"

namespace norlet::recognition {

struct OcrPipelineConfig {
  float min_line_score = 0.5f;
  float orientation_min_confidence = 0.3f;
  // A one-character box beside a line is kept as text only from this
  // score on (`drop_icon_lines`); 0 keeps every one.
  float icon_min_score = 0.0f;
  float icon_width = 1.5f;  // of its height, at most
  float icon_reach = 2.0f;  // heights to the line beside it, at most
};

struct OrientationStage {
  InferenceEngine engine;
  OcrOrientationConfig config;
};

// The engines of one worker thread and their options.
struct OcrEngineHolder {
  InferenceEngine det_engine;
  OcrDetectConfig det_config;
  InferenceEngine rec_engine;
  CharTable charset;
  OcrRecognizeConfig rec_config;
  OcrPipelineConfig pipeline;
  std::optional<OrientationStage> orientation;
  // Small images are detected on this engine when present.
  std::optional<SmallInputDetection> small_detection{};
  // A lone line that no word gap cuts is recognised on this engine when present.
  std::optional<InferenceEngine> lone_line_engine{};
  // Storage of the detection input, kept between the images this thread reads.
  mutable Tensor detection_scratch{};
};

struct TextLine {
  std::string text;
  TextBox box;  // padded
  float score = 0.0f;
};

std::expected<std::vector<TextLine>, OcrError> recognize_image(const OcrEngineHolder& holder, const Image& image);

std::vector<TextLine> filter_by_score(std::vector<RecognizedText> results, const std::vector<TextBox>& boxes,
                                      float min_line_score);

// Of two lines whose boxes overlap by more than half of the smaller box,
// only the one with the larger box stays; the others keep their order.
std::vector<TextLine> drop_repeated_lines(std::vector<TextLine> lines);

// Per-thread slot: empty (not built yet), failed (the failure text) or ready.
using OcrEngineSlot = std::variant<std::monostate, std::string, OcrEngineHolder>;

void drop_ocr_engine_holder(OcrEngineSlot& slot);

}  // namespace norlet::recognition
