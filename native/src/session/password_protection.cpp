/*
 * Seals the login page's password into base64 text and opens it again. encrypt_password passes the
 * plain bytes and the entropy to the platform's data protection and encodes the resulting blob;
 * decrypt_password goes the opposite way and checks that the result is UTF-8 before handing it out
 * as text. The entropy given for opening has to be the one used for sealing, which is why callers
 * take it from password_entropy.
 */
#include "session/password_protection.h"

#include "core/try.h"
#include "framework/app.h"
#include "platform/services.h"
#include "text/utf8.h"

namespace norlet::session {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Both marks are negative, so they can't collide with the sextet values 0 to 63.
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
    // Three bytes fill 24 bits, read out as four sextets. The single byte 0x4D gives n = 0x4D0000,
    // hence sextets 19 and 16, "T" and "Q", and two pads: "TQ==".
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
      // Padding still shifts, so the bytes stay at fixed places in n. "TQ==" gives 19 and 16, then
      // two empty shifts: n = 0x4D0000, and with two pads only the top byte 0x4D is kept.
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
  std::string_view bytes(reinterpret_cast<const char*>(b.data()), b.size());
  if (auto fault = text::first_utf8_fault(bytes)) return std::unexpected(text::describe(*fault));
  return std::string(bytes);
}

std::string password_entropy(const framework::App& app) {
  const auto& plugins = app.config().plugins;
  // A missing section, a missing key or a value that isn't a string falls back to the default; an
  // empty string in the settings is used as it is.
  auto it = plugins.find("session");
  if (it != plugins.end() && it->is_object()) {
    auto e = it->find("passwordEntropy");
    if (e != it->end() && e->is_string()) return e->get<std::string>();
  }
  return std::string(kDefaultPasswordEntropy);
}

std::expected<std::string, std::string> encrypt_password(std::string_view plain, std::string_view entropy) {
  auto dp = platform::services().data_protection;
  // Says what failed here: sealing with the key file of the data folder.
  if (!dp) return std::unexpected(std::string("sealing the password failed: no data protection"));
  auto blob = dp->protect(bytes_of(plain), bytes_of(entropy));
  if (!blob) return std::unexpected("sealing the password with the data-protection key failed: " + blob.error());
  return base64_encode(*blob);
}

std::expected<std::string, std::string> decrypt_password(std::string_view ciphertext, std::string_view entropy) {
  auto blob = base64_decode(ciphertext);
  NORLET_TRY(blob);
  auto dp = platform::services().data_protection;
  if (!dp) return std::unexpected(std::string("CryptUnprotectData failed"));
  auto plain = dp->unprotect(*blob, bytes_of(entropy));
  // A refused blob gets the same text as a missing data protection, whereas base64 and UTF-8
  // faults keep their own messages.
  if (!plain) return std::unexpected(std::string("CryptUnprotectData failed"));
  return utf8_text(*plain);
}

}  // namespace norlet::session
