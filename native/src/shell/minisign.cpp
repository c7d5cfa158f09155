/*
 * Decodes minisign public keys and checks data against minisign signatures with libsodium. A
 * signature setting is base64 around the text of a whole file, whose own lines hold base64 again,
 * so decoding happens twice. The key from decode_public_key goes into verify_minisign, which
 * compares key ids, then checks the signature over the data, then the one over the trusted
 * comment. Both functions start libsodium themselves, so callers need no set-up.
 */
#include "shell/minisign.h"

#include <algorithm>
#include <optional>
#include <vector>

#include <sodium.h>

namespace norlet::shell {
namespace {

// Algorithm, key id and key make 42 bytes; with a signature in place of the key, the line below
// makes 74.
constexpr std::size_t kKeyLineBytes = 2 + 8 + 32;
constexpr std::size_t kSigLineBytes = 2 + 8 + 64;
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

std::optional<std::string> base64_decode(std::string_view text) {
  // Four base64 characters give at most three bytes, so the text's own length is always room
  // enough.
  std::string out(text.size(), '\0');
  std::size_t len = 0;
  // With no end pointer given, sodium fails on leftover characters instead of stopping at them.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                        " \r\n\t", &len, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::nullopt;
  }
  out.resize(len);
  return out;
}

// The views point into `text`, which must outlive them. "a\r\nb\n" gives "a" and "b", with no
// empty line at the end.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    auto nl = text.find('\n');
    auto line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return out;
}

const unsigned char* bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

}  // namespace

std::expected<MinisignKey, std::string> decode_public_key(std::string_view setting) {
  if (sodium_init() < 0) return std::unexpected("the crypto library cannot start");
  auto file = base64_decode(setting);
  if (!file) return std::unexpected("Invalid encoding in minisign data");
  // A setting without the comment line is taken as the raw key bytes.
  std::string key_line = *file;
  if (file->starts_with("untrusted comment:")) {
    auto lines = lines_of(*file);
    if (lines.size() < 2) return std::unexpected("Invalid encoding in minisign data");
    auto raw = base64_decode(lines[1]);
    if (!raw) return std::unexpected("Invalid encoding in minisign data");
    key_line = *raw;
  }
  // The exact size keeps the fixed offsets below in range: key id at 2 to 9, key at 10 to 41.
  if (key_line.size() != kKeyLineBytes || key_line.substr(0, 2) != "Ed") {
    return std::unexpected("Invalid encoding in minisign data");
  }
  MinisignKey key;
  std::copy_n(bytes(key_line) + 2, 8, key.key_id.begin());
  std::copy_n(bytes(key_line) + 10, 32, key.public_key.begin());
  return key;
}

std::expected<void, std::string> verify_minisign(std::string_view data, std::string_view signature,
                                                 const MinisignKey& key) {
  if (sodium_init() < 0) return std::unexpected("the crypto library cannot start");
  auto file = base64_decode(signature);
  if (!file) return std::unexpected("Invalid encoding in minisign data");
  auto lines = lines_of(*file);
  // The four lines are untrusted comment, signature, trusted comment and global signature.
  if (lines.size() < 4 || !lines[0].starts_with("untrusted comment:") || !lines[2].starts_with(kTrustedPrefix)) {
    return std::unexpected("Invalid encoding in minisign data");
  }
  auto sig_line = base64_decode(lines[1]);
  auto global = base64_decode(lines[3]);
  if (!sig_line || sig_line->size() != kSigLineBytes || !global || global->size() != crypto_sign_BYTES) {
    return std::unexpected("Invalid encoding in minisign data");
  }
  std::string_view alg = std::string_view(*sig_line).substr(0, 2);
  if (alg != "ED" && alg != "Ed") return std::unexpected("Unsupported signature algorithm");
  // The id match only gives a clearer error for another key; the proof is in the checks below.
  if (!std::equal(key.key_id.begin(), key.key_id.end(), bytes(*sig_line) + 2)) return std::unexpected(kWrongKey);
  const unsigned char* sig = bytes(*sig_line) + 10;

  int verdict;
  // "ED" signs the 64-byte BLAKE2b digest of the data, "Ed" the data itself.
  if (alg == "ED") {
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, bytes(data), data.size(), nullptr, 0);
    verdict = crypto_sign_verify_detached(sig, digest, sizeof digest, key.public_key.data());
  } else {
    verdict = crypto_sign_verify_detached(sig, bytes(data), data.size(), key.public_key.data());
  }
  if (verdict != 0) return std::unexpected(kSignatureMismatch);

  // The trusted comment is bound to the signature by the global signature.
  std::string signed_comment(reinterpret_cast<const char*>(sig), crypto_sign_BYTES);
  // The prefix is not part of the signed bytes; leaving it in would make a genuine comment fail.
  signed_comment.append(lines[2].substr(kTrustedPrefix.size()));
  if (crypto_sign_verify_detached(bytes(*global), bytes(signed_comment), signed_comment.size(),
                                  key.public_key.data()) != 0) {
    return std::unexpected(kSignatureMismatch);
  }
  return {};
}

}  // namespace norlet::shell
