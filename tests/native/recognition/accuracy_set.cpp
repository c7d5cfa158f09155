/*
 * Loads pictures with their expected text and scores recognized lines against them. Each PNG is
 * matched by stem with a text file, and screen pictures also need a .rows file with the geometry
 * of every row. Scoring folds full-width forms, pairs each expected text with the nearest unused
 * reading and counts exact lines and correct characters. Lines, rows and pieces share that pairing
 * and differ in how the strings are built beforehand. Separate checks look at the boxes
 * themselves, for rows sharing a box and for text found twice.
 */
#include "accuracy_set.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>

#include <png.h>

namespace norlet::recognition::testing {

namespace {

// Decodes UTF-8 so that lengths and distances count characters, not bytes. The lead byte gives the
// length: 0xEF shifted right by 4 is 14, so EF BF A5 is read as three bytes and becomes U+FFE5. A
// sequence cut off by the end of the string yields a value from the bytes that are there.
std::u32string to_u32(const std::string& s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    // Unsigned, because a plain char may be negative above 0x7F and would then pass the test for a
    // single byte.
    unsigned char b = s[i];
    std::size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : 4;
    char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t k = 1; k < len && i + k < s.size(); ++k) c = (c << 6) | (s[i + k] & 0x3F);
    out += c;
    i += len;
  }
  return out;
}

// A full-width form and its narrow twin draw alike on screen (this model reads
// a yen sign as U+FFE5), so either counts as the character shown.
char32_t fold_width(char32_t c) {
  // The full-width block follows the order of ASCII from the exclamation mark on, so one offset
  // serves them all: U+FF21 becomes 0x41, the letter A.
  if (c >= 0xFF01 && c <= 0xFF5E) return c - 0xFF01 + 0x21;
  if (c == 0xFFE5) return 0xA5;
  if (c == 0x3000) return U' ';
  return c;
}

std::u32string folded(const std::string& s) {
  std::u32string out = to_u32(s);
  for (char32_t& c : out) c = fold_width(c);
  return out;
}

// Levenshtein distance kept in a single row: after round i, row[j] is the cost of turning the
// first i characters of a into the first j of b. If either string is empty the result is the
// length of the other.
std::size_t edit_distance(const std::u32string& a, const std::u32string& b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diag = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // Saved before it is overwritten, since the next column needs the previous round's value as
      // its diagonal.
      std::size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diag = up;
    }
  }
  return row[b.size()];
}

}  // namespace

// Adds raw counts rather than ratios, so in a total over several pictures each one weighs by its
// own number of lines and characters.
AccuracyScore& AccuracyScore::operator+=(const AccuracyScore& o) {
  lines += o.lines;
  exact += o.exact;
  chars += o.chars;
  correct_chars += o.correct_chars;
  misses.insert(misses.end(), o.misses.begin(), o.misses.end());
  width_only.insert(width_only.end(), o.width_only.begin(), o.width_only.end());
  end_losses.insert(end_losses.end(), o.end_losses.begin(), o.end_losses.end());
  return *this;
}

Image load_png_rgba(const std::filesystem::path& file) {
  // 8 bits per channel as the screenshot hands them over: 16-bit samples
  // keep their high byte, grey becomes RGB, any alpha is replaced by opaque.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(file.c_str(), "rb"), std::fclose);
  // Each step runs only if the one before it succeeded, so the single test of info covers an
  // unopened file and a failure of either libpng structure.
  png_structp png = in ? png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr) : nullptr;
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(png ? &png : nullptr, nullptr, nullptr);
    throw std::runtime_error("cannot read " + file.string());
  }
  Image img{0, 0, PixelFormat::Rgba8, {}};
  std::vector<png_bytep> rows;
  // libpng reports errors by jumping back here, with setjmp then returning nonzero. The structures
  // are freed before the error becomes an exception, because nothing else owns them.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    throw std::runtime_error("cannot read " + file.string());
  }
  png_init_io(png, in.get());
  png_read_info(png, info);
  // Expansion turns palettes and low bit depths into 8-bit samples and may add alpha from a
  // transparency chunk, which is then stripped. The filler restores a fourth byte of 0xFF, so the
  // rows below can count on four bytes per pixel.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_strip_alpha(png);
  png_set_gray_to_rgb(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_read_update_info(png, info);
  img.width = png_get_image_width(png, info);
  img.height = png_get_image_height(png, info);
  img.pixels.resize(img.expected_size());
  rows.resize(img.height);
  // The row pointers lead straight into the image buffer, so it must have its final size before
  // this and must not be resized until reading is done. The offset is computed in size_t to keep
  // large images from overflowing 32 bits.
  for (std::uint32_t y = 0; y < img.height; ++y) rows[y] = &img.pixels[std::size_t{y} * img.width * 4];
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return img;
}

