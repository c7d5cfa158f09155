#pragma once
// The fixed codes and messages of the import probe.
#include <cstdint>

#include "framework/command_error.h"

namespace norlet::import_probe {

inline CommandError error(const char* code, const char* message) { return CommandError{code, message}; }

inline constexpr const char* kLimitMessage = "An import can contain at most 10,000 records.";
inline CommandError record_limit() { return error("RECORD_LIMIT_EXCEEDED", kLimitMessage); }
inline CommandError cancelled() { return error("IMPORT_PROBE_CANCELLED", "The import scan was cancelled."); }

inline constexpr std::size_t kMaxRecords = 10'000;
inline constexpr std::uint64_t kMaxSourceBytes = 10'485'760;

// Fields of one record (a CSV row paired with its header, a JSON object).
// Exports have tens of columns; a record far wider is no export, and holding
// it costs a hundred times its bytes, so it is refused before it is built.
inline constexpr std::size_t kMaxRecordFields = 1'000;

// Byte totals stick at the top instead of wrapping past the limit check.
inline std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

}  // namespace norlet::import_probe
