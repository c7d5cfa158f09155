// norlet_asset_pack compress <quality> <input> <output>
// norlet_asset_pack emit <manifest> <accessor> <symbol-prefix> <out.S> <out.cpp>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pack.h"

namespace {

int usage() {
  std::fputs(
      "[asset_pack] usage: norlet_asset_pack compress <quality> <input> <output>\n"
      "[asset_pack]        norlet_asset_pack emit <manifest> <accessor> <prefix> <out.S> "
      "<out.cpp>\n",
      stderr);
  return 2;
}

// Maps the text convention of the pack functions to exit codes: empty gives 0, a message gives 1.
// Bad arguments give 2 through usage(), so a caller can tell the two failures apart.
int report(const std::string& error) {
  if (error.empty()) return 0;
  std::fprintf(stderr, "[asset_pack] %s\n", error.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace norlet::asset_pack;
  if (argc < 2) return usage();
  const std::string_view mode = argv[1];
  // argc counts the program name and the mode too, so 5 means three operands.
  if (mode == "compress" && argc == 5) {
    char* end = nullptr;
    const long quality = std::strtol(argv[2], &end, 10);
    // strtol stops at the first character it cannot use, so "9x" leaves end on the x and is
    // refused. Brotli's qualities run from 0 to 11.
    if (*end != '\0' || quality < 0 || quality > 11) return usage();
    return report(compress_file(argv[3], argv[4], static_cast<int>(quality)));
  }
  if (mode == "emit" && argc == 7) {
    return report(emit_table(argv[2], argv[3], argv[4], argv[5], argv[6]));
  }
  return usage();
}
