/*
 * Reads the text of an image with an embedded engine and turns to the system's recognition when
 * that returns an error. EngineCache keeps its engines in a thread_local map, so reading needs no
 * lock and an engine stays on the thread that loaded it. The first read on a thread loads the
 * engine; a failed load is stored and returned again by later reads there. Finding no text also
 * counts as an error, which gives the system its turn.
 */
#include "screenshot_text_actions/recognition_run.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <variant>

#include "core/diagnostics.h"
#include "core/try.h"
#include "platform/services.h"
#include "recognition/embedded_models.h"
#include "recognition/pipeline.h"
#include "screenshot_text_actions/resample.h"
#include "text/white_space.h"

namespace norlet::screenshot_text_actions {
namespace {

// Ids are not reused, so a new cache cannot pick up slots that a destroyed one left behind in some
// thread.
std::atomic<std::uint64_t> next_cache_id{1};

// Not tried yet, the kept failure text, or the engine.
using Slot = std::variant<std::monostate, std::string, std::unique_ptr<TextEngine>>;

Slot& slot_of(std::uint64_t cache) {
  // A missing entry is created as monostate, which read() takes as "not tried yet". Map references
  // stay valid when other caches add entries.
  thread_local std::map<std::uint64_t, Slot> slots;
  return slots[cache];
}

class EmbeddedEngine : public TextEngine {
 public:
  explicit EmbeddedEngine(recognition::OcrEngineHolder holder) : slot_(std::move(holder)) {}
  ~EmbeddedEngine() override { recognition::drop_ocr_engine_holder(slot_); }
  std::expected<std::vector<std::string>, std::string> read(const CapturedImage& image) override {
    recognition::Image in{image.width, image.height, recognition::PixelFormat::Rgba8, image.rgba};
    auto lines = recognition::recognize_image(std::get<recognition::OcrEngineHolder>(slot_), in);
    if (!lines) return std::unexpected(lines.error().text());
    std::vector<std::string> out;
    out.reserve(lines->size());
    for (auto& l : *lines) out.push_back(std::move(l.text));
    return out;
  }

 private:
  // Filled by the constructor and given up only in the destructor, so read() can use std::get
  // without testing the alternative.
  recognition::OcrEngineSlot slot_;
};

}  // namespace

EngineCache::EngineCache(EngineFactory factory) : factory_(std::move(factory)), id_(next_cache_id++) {}

std::expected<std::string, std::string> EngineCache::read(const CapturedImage& image) {
  Slot& slot = slot_of(id_);
  // If the factory throws instead of returning an error, the slot stays monostate and the next
  // read tries again.
  if (std::holds_alternative<std::monostate>(slot)) {
    auto made = factory_();
    // Failed loads are counted too.
    ++created_;
    if (made) {
      slot = std::move(*made);
    } else {
      slot = "initialize PP-OCRv6 tiny: " + made.error();
    }
  }
  if (auto* failed = std::get_if<std::string>(&slot)) return std::unexpected(*failed);
  auto lines = std::get<std::unique_ptr<TextEngine>>(slot)->read(image);
  if (!lines) return std::unexpected("run PP-OCRv6 tiny: " + lines.error());
  std::string joined;
  for (const auto& line : *lines) {
    const auto trimmed = text::trim(line);
    // Blank lines are skipped, so " a ", "" and "b" join to "a\nb", and a result of blank lines
    // alone stays empty for the check below.
    if (trimmed.empty()) continue;
    if (!joined.empty()) joined += '\n';
    joined.append(trimmed);
  }
  if (joined.empty()) return std::unexpected(std::string("no text recognized"));
  return joined;
}

EngineFactory embedded_engine_factory() {
  return []() -> std::expected<std::unique_ptr<TextEngine>, std::string> {
    auto holder = recognition::build_embedded_engine_holder();
    if (!holder) return std::unexpected(holder.error().text());
    return std::make_unique<EmbeddedEngine>(std::move(*holder));
  };
}

EngineCache& embedded_engine_cache() {
  // Local static initialisation is thread-safe, so several pool threads may make the first call at
  // once.
  static EngineCache cache(embedded_engine_factory());
  return cache;
}

std::string system_ocr_languages(const std::string& locale) {
  // Only the prefix is tested: "zh_CN.UTF-8" and "zh_TW" both count as Chinese, while an empty
  // locale gives "eng".
  return locale.rfind("zh", 0) == 0 ? "chi_sim+eng" : "eng";
}

std::string user_locale() {
  // The first non-empty variable wins, in POSIX order of precedence; one set to "" is passed over.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(name);
    if (v && *v) return v;
  }
  return {};
}

std::expected<std::string, std::string> recognize_screenshot_text(const CapturedImage& image,
                                                                  const RecognitionDeps& deps) {
  auto engine = deps.cache.read(image);
  if (engine) return engine;
  // The engine's reason survives only in this log line; the caller gets what the fallback
  // produces.
  stderr_line("[screenshot-ocr] PP-OCRv6 tiny unavailable, using Windows OCR: " + engine.error());
  const std::uint32_t max = deps.system.max_image_dimension();
  const std::uint32_t longest = std::max(image.width, image.height);
  platform::RgbaImage input;
  // A maximum of 0 is taken as no limit. With a maximum of 2000, a 4000 x 1000 image gets factor
  // 0.5 and becomes 2000 x 500.
  if (max && longest > max) {
    const double factor = double(max) / longest;
    auto scaled = resample(image, scaled_side(factor, image.width), scaled_side(factor, image.height), Filter::Triangle);
    NORLET_TRY(scaled);
    input = {scaled->width, scaled->height, std::move(scaled->rgba)};
  } else {
    input = {image.width, image.height, image.rgba};
  }
  return deps.system.recognize(input, deps.languages);
}

std::expected<std::string, std::string> recognize_screenshot_text(const CapturedImage& image) {
  auto system = platform::services().system_ocr;
  return recognize_screenshot_text(image, {embedded_engine_cache(), *system, system_ocr_languages(user_locale())});
}

}  // namespace norlet::screenshot_text_actions
