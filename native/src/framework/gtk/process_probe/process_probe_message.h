#pragma once
// The one message between the view side and the process probe extension.
namespace norlet {
inline constexpr const char* kProcessIdMessage = "norlet-process-id";
// Folder beside the program that holds the extension.
inline constexpr const char* kProcessProbeFolder = "web-extensions";
}  // namespace norlet
