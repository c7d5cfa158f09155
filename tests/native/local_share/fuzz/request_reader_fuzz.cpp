// libFuzzer target: the share server's request reader and the lookups that run
// on what it returns, fed arbitrary bytes in arbitrary pieces.
#include <cstdint>
#include <cstring>
#include <string>

#include "local_share/share_request.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks how many bytes each receive hands over.
  std::size_t piece = 1 + data[0] % 64;
  std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  std::size_t at = 0;
  norlet::local_share::ShareRequest request;
  std::string error;
  bool ok = norlet::local_share::read_share_request_into([&](char* buf, std::size_t want) -> long {
    auto n = std::min({want, piece, bytes.size() - at});
    std::memcpy(buf, bytes.data() + at, n);
    at += n;
    return static_cast<long>(n);
  }, request, error);
  if (!ok) return 0;
  (void)norlet::local_share::find_request_header(request.text, "cookie");
  (void)norlet::local_share::find_request_header(request.text, "accept-language");
  (void)norlet::local_share::query_param(request.target, "path");
  (void)norlet::local_share::query_param("?" + request.body, "code");
  return 0;
}
