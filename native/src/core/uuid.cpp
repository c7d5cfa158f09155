#include "core/uuid.h"

#include <openssl/rand.h>

#include <cstdlib>

namespace norlet {

std::string random_uuid_v4() {
  unsigned char b[16];
  // A generator that cannot be seeded is a broken system; nothing safe can go on.
  if (RAND_bytes(b, sizeof b) != 1) std::abort();
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) id += '-';
    id += kHex[b[i] >> 4];
    id += kHex[b[i] & 0xF];
  }
  return id;
}

}  // namespace norlet
