#include "session/password_protection.h"

#include "framework/app.h"
#include "platform/services.h"

namespace norlet::session {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kPadding = -2;
constexpr int kInvalid = -1;

int sextet(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  if (c == '=') return kPadding;
  return kInvalid;
}

platform::Bytes bytes_of(std::string_view text) { return platform::Bytes(text.begin(), text.end()); }

}  // namespace

std::string base64_encode(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t n = std::uint32_t(bytes[i]) << 16;
    std::size_t left = bytes.size() - i;
    if (left > 1) n |= std::uint32_t(bytes[i + 1]) << 8;
    if (left > 2) n |= bytes[i + 2];
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += left > 1 ? kAlphabet[(n >> 6) & 63] : '=';
    out += left > 2 ? kAlphabet[n & 63] : '=';
  }
  return out;
}

std::expected<std::vector<std::uint8_t>, std::string> base64_decode(std::string_view text) {
  std::vector<std::uint8_t> out;
  for (std::size_t start = 0; start < text.size(); start += 4) {
    if (text.size() - start < 4) return std::unexpected(std::string("truncated base64"));
    std::uint32_t n = 0;
    int pads = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      auto c = static_cast<unsigned char>(text[start + k]);
      int v = sextet(c);
      if (v == kInvalid) return std::unexpected("invalid base64 char " + std::to_string(c));
      n <<= 6;
      if (v == kPadding) ++pads; else n |= static_cast<std::uint32_t>(v);
    }
    out.push_back(static_cast<std::uint8_t>(n >> 16));
    if (pads == 0 || pads == 1) out.push_back(static_cast<std::uint8_t>(n >> 8));
    if (pads == 0) out.push_back(static_cast<std::uint8_t>(n));
  }
  return out;
}

std::expected<std::string, std::string> utf8_text(const std::vector<std::uint8_t>& b) {
  std::size_t i = 0;
  while (i < b.size()) {
    std::uint8_t c = b[i];
    std::size_t width = c < 0x80 ? 1 : (c >= 0xC2 && c <= 0xDF) ? 2 : (c >= 0xE0 && c <= 0xEF) ? 3
                        : (c >= 0xF0 && c <= 0xF4) ? 4 : 0;
    if (width == 0) return std::unexpected("invalid utf-8 sequence of 1 bytes from index " + std::to_string(i));
    // Count how many following bytes are acceptable continuations; the first
    // continuation of E0/ED/F0/F4 has a narrower range (no overlongs, no surrogates).
    std::size_t good = 1;
    for (; good < width; ++good) {
      if (i + good >= b.size()) return std::unexpected("incomplete utf-8 byte sequence from index " + std::to_string(i));
      std::uint8_t d = b[i + good];
      std::uint8_t lo = 0x80, hi = 0xBF;
      if (good == 1) {
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
      }
      if (d < lo || d > hi) break;
    }
    if (good < width) {
      return std::unexpected("invalid utf-8 sequence of " + std::to_string(good) + " bytes from index " +
                             std::to_string(i));
    }
    i += width;
  }
  return std::string(b.begin(), b.end());
}

std::string password_entropy(const framework::App& app) {
  const auto& plugins = app.config().plugins;
  auto it = plugins.find("session");
  if (it != plugins.end() && it->is_object()) {
    auto e = it->find("passwordEntropy");
    if (e != it->end() && e->is_string()) return e->get<std::string>();
  }
  return std::string(kDefaultPasswordEntropy);
}

std::expected<std::string, std::string> encrypt_password(std::string_view plain, std::string_view entropy) {
  auto dp = platform::services().data_protection;
  if (!dp) return std::unexpected(std::string("CryptProtectData failed"));
  auto blob = dp->protect(bytes_of(plain), bytes_of(entropy));
  if (!blob) return std::unexpected(std::string("CryptProtectData failed"));
  return base64_encode(*blob);
}

std::expected<std::string, std::string> decrypt_password(std::string_view ciphertext, std::string_view entropy) {
  auto blob = base64_decode(ciphertext);
  if (!blob) return std::unexpected(blob.error());
  auto dp = platform::services().data_protection;
  if (!dp) return std::unexpected(std::string("CryptUnprotectData failed"));
  auto plain = dp->unprotect(*blob, bytes_of(entropy));
  if (!plain) return std::unexpected(std::string("CryptUnprotectData failed"));
  return utf8_text(*plain);
}

}  // namespace norlet::session