std::vector<AccuracyCase> load_accuracy_set(const std::filesystem::path& dir) {
  std::vector<AccuracyCase> cases;
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().extension() == ".png") files.push_back(e.path());
  // A directory is listed in no particular order; sorting keeps the cases the same from run to
  // run.
  std::sort(files.begin(), files.end());
  for (const auto& png : files) {
    AccuracyCase c;
    c.name = png.stem().string();
    c.image = load_png_rgba(png);
    // A missing text file raises no error: the case simply ends up with no expected lines.
    std::ifstream txt(std::filesystem::path(png).replace_extension(".txt"));
    for (std::string line; std::getline(txt, line);)
      if (!line.empty()) c.expected.push_back(line);
    cases.push_back(std::move(c));
  }
  return cases;
}

namespace {

// Turns each run of spaces and tabs into one space and drops those at both ends. A leading run
// adds nothing because out is still empty, and at most one space can be left over at the end.
std::string collapsed_blanks(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == ' ' || c == '\t') {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Each wanted text is paired with the unused reading nearest to it in edit distance.
AccuracyScore score_texts(const std::vector<std::string>& expected, const std::vector<std::string>& readings) {
  AccuracyScore score;
  std::vector<std::u32string> got;
  // Kept in step with readings, so that one index finds both the folded form for comparing and the
  // original for messages.
  for (const std::string& r : readings) got.push_back(folded(trimmed(r)));
  std::vector<bool> used(readings.size(), false);
  // Expected texts choose in their given order, and a reading taken by an earlier one is no longer
  // open to later ones.
  for (const std::string& want : expected) {
    std::u32string w = folded(want);
    // Starts at the cost of having read nothing. A reading further away than that is not taken and
    // stays free for another text.
    std::size_t best = readings.size(), best_d = w.size();
    for (std::size_t i = 0; i < readings.size(); ++i) {
      if (used[i]) continue;
      std::size_t d = edit_distance(w, got[i]);
      // The second condition lets a first reading in at exactly the starting distance. After that
      // only a strictly nearer one replaces it, so ties go to the earlier reading.
      if (d < best_d || (best == readings.size() && d <= best_d)) {
        best = i;
        best_d = d;
      }
    }
    if (best < readings.size()) used[best] = true;
    score.lines += 1;
    score.chars += w.size();
    // Each edit costs one character: "hallo" for "hello" is one edit, so 4 of 5 count as correct.
    score.correct_chars += w.size() - std::min(best_d, w.size());
    // An empty wanted text starts at distance 0 and counts as exact even when no reading was
    // taken, which is why best is tested again below.
    if (best_d == 0) {
      score.exact += 1;
      // Right but for a form's width: counted apart, not against the score.
      if (best < readings.size() && trimmed(readings[best]) != want)
        score.width_only.push_back("want \"" + want + "\" got \"" + trimmed(readings[best]) + "\"");
      continue;
    }
    const std::string reading = best < readings.size() ? readings[best] : "";
    score.misses.push_back("want \"" + want + "\" got \"" + reading + "\"");
    // The reading is an unbroken part of the wanted text, so characters are missing only at its
    // ends, as with "lo wor" for "hello world". The empty reading is excluded because it would be
    // found in any text.
    if (best < readings.size() && !got[best].empty() && got[best].size() < w.size() &&
        w.find(got[best]) != std::u32string::npos)
      score.end_losses.push_back("want \"" + want + "\" got \"" + reading + "\"");
  }
  return score;
}

float middle(const Rect& r) { return r.top + r.height / 2.0f; }

// The share of the lower of two boxes' heights that their rows overlap (0 or
// less when they do not).
float vertical_share(const Rect& a, const Rect& b) {
  // Sums are taken in 64 bits so that top plus height cannot overflow. A box from 0 to 20 and one
  // from 15 to 25 overlap by 5, half of the lower one's height of 10.
  const float overlap = static_cast<float>(std::min<std::int64_t>(a.top + std::int64_t{a.height}, b.top + std::int64_t{b.height}) -
                                           std::max(a.top, b.top));
  return overlap / static_cast<float>(std::min(a.height, b.height));
}

}  // namespace

AccuracyScore score_lines(const std::vector<std::string>& expected, const std::vector<TextLine>& lines) {
  std::vector<std::string> readings;
  for (const TextLine& l : lines) readings.push_back(l.text);
  return score_texts(expected, readings);
}

std::string ScreenRow::joined() const {
  std::string out;
  for (const std::string& p : pieces) out += (out.empty() ? "" : " ") + p;
  return out;
}

std::vector<ScreenCase> load_screen_set(const std::filesystem::path& dir) {
  std::vector<ScreenCase> cases;
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().extension() == ".png") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  for (const auto& png : files) {
    ScreenCase c;
    c.name = png.stem().string();
    c.image = load_png_rgba(png);
    std::ifstream txt(std::filesystem::path(png).replace_extension(".txt"));
    std::ifstream geometry(std::filesystem::path(png).replace_extension(".rows"));
    // Every text line uses up one group of four numbers from the .rows file. Blank lines are
    // therefore kept, unlike in load_accuracy_set: skipping one would give the following rows the
    // wrong geometry.
    for (std::string line; std::getline(txt, line);) {
      ScreenRow row;
      // Splits at tabs and keeps empty pieces, so a line without a tab is one piece and a blank
      // line is one empty piece.
      for (std::size_t from = 0;;) {
        const std::size_t tab = line.find('\t', from);
        row.pieces.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
        if (tab == std::string::npos) break;
        from = tab + 1;
      }
      if (!(geometry >> row.top >> row.bottom >> row.text_height >> row.font_px))
        throw std::runtime_error("row geometry missing for " + png.string());
      c.rows.push_back(std::move(row));
    }
    cases.push_back(std::move(c));
  }
  return cases;
}

