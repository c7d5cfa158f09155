#pragma once
// Tesseract as the system text recognition: one engine per thread and
// language set, loaded on first use and kept while the thread lives.
#include "platform/system_ocr.h"

namespace norlet::platform::linux_desktop {

// Larger images are scaled down by the caller: recognition time and memory
// grow with the area, and screen text stays legible at this size.
inline constexpr std::uint32_t kTesseractMaxDimension = 4096;

class TesseractOcr : public SystemOcr {
 public:
  std::uint32_t max_image_dimension() const override { return kTesseractMaxDimension; }
  std::expected<std::string, std::string> recognize(const RgbaImage& image, const std::string& languages) override;
};

}  // namespace norlet::platform::linux_desktop
