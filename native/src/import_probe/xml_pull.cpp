/*
 * Walks an XML document held in memory and hands out one event per call to next(), which looks at
 * the character at pos_: text and references are cut there, and a '<' goes to markup(). Names and
 * text are views into the caller's buffer, so it must outlive the reader and its events. open_
 * holds the full names of the elements still open. An Invalid event leaves pos_ and open_
 * untouched, so calling next() again gives Invalid again.
 */
#include "import_probe/xml_pull.h"

#include "import_probe/text.h"

namespace norlet::import_probe {
namespace {

using Kind = XmlEvent::Kind;

bool xml_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view local_name(std::string_view name) {
  auto colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

bool starts_with_nocase(std::string_view s, std::size_t at, std::string_view prefix) {
  // Needs at <= s.size(), since the unsigned subtraction would wrap otherwise.
  return s.size() - at >= prefix.size() && ascii_iequals(s.substr(at, prefix.size()), prefix);
}

}  // namespace

XmlEvent XmlPull::next() {
  if (pos_ >= s_.size()) return {Kind::Eof, {}, {}};
  char c = s_[pos_];
  if (c == '<') return markup();
  if (c == '&') {
    // Stopping at '<' too keeps an unended reference from swallowing markup: "&amp<b>;" is
    // Invalid, not a reference named "amp<b>".
    auto end = s_.find_first_of(";<", pos_ + 1);
    if (end == std::string_view::npos || s_[end] != ';') return {Kind::Invalid, {}, {}};
    auto name = s_.substr(pos_ + 1, end - pos_ - 1);
    pos_ = end + 1;
    return {Kind::Reference, name, {}};
  }
  auto end = s_.find_first_of("<&", pos_);
  if (end == std::string_view::npos) end = s_.size();
  auto text = s_.substr(pos_, end - pos_);
  pos_ = end;
  return {Kind::Text, {}, text};
}

XmlEvent XmlPull::skip_to(std::string_view terminator, std::size_t from) {
  // Callers pass a start past the opener, so the dashes of "<!-->" do not also count as its end.
  auto end = s_.find(terminator, from);
  if (end == std::string_view::npos) return {Kind::Invalid, {}, {}};
  pos_ = end + terminator.size();
  return {Kind::Other, {}, {}};
}

XmlEvent XmlPull::doctype() {
  // The internal subset may hold '>' inside brackets and quotes.
  int depth = 0;
  char quote = 0;
  for (std::size_t i = pos_ + 9; i < s_.size(); ++i) {
    char c = s_[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '[') {
      ++depth;
    } else if (c == ']') {
      if (depth > 0) --depth;
    } else if (c == '>' && depth == 0) {
      pos_ = i + 1;
      return {Kind::Other, {}, {}};
    }
  }
  return {Kind::Invalid, {}, {}};
}

XmlEvent XmlPull::markup() {
  std::string_view rest = s_.substr(pos_);
  if (rest.starts_with("<?")) return skip_to("?>", pos_ + 2);
  if (rest.starts_with("<!--")) return skip_to("-->", pos_ + 4);
  if (rest.starts_with("<![CDATA[")) return skip_to("]]>", pos_ + 9);
  if (starts_with_nocase(s_, pos_, "<!DOCTYPE")) return doctype();
  if (rest.starts_with("<!")) return {Kind::Invalid, {}, {}};
  if (rest.starts_with("</")) {
    auto end = s_.find('>', pos_ + 2);
    if (end == std::string_view::npos) return {Kind::Invalid, {}, {}};
    auto name = s_.substr(pos_ + 2, end - pos_ - 2);
    while (!name.empty() && xml_space(name.back())) name.remove_suffix(1);
    // Full names are compared, prefix included, so "</a:row>" does not close "<b:row>".
    if (open_.empty() || open_.back() != name) return {Kind::Invalid, {}, {}};
    open_.pop_back();
    pos_ = end + 1;
    return {Kind::End, local_name(name), {}};
  }
  // A start tag; attribute values may hold '>' and are not otherwise read.
  char quote = 0;
  std::size_t i = pos_ + 1;
  for (; i < s_.size(); ++i) {
    char c = s_[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      break;
    }
  }
  if (i >= s_.size()) return {Kind::Invalid, {}, {}};
  // For "<br/>" at position 0, i is 4 and s_[3] is '/', so body is the two characters "br".
  bool empty = s_[i - 1] == '/' && i - 1 > pos_;
  auto body = s_.substr(pos_ + 1, i - pos_ - 1 - (empty ? 1 : 0));
  std::size_t n = 0;
  while (n < body.size() && !xml_space(body[n])) ++n;
  auto name = body.substr(0, n);
  if (name.empty()) return {Kind::Invalid, {}, {}};
  pos_ = i + 1;
  // An empty element is not pushed on open_, because no End event follows it.
  if (empty) return {Kind::Empty, local_name(name), {}};
  open_.push_back(name);
  return {Kind::Start, local_name(name), {}};
}

}  // namespace norlet::import_probe
