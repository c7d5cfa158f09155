#include "platform/linux/tesseract_ocr.h"

#include <omp.h>
#include <tesseract/baseapi.h>

#include <map>
#include <memory>

namespace norlet::platform::linux_desktop {
namespace {

struct Engine {
  std::unique_ptr<tesseract::TessBaseAPI> api;
  bool ready = false;
};

// The engines of this thread, by language set; a set whose data is missing
// stays failed on the thread.
Engine& engine_for(const std::string& languages) {
  thread_local std::map<std::string, Engine> engines;
  auto [it, fresh] = engines.try_emplace(languages);
  if (fresh) {
    it->second.api = std::make_unique<tesseract::TessBaseAPI>();
    it->second.ready = it->second.api->Init(nullptr, languages.c_str(), tesseract::OEM_LSTM_ONLY) == 0;
    if (!it->second.ready) {
      it->second.api.reset();
    } else {
      // Screen pixels: no resolution guess (and no line about it on stderr).
      it->second.api->SetVariable("user_defined_dpi", "96");
      it->second.api->SetVariable("debug_file", "/dev/null");
    }
  }
  return it->second;
}

}  // namespace

std::expected<std::string, std::string> TesseractOcr::recognize(const RgbaImage& image, const std::string& languages) {
  if (image.width == 0 || image.height == 0 ||
      image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 4) {
    return std::unexpected(std::string("image size does not match its pixels"));
  }
  if (image.width > kTesseractMaxDimension || image.height > kTesseractMaxDimension) {
    return std::unexpected(std::string("image is larger than the recognition service accepts"));
  }
  // Tesseract asks OpenMP for a fixed team of busy-waiting threads; on a
  // loaded machine they take turns spinning and a line takes minutes.
  // Dynamic teams are sized by the free processors instead.
  omp_set_dynamic(1);
  Engine& engine = engine_for(languages);
  if (!engine.ready) return std::unexpected("no text recognition engine for the languages " + languages);
  engine.api->SetImage(image.pixels.data(), static_cast<int>(image.width), static_cast<int>(image.height), 4,
                       static_cast<int>(image.width * 4));
  std::unique_ptr<char[]> text(engine.api->GetUTF8Text());
  engine.api->Clear();
  if (!text) return std::unexpected(std::string("text recognition failed"));
  return std::string(text.get());
}

}  // namespace norlet::platform::linux_desktop
