#pragma once
// The allocator setting the web processes start with. At the end of a WebGL
// page the software GL driver's compositor thread can still read blocks that
// the page's rendering has just freed (a race inside the driver). Where the
// freed blocks were the top of the heap, glibc gives that memory back to the
// system and the read kills the web process; kept mapped, it is only reused.
// A memory-pressure trim still returns it.
#include <string>
#include <string_view>

namespace norlet::framework {

inline constexpr std::string_view kTrimThresholdTunable = "glibc.malloc.trim_threshold";
inline constexpr std::string_view kNeverTrim = "18446744073709551615";

// GLIBC_TUNABLES for the processes the program starts, from its own value
// (empty when unset): a trim threshold the user chose stays as it is.
inline std::string web_process_tunables(std::string_view current) {
  std::string out(current);
  for (std::size_t at = 0; at <= current.size();) {
    std::size_t end = current.find(':', at);
    if (end == std::string_view::npos) end = current.size();
    std::string_view item = current.substr(at, end - at);
    if (item.substr(0, item.find('=')) == kTrimThresholdTunable) return out;
    at = end + 1;
  }
  if (!out.empty()) out += ':';
  out.append(kTrimThresholdTunable).append("=").append(kNeverTrim);
  return out;
}

}  // namespace norlet::framework
