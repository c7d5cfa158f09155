#pragma once
// What the view side and the web extension share.
namespace norlet {
inline constexpr const char* kProcessIdMessage = "norlet-process-id";
// Folder beside the program that holds the extension.
inline constexpr const char* kWebExtensionFolder = "web-extensions";
// The extension's start data: (answer the process-id message, the
// allocator's scavenge period in ms).
inline constexpr const char* kWebExtensionDataType = "(bd)";
}  // namespace norlet
