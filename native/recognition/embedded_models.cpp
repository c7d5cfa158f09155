#include "recognition/embedded_models.h"

#include <sys/mman.h>
#include <unistd.h>

#include "base/try.h"
#include "recognition/pipeline.h"

extern "C" {
extern const std::uint8_t norlet_ocr_detection_model[], norlet_ocr_detection_model_end[];
extern const std::uint8_t norlet_ocr_recognition_model[], norlet_ocr_recognition_model_end[];
extern const std::uint8_t norlet_ocr_orientation_model[], norlet_ocr_orientation_model_end[];
extern const std::uint8_t norlet_ocr_charset_list[], norlet_ocr_charset_list_end[];
}

namespace norlet::recognition {

namespace {

std::span<const std::uint8_t> between(const std::uint8_t* begin, const std::uint8_t* end) {
  return {begin, static_cast<std::size_t>(end - begin)};
}

// The runtime keeps its own copy of a model's weights, so the pages of the
// bytes it read from the program file are dropped from memory again (16 MB
// for the three models); read again, they come back from the file.
void drop_read_pages(std::span<const std::uint8_t> bytes) {
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto begin = (reinterpret_cast<std::uintptr_t>(bytes.data()) + page - 1) / page * page;
  const auto end = (reinterpret_cast<std::uintptr_t>(bytes.data()) + bytes.size()) / page * page;
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

}  // namespace

std::span<const std::uint8_t> embedded_detection_model() {
  return between(norlet_ocr_detection_model, norlet_ocr_detection_model_end);
}
std::span<const std::uint8_t> embedded_recognition_model() {
  return between(norlet_ocr_recognition_model, norlet_ocr_recognition_model_end);
}
std::span<const std::uint8_t> embedded_orientation_model() {
  return between(norlet_ocr_orientation_model, norlet_ocr_orientation_model_end);
}
std::string_view embedded_charset_list() {
  auto s = between(norlet_ocr_charset_list, norlet_ocr_charset_list_end);
  return {reinterpret_cast<const char*>(s.data()), s.size()};
}

std::expected<OcrEngineHolder, OcrError> build_embedded_engine_holder() {
  const EngineConfig engine_config{EnginePrecision::Normal, 4, EngineBackend::Cpu, false, false};
  // Detection is one long run of many short layers on all four threads:
  // threads that spin between its layers cut the run by a quarter (page
  // 1000x1290: 106 -> 80 ms, 1080p screen 74 -> 55 ms at a load of 8; the
  // whole read of the page 564 -> 515 ms, the screen 174 -> 144 ms, for 1-10%
  // more CPU time), and they stop spinning when it returns.
  EngineConfig det_engine_config = engine_config;
  det_engine_config.spin_within_runs = true;
  auto det = create_engine(embedded_detection_model(), det_engine_config);
  if (!det) return std::unexpected(OcrError::from(det.error()));
  // A small image is too little work for four threads: their start and
  // their meeting after each layer cost more than they share. Read after
  // other work, as a screenshot is, a 768x64 line was detected in 7.8 ms on
  // one or two threads and 13.9 ms on four, a 768x256 table in 25 ms on two
  // and 39 ms on four; from about 400,000 pixels on, four threads win (a
  // 928x448 page: 42 ms on four, 50 on two, 68 on one). The second engine
  // holds another copy of the weights, 4.4 MiB.
  EngineConfig small_det_config = det_engine_config;
  small_det_config.thread_count = 2;
  auto small_det = create_engine(embedded_detection_model(), small_det_config);
  if (!small_det) return std::unexpected(OcrError::from(small_det.error()));
  // Lines use four threads best each on one: a 30-line page's runs took
  // 2.6-2.9 s of CPU on four intra-op threads and 1.9 s with the four
  // threads each running lines of their own, the same wall time at a load
  // of 33 on 8 cores.
  EngineConfig rec_engine_config = engine_config;
  rec_engine_config.runs_side_by_side = true;
  auto rec = create_engine(embedded_recognition_model(), rec_engine_config);
  if (!rec) return std::unexpected(OcrError::from(rec.error()));
  // A lone line without word gaps (Chinese, as a rule) is one run, which
  // the side-by-side engine gives a single thread; on this engine its four
  // threads share it, spinning between its layers while it lasts: a 620x64
  // Chinese line read in 28-34 ms instead of 49-63. A lone Latin line cut at
  // its word gaps stays on the side-by-side engine: which reads it faster
  // depends on the machine (cut 29-35 ms against 32-38 whole on an 8-core
  // EPYC, 55-62 against 48-56 on an 8-core 2.0 GHz Xeon).
  // Another copy of the weights and its sessions' state: 14.5 MiB more
  // resident, and the holder takes 60 ms longer to build.
  EngineConfig lone_config = engine_config;
  lone_config.spin_within_runs = true;
  auto lone = create_engine(embedded_recognition_model(), lone_config);
  if (!lone) return std::unexpected(OcrError::from(lone.error()));
  // The line classifier is a small model on a few 48x192 lines: four
  // intra-op threads read them slower than one (one line 2.4 ms instead of
  // 1.5, a 1080p screen's 8 lines 15.7 ms instead of 7.7), so its threads
  // each classify a share of the lines side by side.
  EngineConfig cls_engine_config = engine_config;
  cls_engine_config.runs_side_by_side = true;
  auto cls = create_engine(embedded_orientation_model(), cls_engine_config);
  if (!cls) return std::unexpected(OcrError::from(cls.error()));
  for (auto model : {embedded_detection_model(), embedded_recognition_model(), embedded_orientation_model()})
    drop_read_pages(model);
  auto table = parse_charset(embedded_charset_list());
  NORLET_TRY(table);

  // The shipped classifier tells upright from upside-down single lines, at
  // the line size it was trained on (48 high, up to 192 wide, letterboxed).
  OcrOrientationConfig cls_config;
  cls_config.angles = {0, 180};
  cls_config.input_height = 48;
  cls_config.input_width = 192;
  cls_config.keep_aspect = true;
  cls_config.source = OrientationSource::DetectedLines;

  OcrDetectConfig det_config;
  det_config.unclip_ratio = kEmbeddedUnclipRatio;
  det_config.padding = kEmbeddedLinePadding;
  det_config.region_unclip_ratio = kEmbeddedRegionUnclipRatio;
  det_config.read_unclip_ratio = kEmbeddedReadUnclipRatio;
  det_config.fine_below = kEmbeddedFineDetectionBelow;
  det_config.fine_margin = kEmbeddedFineMargin;
  det_config.fine_end_margin = kEmbeddedFineEndMargin;
  det_config.fine_most = kEmbeddedFineMost;
  det_config.fine_whole_below = kEmbeddedFineWholeBelow;
  det_config.full_size_up_to = kEmbeddedFullSizeUpTo;
  det_config.min_box_area = kEmbeddedMinBoxArea;
  OcrRecognizeConfig rec_config;
  rec_config.batch_size = kEmbeddedBatchSize;
  rec_config.min_input_width = kEmbeddedMinLineWidth;
  rec_config.read_margin = kEmbeddedReadMargin;
  rec_config.read_end_margin = kEmbeddedReadEndMargin;
  rec_config.script_space_steps = kEmbeddedScriptSpaceSteps;
  rec_config.space_gap = kEmbeddedSpaceGap;
  rec_config.ideograph_space_gap = kEmbeddedIdeographSpaceGap;
  rec_config.latin_space_gap = kEmbeddedLatinSpaceGap;
  rec_config.mask_space_gap = kEmbeddedMaskSpaceGap;
  rec_config.masking_dot_score = kEmbeddedMaskingDotScore;
  // Cutting lines of 320 columns or more, each of the 116 lines of both
  // sets read alone read as uncut but for 3: "INF0" and "Ctrl+shift" came
  // right, "ID: 845" lost its space (cutting only from 640 columns: 1 line
  // changed, for the better, and a lone line read in 35 ms instead of 30).
  rec_config.split.min_width = kEmbeddedMinLineWidth;
  OcrEngineHolder holder{std::move(*det),
                        det_config,
                        std::move(*rec),
                        std::move(*table),
                        rec_config,
                        {},
                        OrientationStage{std::move(*cls), cls_config},
                        SmallInputDetection{std::move(*small_det), kEmbeddedSmallDetectionPixels}};
  holder.lone_line_engine = std::move(*lone);
  holder.pipeline.icon_min_score = kEmbeddedIconMinScore;
  return holder;
}

}  // namespace norlet::recognition
