#include "accuracy_set.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>

#include <png.h>

namespace norlet::recognition::testing {

namespace {

std::u32string to_u32(const std::string& s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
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

std::size_t edit_distance(const std::u32string& a, const std::u32string& b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diag = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diag = up;
    }
  }
  return row[b.size()];
}

}  // namespace

AccuracyScore& AccuracyScore::operator+=(const AccuracyScore& o) {
  lines += o.lines;
  exact += o.exact;
  chars += o.chars;
  correct_chars += o.correct_chars;
  misses.insert(misses.end(), o.misses.begin(), o.misses.end());
  return *this;
}

Image load_png_rgba(const std::filesystem::path& file) {
  // 8 bits per channel as the screenshot hands them over: 16-bit samples
  // keep their high byte, grey becomes RGB, any alpha is replaced by opaque.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(file.c_str(), "rb"), std::fclose);
  png_structp png = in ? png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr) : nullptr;
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(png ? &png : nullptr, nullptr, nullptr);
    throw std::runtime_error("cannot read " + file.string());
  }
  Image img{0, 0, PixelFormat::Rgba8, {}};
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    throw std::runtime_error("cannot read " + file.string());
  }
  png_init_io(png, in.get());
  png_read_info(png, info);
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
  std::sort(files.begin(), files.end());
  for (const auto& png : files) {
    AccuracyCase c;
    c.name = png.stem().string();
    c.image = load_png_rgba(png);
    std::ifstream txt(std::filesystem::path(png).replace_extension(".txt"));
    for (std::string line; std::getline(txt, line);)
      if (!line.empty()) c.expected.push_back(line);
    cases.push_back(std::move(c));
  }
  return cases;
}

AccuracyScore score_lines(const std::vector<std::string>& expected, const std::vector<TextLine>& lines) {
  AccuracyScore score;
  std::vector<bool> used(lines.size(), false);
  for (const std::string& want : expected) {
    std::u32string w = folded(want);
    std::size_t best = lines.size(), best_d = w.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (used[i]) continue;
      std::size_t d = edit_distance(w, folded(trimmed(lines[i].text)));
      if (d < best_d || (best == lines.size() && d <= best_d)) {
        best = i;
        best_d = d;
      }
    }
    if (best < lines.size()) used[best] = true;
    score.lines += 1;
    score.chars += w.size();
    score.correct_chars += w.size() - std::min(best_d, w.size());
    if (best_d == 0) {
      score.exact += 1;
    } else {
      score.misses.push_back("want \"" + want + "\" got \"" + (best < lines.size() ? lines[best].text : "") + "\"");
    }
  }
  return score;
}

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace norlet::recognition::testing
