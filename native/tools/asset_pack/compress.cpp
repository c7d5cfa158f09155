/*
 * Turns one file into a complete Brotli stream in a single in-memory pass and stores it only when
 * the result differs from what is already on disk. The input is read whole, encoded into a buffer
 * sized in advance, cut to its real length and handed to the writer. Failures travel back as text,
 * where an empty string means success, so every early return must carry a message.
 */
#include <brotli/encode.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "pack.h"

namespace norlet::asset_pack {

bool read_file(const std::filesystem::path& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool write_if_changed(const std::filesystem::path& path, const std::string& bytes) {
  std::string old;
  if (std::filesystem::exists(path) && read_file(path, old) && old == bytes) return true;
  // Write beside the target and rename, so an interrupted build never leaves a
  // truncated file that looks up to date.
  std::filesystem::path tmp = path;
  tmp += ".tmp";
  {
    // The inner scope closes the stream before the rename below, so the finished file is what gets
    // moved into place.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) return false;
  }
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  return !ec;
}

std::string compress_file(const std::filesystem::path& in, const std::filesystem::path& out,
                          int quality) {
  std::string input;
  if (!read_file(in, input)) return "cannot read " + in.string();

  BrotliEncoderState* state = BrotliEncoderCreateInstance(nullptr, nullptr, nullptr);
  if (state == nullptr) return "out of memory";
  BrotliEncoderSetParameter(state, BROTLI_PARAM_QUALITY, static_cast<uint32_t>(quality));
  BrotliEncoderSetParameter(state, BROTLI_PARAM_LGWIN, kWindowBits);
  // The hint is a 32-bit parameter; a larger input passes 0, which Brotli reads as "size unknown",
  // instead of a wrapped number.
  BrotliEncoderSetParameter(state, BROTLI_PARAM_SIZE_HINT,
                            static_cast<uint32_t>(input.size() > UINT32_MAX ? 0 : input.size()));

  std::string stream(BrotliEncoderMaxCompressedSize(input.size()), '\0');
  if (stream.empty()) stream.resize(input.size() + 1024);  // size too large for the bound
  size_t available_in = input.size();
  auto* next_in = reinterpret_cast<const uint8_t*>(input.data());
  size_t available_out = stream.size();
  auto* next_out = reinterpret_cast<uint8_t*>(stream.data());
  // The whole input and the whole buffer go in at once, with no loop to supply more room. A buffer
  // that turns out too small leaves the encoder unfinished, which is reported as a failure.
  const bool ok = BrotliEncoderCompressStream(state, BROTLI_OPERATION_FINISH, &available_in,
                                              &next_in, &available_out, &next_out, nullptr) &&
                  BrotliEncoderIsFinished(state);
  BrotliEncoderDestroyInstance(state);
  if (!ok) return "compression failed for " + in.string();
  // The encoder counts available_out down as it writes: a 1000-byte buffer with 700 left is cut to
  // 300.
  stream.resize(stream.size() - available_out);

  // The error code is not looked at, because a folder that could not be made shows up as a failed
  // write on the next line.
  std::error_code ec;
  std::filesystem::create_directories(out.parent_path(), ec);
  if (!write_if_changed(out, stream)) return "cannot write " + out.string();
  return {};
}

}  // namespace norlet::asset_pack
