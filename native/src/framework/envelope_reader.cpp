/*
 * Parses a message into a JSON tree while taking long byte arrays out of it. The parser reports
 * each token to the builder, whose stack_ and keys_ grow and shrink together: the open containers
 * and the current key in each. A candidate array is gathered in collected_ and ends either as
 * bytes in the result or, if too short or mixed, as a plain array in the tree.
 */
#include "framework/envelope_reader.h"

#include <vector>

namespace norlet::framework {
namespace {

// A DOM builder like nlohmann's own, except that an array at `args.<key>` or
// at the top-level "bytes" is collected as bytes while every element is an
// integer 0..255; anything else in it turns it back into a plain array.
class EnvelopeBuilder : public nlohmann::json_sax<Json> {
 public:
  explicit EnvelopeBuilder(std::size_t min) : min_(min) {}

  Envelope result;

  bool null() override { return value(Json(nullptr)); }
  bool boolean(bool b) override { return value(Json(b)); }
  bool number_integer(number_integer_t n) override {
    if (collecting_ && n >= 0 && n <= 255) return collected_.push_back(static_cast<char>(n)), true;
    return value(Json(n));
  }
  bool number_unsigned(number_unsigned_t n) override {
    if (collecting_ && n <= 255) return collected_.push_back(static_cast<char>(n)), true;
    return value(Json(n));
  }
  bool number_float(number_float_t f, const string_t&) override { return value(Json(f)); }
  bool string(string_t& s) override { return value(Json(std::move(s))); }
  bool binary(binary_t& b) override { return value(Json::binary(std::move(b))); }

  bool start_object(std::size_t) override {
    if (!open(Json::object())) return false;
    keys_.emplace_back();
    return true;
  }
  bool key(string_t& k) override {
    keys_.back() = k;
    return true;
  }
  bool end_object() override {
    keys_.pop_back();
    stack_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override {
    if (!collecting_ && byte_slot()) {
      collecting_ = true;
      collected_.clear();
      // Depth 1 means the top-level "bytes", which needs no key; otherwise the argument's key is
      // kept for end_array.
      target_ = stack_.size() == 1 ? std::string() : keys_.back();
      stack_.push_back(nullptr);  // stands for the array being collected
      keys_.emplace_back();
      return true;
    }
    if (!open(Json::array())) return false;
    // Arrays have no keys, but the empty entry keeps keys_ level with stack_.
    keys_.emplace_back();
    return true;
  }
  bool end_array() override {
    keys_.pop_back();
    if (collecting_ && stack_.back() == nullptr) {
      collecting_ = false;
      stack_.pop_back();
      // With a minimum of 4, [1,2,3] goes back into the tree as a plain array, while [1,2,3,4]
      // leaves the tree and becomes four bytes.
      if (collected_.size() >= min_) {
        if (stack_.size() == 1) result.bytes = std::move(collected_);
        else result.byte_args[target_] = std::move(collected_);
        collected_ = {};
        return true;
      }
      Json array = as_array(collected_);
      collected_ = {};
      // collecting_ is already false and the placeholder popped, so value() places the array under
      // its own key without spilling.
      return value(std::move(array));
    }
    stack_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  // Root object -> "bytes", or root object -> "args" object -> any key.
  bool byte_slot() const {
    if (stack_.size() == 1) return stack_[0]->is_object() && keys_.back() == "bytes";
    // For {"args":{"data":[1,2]}} the stack holds the root and the args object, and keys_ holds
    // "args" and "data". Deeper arrays stay plain.
    return stack_.size() == 2 && stack_[0]->is_object() && keys_[0] == "args" && stack_[1]->is_object();
  }

  static Json as_array(const std::string& bytes) {
    Json array = Json::array();
    // The cast keeps 200 as 200 where char is signed.
    for (char c : bytes) array.push_back(static_cast<unsigned char>(c));
    return array;
  }

  // A value other than a byte ends the collection: what was gathered so far
  // becomes the start of a plain array.
  void spill() {
    // For [1,2,"x"] the string arrives with 1 and 2 gathered: they are placed as [1,2], that array
    // replaces the placeholder on the stack, and the caller then appends "x".
    if (!collecting_ || stack_.back() != nullptr) return;
    collecting_ = false;
    stack_.pop_back();
    keys_.pop_back();
    Json array = as_array(collected_);
    collected_ = {};
    stack_.push_back(place(std::move(array)));
    keys_.emplace_back();
  }

  Json* place(Json v) {
    if (stack_.empty()) {
      result.value = std::move(v);
      return &result.value;
    }
    Json& parent = *stack_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(v));
      return &parent.back();
    }
    // A repeated key overwrites the earlier value in the tree.
    Json& slot = parent[keys_.back()];
    slot = std::move(v);
    return &slot;
  }
  bool value(Json v) {
    spill();
    place(std::move(v));
    return true;
  }
  bool open(Json container) {
    spill();
    // The stored pointer stays good because a parent gets no new element until this container is
    // closed and popped.
    stack_.push_back(place(std::move(container)));
    return true;
  }

  std::size_t min_;
  std::vector<Json*> stack_;
  std::vector<std::string> keys_;
  bool collecting_ = false;
  std::string collected_;
  std::string target_;
};

}  // namespace

std::optional<Envelope> read_envelope(std::string_view text, std::size_t byte_array_min) {
  EnvelopeBuilder builder(byte_array_min);
  // The final true asks for strict parsing: text after the JSON value is an error, and any parse
  // error yields no envelope.
  if (!Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json, true)) {
    return std::nullopt;
  }
  return std::move(builder.result);
}

}  // namespace norlet::framework
