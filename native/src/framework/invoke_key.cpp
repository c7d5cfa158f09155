/*
 * Draws random bytes from the kernel and turns them into text, Z85 for the invoke key and hex for
 * window tokens. Both makers fill a raw buffer through system_random first and encode it
 * afterwards. The comparison at the end stands apart and keeps no state.
 */
#include "framework/invoke_key.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/random.h>

namespace norlet::framework {
namespace {
constexpr char kZ85[] =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
}

// Each four bytes form one big-endian number written as five base-85 digits, filled from the last
// digit back: 0, 0, 0, 86 is 1 * 85 + 1 and gives "00011". Trailing bytes short of a group of four
// are left out.
std::string z85_encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size() / 4 * 5);
  for (std::size_t i = 0; i + 3 < bytes.size(); i += 4) {
    std::uint32_t value = (std::uint32_t(bytes[i]) << 24) | (std::uint32_t(bytes[i + 1]) << 16) |
                          (std::uint32_t(bytes[i + 2]) << 8) | bytes[i + 3];
    char chunk[5];
    for (int j = 4; j >= 0; --j) {
      chunk[j] = kZ85[value % 85];
      value /= 85;
    }
    out.append(chunk, 5);
  }
  return out;
}

void system_random(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    // getrandom may return fewer bytes than asked, so the loop continues after those already
    // filled.
    ssize_t n = ::getrandom(out.data() + done, out.size() - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::fprintf(stderr, "[framework] system random source unavailable\n");
      std::abort();
    }
    done += static_cast<std::size_t>(n);
  }
}

std::string make_invoke_key() {
  std::array<std::uint8_t, 16> raw{};
  system_random(raw);
  return z85_encode(raw);
}

std::string make_token(std::size_t bytes) {
  std::string raw(bytes, '\0');
  system_random({reinterpret_cast<std::uint8_t*>(raw.data()), raw.size()});
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : raw) {
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 15]);
  }
  return out;
}

bool constant_time_equal(std::string_view a, std::string_view b) {
  // Unequal lengths set diff at once, so a prefix never matches; the loop has no early exit on a
  // differing byte.
  unsigned char diff = a.size() == b.size() ? 0 : 1;
  std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace norlet::framework
