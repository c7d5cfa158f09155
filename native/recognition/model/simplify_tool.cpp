// Build step: writes the simplified form of a model file for embedding.
//   norlet_model_simplify IN OUT
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "recognition/model/simplify.h"

// Returns 2 for a wrong argument count and 1 when reading, simplifying or writing fails, with the
// reason on stderr; the counts go to stderr on success too, so stdout stays empty.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s IN OUT\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // A file that could not be opened has failbit set without eofbit, which is the state that lands
  // here.
  if (!in.good() && !in.eof()) {
    std::fprintf(stderr, "[ocr-models] cannot read %s\n", argv[1]);
    return 1;
  }
  auto simplified = norlet::recognition::model::simplify_model(bytes);
  if (!simplified) {
    std::fprintf(stderr, "[ocr-models] %s: %s\n", argv[1], simplified.error().c_str());
    return 1;
  }
  const auto& c = simplified->counts;
  std::fprintf(stderr, "[ocr-models] %s: %zu affines folded, %zu hard swishes joined, %zu channel affines\n", argv[1],
               c.folded_affines, c.hard_swishes, c.channel_affines);
  // OUT is replaced only by the rename below, so a return from inside the block leaves an earlier
  // OUT as it was.
  const std::string tmp = std::string(argv[2]) + ".part";
  {
    // The inner block ends the stream's life, which flushes and closes the file before it is
    // renamed.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(simplified->bytes.data(), static_cast<std::streamsize>(simplified->bytes.size()));
    if (!out.good()) {
      std::fprintf(stderr, "[ocr-models] cannot write %s\n", tmp.c_str());
      return 1;
    }
  }
  if (std::rename(tmp.c_str(), argv[2]) != 0) {
    std::fprintf(stderr, "[ocr-models] cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
