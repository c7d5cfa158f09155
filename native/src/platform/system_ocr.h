#pragma once
// The operating system's own text recognition, used when the program's
// engine cannot read a selection.
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "platform/clipboard.h"

namespace norlet::platform {

class SystemOcr {
 public:
  virtual ~SystemOcr() = default;
  // The longest side the service accepts; callers scale larger images down.
  virtual std::uint32_t max_image_dimension() const = 0;
  // The text as the service returns it (possibly empty), or its error text.
  // `languages` is "eng" or "chi_sim+eng"; missing language data is an error.
  // May be called on several threads at once.
  virtual std::expected<std::string, std::string> recognize(const RgbaImage& image, const std::string& languages) = 0;
};

}  // namespace norlet::platform