std::vector<std::string> rows_of_lines(const std::vector<TextLine>& lines) {
  // Sorts indexes instead of lines, from top to bottom by middle, so the rows come out in reading
  // order and lines at equal height keep their input order.
  std::vector<std::size_t> order(lines.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return middle(lines[a].box.rect) < middle(lines[b].box.rect); });
  std::vector<std::vector<std::size_t>> rows;
  for (std::size_t i : order) {
    // Against every box of the row, not a band grown by each one: boxes on
    // rows a little apart must not chain two rows into one.
    std::vector<std::size_t>* home = nullptr;
    float home_share = 0;
    for (auto& row : rows) {
      // The worst overlap with any member decides: shares of 0.9 and 0.4 count as 0.4. Among the
      // rows that pass, the highest share wins, and a tie stays with the row found first.
      float least = 1;
      for (std::size_t m : row) least = std::min(least, vertical_share(lines[i].box.rect, lines[m].box.rect));
      if (least >= kRowOverlap && least > home_share) {
        home = &row;
        home_share = least;
      }
    }
    if (home) home->push_back(i);
    else rows.push_back({i});
  }
  std::vector<std::string> texts;
  // Members joined by vertical position, so they still need sorting from left to right before
  // their texts are strung together.
  for (auto& row : rows) {
    std::stable_sort(row.begin(), row.end(),
                     [&](std::size_t a, std::size_t b) { return lines[a].box.rect.left < lines[b].box.rect.left; });
    std::string text;
    for (std::size_t i : row) text += (text.empty() ? "" : " ") + trimmed(lines[i].text);
    texts.push_back(collapsed_blanks(text));
  }
  return texts;
}

