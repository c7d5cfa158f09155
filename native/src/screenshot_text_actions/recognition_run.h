#pragma once
// Reading the text of a selection on a blocking-pool thread: the program's
// engine first, kept per thread; the system's recognition when the engine is
// unavailable, fails or reads nothing.
#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/screenshot_text.h"
#include "platform/system_ocr.h"

namespace norlet::screenshot_text_actions {

// One loaded engine: the text lines of an image in the engine's order.
class TextEngine {
 public:
  virtual ~TextEngine() = default;
  virtual std::expected<std::vector<std::string>, std::string> read(const CapturedImage& image) = 0;
};
// Loads an engine; the error is the engine error's text.
using EngineFactory = std::function<std::expected<std::unique_ptr<TextEngine>, std::string>()>;

// Engines by thread: each thread that reads through the cache loads once and
// keeps the engine (or the failure) until it ends.
class EngineCache {
 public:
  explicit EngineCache(EngineFactory factory);
  // The engine path on this thread: the joined lines, or the fallback reason.
  std::expected<std::string, std::string> read(const CapturedImage& image);
  // Engines created through this cache on any thread so far.
  int created() const { return created_.load(); }

 private:
  EngineFactory factory_;
  std::uint64_t id_;
  std::atomic<int> created_{0};
};

// The embedded models (the process-wide cache of the program).
EngineCache& embedded_engine_cache();
EngineFactory embedded_engine_factory();

// "chi_sim+eng" for a Chinese locale, else "eng".
std::string system_ocr_languages(const std::string& locale);
// The user's locale from the environment (LC_ALL, LC_MESSAGES, LANG).
std::string user_locale();

struct RecognitionDeps {
  EngineCache& cache;
  platform::SystemOcr& system;
  std::string languages;
};

// The recognised text or the message of the failure. Blocks: call it on the
// blocking pool only.
std::expected<std::string, std::string> recognize_screenshot_text(const CapturedImage& image,
                                                                  const RecognitionDeps& deps);
std::expected<std::string, std::string> recognize_screenshot_text(const CapturedImage& image);

}  // namespace norlet::screenshot_text_actions
