// The web-rendered UI screens, read as the features use them: per part
// (tuning, held out) the characters of each piece alone and of each visual
// row with the returned boxes grouped into rows, the lines that lost
// characters at their ends, and how the boxes fit the text.
//   recognition_screen_score [--misses] [--screen=NAME]... [--save=DIR | --lines=DIR] [name=value]... [part]...
// name=value sets a box geometry setting before reading (see `apply`); parts
// are tune and held, both by default; --screen reads only the screens named.
// --save writes each screen's returned lines to DIR/NAME.lines; --lines
// scores those instead of reading the screens again (row grouping alone).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "accuracy_set.h"
#include "bench_support.h"

namespace norlet::recognition {
namespace {

// Every value is parsed as a float first, so integer settings lose their fraction: `padding=2.7`
// stores 2. `min_width` writes two fields, the recognizer's minimum input width and the split's
// minimum width, which keeps them equal. An unknown name changes nothing and returns false, and
// main then stops.
bool apply(OcrEngineHolder& h, const std::string& name, const std::string& value) {
  const float v = std::strtof(value.c_str(), nullptr);
  if (name == "unclip") h.det_config.unclip_ratio = v;
  else if (name == "padding") h.det_config.padding = static_cast<std::uint32_t>(v);
  else if (name == "region_unclip") h.det_config.region_unclip_ratio = v;
  else if (name == "read_unclip") h.det_config.read_unclip_ratio = v;
  else if (name == "margin") h.rec_config.read_margin = v;
  else if (name == "end_margin") h.rec_config.read_end_margin = v;
  else if (name == "fine_below") h.det_config.fine_below = v;
  else if (name == "fine_margin") h.det_config.fine_margin = v;
  else if (name == "fine_end_margin") h.det_config.fine_end_margin = v;
  else if (name == "fine_whole_below") h.det_config.fine_whole_below = static_cast<std::size_t>(v);
  else if (name == "full_size_up_to") h.det_config.full_size_up_to = static_cast<std::uint32_t>(v);
  else if (name == "fine_most") h.det_config.fine_most = v;
  else if (name == "threshold") h.det_config.binary_threshold = v;
  else if (name == "min_area") h.det_config.min_box_area = static_cast<std::uint32_t>(v);
  else if (name == "keep_above") h.det_config.fine_keep_above = static_cast<std::uint32_t>(v);
  else if (name == "script_space") h.rec_config.script_space_steps = static_cast<std::uint32_t>(v);
  else if (name == "icon_score") h.pipeline.icon_min_score = v;
  else if (name == "icon_width") h.pipeline.icon_width = v;
  else if (name == "icon_reach") h.pipeline.icon_reach = v;
  else if (name == "space_gap") h.rec_config.space_gap = v;
  else if (name == "mask_gap") h.rec_config.mask_space_gap = v;
  else if (name == "masking_dot") h.rec_config.masking_dot_score = v;
  else if (name == "latin_gap") h.rec_config.latin_space_gap = v;
  else if (name == "ideograph_gap") h.rec_config.ideograph_space_gap = v;
  else if (name == "min_width") h.rec_config.min_input_width = h.rec_config.split.min_width = static_cast<std::uint32_t>(v);
  else return false;
  return true;
}

// One line per returned line: left, top, width, height, score, a tab, the text.
void save_lines(const std::filesystem::path& file, const std::vector<TextLine>& lines) {
  // The text goes last, after the tab, because it may hold spaces itself; load_lines depends on
  // this field order.
  std::ofstream out(file);
  for (const TextLine& l : lines)
    out << l.box.rect.left << ' ' << l.box.rect.top << ' ' << l.box.rect.width << ' ' << l.box.rect.height << ' '
        << l.score << '\t' << l.text << '\n';
}

// Reads back what save_lines wrote. A file that cannot be opened ends the whole program with
// status 1, so a missing screen is never scored as an empty one.
std::vector<TextLine> load_lines(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) {
    std::fprintf(stderr, "[ocr-bench] cannot read %s\n", file.c_str());
    std::exit(1);
  }
  std::vector<TextLine> lines;
  for (std::string row; std::getline(in, row);) {
    const auto tab = row.find('\t');
    // A row without a tab has no text field and is skipped.
    if (tab == std::string::npos) continue;
    TextLine l;
    std::istringstream head(row.substr(0, tab));
    // Only the part before the tab is parsed as numbers: "12 20 300 24 0.98" gives left 12, top
    // 20, width 300, height 24 and score 0.98.
    head >> l.box.rect.left >> l.box.rect.top >> l.box.rect.width >> l.box.rect.height >> l.score;
    // Cutting at the first tab keeps later tabs and all spaces as part of the text.
    l.text = row.substr(tab + 1);
    lines.push_back(std::move(l));
  }
  return lines;
}

}  // namespace
}  // namespace norlet::recognition