AccuracyScore score_rows(const std::vector<ScreenRow>& rows, const std::vector<TextLine>& lines) {
  std::vector<std::string> expected;
  // Blanks are collapsed on both sides, so the width of the gap between two pieces does not count
  // as an error.
  for (const ScreenRow& r : rows) expected.push_back(collapsed_blanks(r.joined()));
  return score_texts(expected, rows_of_lines(lines));
}

AccuracyScore score_pieces(const std::vector<ScreenRow>& rows, const std::vector<TextLine>& lines) {
  std::vector<std::string> expected;
  // Each piece is expected as a line of its own. A reading that runs two pieces together can be
  // paired with just one of them.
  for (const ScreenRow& r : rows) expected.insert(expected.end(), r.pieces.begin(), r.pieces.end());
  return score_lines(expected, lines);
}

BoxFit box_fit(const std::vector<ScreenRow>& rows, const std::vector<TextLine>& lines) {
  BoxFit fit;
  for (const TextLine& l : lines) {
    const Rect& r = l.box.rect;
    const float top = static_cast<float>(r.top), bottom = top + static_cast<float>(r.height), mid = middle(r);
    std::size_t spanned = 0;
    const ScreenRow* home = nullptr;
    for (const ScreenRow& row : rows) {
      const float row_mid = (row.top + row.bottom) / 2;
      // A box that covers the middles of two or more rows is counted as shared, since it has
      // swallowed more than one line of text.
      if (top <= row_mid && row_mid <= bottom) ++spanned;
      // The home row must contain the middle of the box; if several do, the one whose own middle
      // is nearest is used.
      if (row.top <= mid && mid <= row.bottom && (!home || std::fabs(row_mid - mid) < std::fabs((home->top + home->bottom) / 2 - mid)))
        home = &row;
    }
    if (spanned >= 2) ++fit.shared;
    // Only rows in 11 to 13 pixel type are measured, and the text height must be positive because
    // it is the divisor. A box 18 high over text 12 high gives 1.5.
    if (home && home->font_px >= 11 && home->font_px <= 13 && home->text_height > 0)
      fit.small_ratios.push_back(r.height / home->text_height);
    // A single character whose centre lies inside the box of a longer reading is taken as a
    // repeat. The break counts it once, however many boxes contain it.
    if (folded(trimmed(l.text)).size() == 1)
      for (const TextLine& other : lines) {
        const Rect& o = other.box.rect;
        if (&other == &l || folded(trimmed(other.text)).size() < 2) continue;
        const float cx = r.left + r.width / 2.0f;
        if (o.left <= cx && cx <= o.left + static_cast<float>(o.width) && o.top <= mid &&
            mid <= o.top + static_cast<float>(o.height)) {
          ++fit.icon_repeats;
          break;
        }
      }
  }
  return fit;
}

// Takes its argument by value because it sorts it. An even count gives the mean of the middle two,
// so 1, 2, 4, 9 gives 3; an empty list gives 0.
double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  // Text of blanks alone has to be caught here, as the length below relies on at least one other
  // character being present.
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::vector<std::pair<std::size_t, std::size_t>> repeated_boxes(const std::vector<TextLine>& lines) {
  std::vector<std::pair<std::size_t, std::size_t>> repeats;
  for (std::size_t i = 0; i < lines.size(); ++i)
    for (std::size_t j = i + 1; j < lines.size(); ++j) {
      const Rect &a = lines[i].box.rect, &b = lines[j].box.rect;
      const std::int64_t w = std::min<std::int64_t>(a.left + a.width, b.left + b.width) - std::max(a.left, b.left);
      const std::int64_t h = std::min<std::int64_t>(a.top + a.height, b.top + b.height) - std::max(a.top, b.top);
      const std::int64_t smaller = std::min<std::int64_t>(std::int64_t{a.width} * a.height, std::int64_t{b.width} * b.height);
      // Both sides must be positive on their own, because two negative ones would multiply to a
      // positive area for boxes that lie apart. Doubling avoids rounding: two 10 by 10 boxes
      // shifted by 4 share 60, and 120 exceeds 100; shifted by 5 they reach exactly 100 and are
      // not repeats.
      if (w > 0 && h > 0 && 2 * w * h > smaller) repeats.emplace_back(i, j);
    }
  return repeats;
}

}  // namespace norlet::recognition::testing
