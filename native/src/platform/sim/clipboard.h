#pragma once
// The simulated desktop's stand-in for platform::Clipboard.
#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/clipboard.h"

namespace norlet::platform::sim {

// One buffer: setting text drops the image and the other way round.
class Clipboard : public platform::Clipboard {
 public:
  std::expected<void, std::string> set_text(const std::string& text) override;
  std::optional<std::string> text() override;
  std::expected<void, std::string> set_image(const RgbaImage& image) override;
  std::optional<RgbaImage> image() override;
  // Keeps the block's bytes as they came (and its pixels as the image).
  std::expected<void, ClipboardFault> put_dib(const std::vector<std::uint8_t>& block) override;
  std::expected<void, ClipboardFault> put_text(const std::string& text) override;

  // Another program holds the clipboard open for the next `attempts` puts.
  void hold_open(int attempts);
  // The next put takes the data but fails to keep it.
  void fail_next_put();
  std::optional<std::vector<std::uint8_t>> dib() const;
  int put_attempts() const;

 private:
  std::expected<void, ClipboardFault> attempt();
  mutable std::mutex mutex_;
  std::optional<std::string> text_;
  std::optional<RgbaImage> image_;
  std::optional<std::vector<std::uint8_t>> dib_;
  int held_ = 0;
  bool fail_next_ = false;
  int attempts_ = 0;
};

}  // namespace norlet::platform::sim
