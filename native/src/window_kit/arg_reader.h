/*
 * Remembers the first argument error so a command can read everything in a row and test failed()
 * once. After an error later reads skip the lookup and return placeholders, so values must not be
 * used before that test.
 */
#pragma once
// Reads a command's arguments in order; the first bad one is the answer.
#include <optional>
#include <string>
#include <string_view>

#include "framework/args.h"

namespace norlet::window_kit {

class ArgReader {
 public:
  explicit ArgReader(const framework::Call& call) : call_(call) {}

  template <class T>
  T required(std::string_view key) {
    // The placeholder requires T to be default-constructible.
    if (failed()) return T{};
    auto v = framework::arg<T>(call_, key);
    if (!v) {
      error_ = v.error();
      return T{};
    }
    return std::move(*v);
  }

  // An empty result means either an absent argument or an error; failed() tells them apart.
  template <class T>
  std::optional<T> optional(std::string_view key) {
    if (failed()) return std::nullopt;
    auto v = framework::optional_arg<T>(call_, key);
    if (!v) {
      error_ = v.error();
      return std::nullopt;
    }
    return std::move(*v);
  }

  template <class T>
  T optional_or(std::string_view key, T fallback) {
    auto v = optional<T>(key);
    return v ? std::move(*v) : std::move(fallback);
  }

  bool failed() const { return error_.has_value(); }
  // Valid only while failed() is true, since an empty optional must not be dereferenced.
  const std::string& error() const { return *error_; }

 private:
  // Held by reference, so the call must outlive the reader.
  const framework::Call& call_;
  std::optional<std::string> error_;
};

}  // namespace norlet::window_kit
