#pragma once

#include <filesystem>
#include <string>

namespace norlet::asset_pack {

// The stored form is one complete stream per file with a 4 MiB window; the
// runtime decoder relies on nothing else.
inline constexpr int kWindowBits = 22;

// Compresses `in` into `out`. Returns an error text, empty on success.
std::string compress_file(const std::filesystem::path& in, const std::filesystem::path& out,
                          int quality);

// Reads a manifest (one "key\tsource\tstream" line per record) and writes the
// assembler file that embeds the streams and the C++ index over them.
// `accessor` names the generated `const AssetTable& accessor()` function and
// `prefix` the blob symbols. Returns an error text, empty on success.
std::string emit_table(const std::filesystem::path& manifest, const std::string& accessor,
                       const std::string& prefix, const std::filesystem::path& asm_out,
                       const std::filesystem::path& index_out);

// Whole-file helpers shared by both steps.
bool read_file(const std::filesystem::path& path, std::string& bytes);
// Writes only when the content differs, so unchanged outputs keep their time
// stamps and dependants are not rebuilt.
bool write_if_changed(const std::filesystem::path& path, const std::string& bytes);

}  // namespace norlet::asset_pack
