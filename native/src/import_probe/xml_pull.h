#pragma once
// A small XML pull reader for spreadsheet exports. It reports markup as
// events and never expands anything: a document type is skipped whole, so
// entities it declares stay unknown references.
#include <string_view>
#include <vector>

namespace norlet::import_probe {

struct XmlEvent {
  enum class Kind { Start, End, Empty, Text, Reference, Other, Eof, Invalid };
  Kind kind = Kind::Eof;
  std::string_view name;  // element name after its first ':', or the reference name
  std::string_view text;  // Text only
};

class XmlPull {
 public:
  explicit XmlPull(std::string_view doc) : s_(doc) {}
  XmlEvent next();

 private:
  XmlEvent markup();
  XmlEvent skip_to(std::string_view terminator, std::size_t from);
  XmlEvent doctype();
  std::string_view s_;
  std::size_t pos_ = 0;
  std::vector<std::string_view> open_;
};

}  // namespace norlet::import_probe