int main(int argc, char** argv) {
  using namespace norlet::recognition;
  auto holder = bench::must_build_holder();
  bool misses = false;
  std::vector<std::string> only;
  std::vector<std::string> parts;
  std::string save_dir, lines_dir;
  // Settings change the holder as they are met, and reading starts only after this loop, so their
  // place among the arguments does not matter. When a name is given twice, the later value wins.
  // The options starting with `--` are tested before the plain `=` case because most of them
  // contain an equals sign too.
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--misses") {
      misses = true;
    } else if (a.rfind("--save=", 0) == 0) {
      // The offset is the length of the prefix: 7 for "--save=", 8 for "--lines=" and 9 for
      // "--screen=".
      save_dir = a.substr(7);
    } else if (a.rfind("--lines=", 0) == 0) {
      lines_dir = a.substr(8);
    } else if (a.rfind("--screen=", 0) == 0) {
      only.push_back(a.substr(9));
    } else if (auto eq = a.find('='); eq != std::string::npos) {
      // Splits at the first equals sign: `unclip=1.8` becomes the name "unclip" and the value
      // "1.8".
      if (!apply(holder, a.substr(0, eq), a.substr(eq + 1))) {
        std::fprintf(stderr, "[ocr-bench] unknown setting %s\n", a.c_str());
        return 2;
      }
    } else {
      parts.push_back(a);
    }
  }
  if (parts.empty()) parts = {"tune", "held"};
  for (const std::string& part : parts) {
    // The part's name is also its directory under the screens root.
    const auto cases = testing::load_screen_set(std::string(NORLET_OCR_SCREENS_DIR) + "/" + part);
    // These totals start afresh for each part, so tuning and held-out figures do not mix.
    testing::AccuracyScore pieces, rows;
    std::vector<double> ratios;
    std::size_t shared_dense = 0, icon_repeats = 0, repeats = 0, boxes = 0;
    double seconds = 0;
    for (const auto& c : cases) {
      if (!only.empty() && std::find(only.begin(), only.end(), c.name) == only.end()) continue;
      const auto start = std::chrono::steady_clock::now();
      // Both branches must have the same type, so loaded lines are wrapped in the std::expected
      // that recognize_image returns, and the code below treats the two sources alike. With
      // --lines the time measured is that of loading the file.
      auto lines = lines_dir.empty()
                       ? recognize_image(holder, c.image)
                       : std::expected<std::vector<TextLine>, OcrError>(load_lines(lines_dir + "/" + c.name + ".lines"));
      seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      // The first failed screen ends the program, so a part's summary never leaves out a screen
      // that could not be read.
      if (!lines) {
        std::fprintf(stderr, "[ocr-bench] %s: %s\n", c.name.c_str(), lines.error().text().c_str());
        return 1;
      }
      // An ofstream does not create directories, so the target directory must exist beforehand.
      if (!save_dir.empty()) save_lines(save_dir + "/" + c.name + ".lines", *lines);
      const auto p = testing::score_pieces(c.rows, *lines);
      const auto r = testing::score_rows(c.rows, *lines);
      const auto fit = testing::box_fit(c.rows, *lines);
      pieces += p;
      rows += r;
      // The ratios of all screens are pooled, so the median printed below is over single boxes,
      // and a screen with many small boxes weighs more than one with few.
      ratios.insert(ratios.end(), fit.small_ratios.begin(), fit.small_ratios.end());
      // Shared boxes count only on screens whose name starts with "dense_list"; other screens'
      // values are left out of the sum.
      if (c.name.rfind("dense_list", 0) == 0) shared_dense += fit.shared;
      icon_repeats += fit.icon_repeats;
      // Each pair holds two indices into `lines`, which the listing below uses to look up the text
      // and rectangle of both boxes.
      const auto pairs = testing::repeated_boxes(*lines);
      repeats += pairs.size();
      boxes += lines->size();
      if (misses) {
        std::printf("  %-48s pieces %6.2f%%  rows %6.2f%%\n", c.name.c_str(), 100 * p.char_accuracy(),
                    100 * r.char_accuracy());
        for (const auto& m : r.misses) std::printf("      row %s\n", m.c_str());
        for (const auto& m : r.width_only) std::printf("      width row %s\n", m.c_str());
        if (fit.icon_repeats) std::printf("      %zu icon repeats\n", fit.icon_repeats);
        for (const auto& [a, b] : pairs) {
          const Rect &ra = (*lines)[a].box.rect, &rb = (*lines)[b].box.rect;
          std::printf("      same text: \"%s\" %d,%d %ux%u and \"%s\" %d,%d %ux%u\n", (*lines)[a].text.c_str(), ra.left,
                      ra.top, ra.width, ra.height, (*lines)[b].text.c_str(), rb.left, rb.top, rb.width, rb.height);
        }
      }
    }
    std::printf("%-4s %3zu screens %5zu rows: pieces %6.2f%% chars (%zu/%zu exact), rows joined %6.2f%% chars "
                "(%zu/%zu exact), %zu end losses; small text box %.2fx text height (median of %zu), "
                "%zu dense-list boxes over two rows, %zu icon repeats, %zu pairs of boxes over the same text, %zu boxes, %.1f s\n",
                part.c_str(), cases.size(), rows.lines, 100 * pieces.char_accuracy(), pieces.exact, pieces.lines,
                100 * rows.char_accuracy(), rows.exact, rows.lines, pieces.end_losses.size(), testing::median(ratios),
                ratios.size(), shared_dense, icon_repeats, repeats, boxes, seconds);
    // End losses come from the piece score and are listed once per part, after its summary, while
    // the row misses above are printed screen by screen.
    if (misses)
      for (const auto& m : pieces.end_losses) std::printf("    end loss: %s\n", m.c_str());
  }
  // Accuracy does not affect the exit status: 1 means a screen or its saved lines could not be
  // read, 2 an unknown setting.
  return 0;
}
