#pragma once
// Minisign signatures (Ed25519) over update packages.
#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace norlet::shell {

struct MinisignKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> public_key{};
};

// The key as configured: the base64 text of a minisign public-key file (its
// comment line and key line). The bare key line is taken as well.
std::expected<MinisignKey, std::string> decode_public_key(std::string_view setting);

// `signature` is the base64 text of a minisign signature file. Checks the
// key id, the signature over the data (pre-hashed with BLAKE2b-512 for "ED",
// the data itself for the legacy "Ed") and the global signature over the
// trusted comment.
std::expected<void, std::string> verify_minisign(std::string_view data, std::string_view signature,
                                                 const MinisignKey& key);

inline constexpr const char* kSignatureMismatch = "The signature verification failed";
inline constexpr const char* kWrongKey = "The signature was created with a different key than the one provided";

}  // namespace norlet::shell
