#pragma once
// NORLET_TRY(x): a function that answers std::expected hands on the failure of
// a step it took and goes no further. The step is a std::expected (checked with
// `!`) or an argument reader (checked with failed()); its error is copied into
// the function's own answer, so the step's value stays usable after the line.
// It lives below every layer (text, platform, framework, recognition), so each
// can use it.
#include <expected>
#include <utility>

namespace norlet::base {

template <class T>
bool step_failed(const T& step) {
  if constexpr (requires { step.failed(); }) {
    return step.failed();
  } else {
    return !step;
  }
}

}  // namespace norlet::base

#define NORLET_TRY(...)                                                                      \
  do {                                                                                       \
    if (auto&& norlet_try_step = (__VA_ARGS__); ::norlet::base::step_failed(norlet_try_step)) \
      return std::unexpected(norlet_try_step.error());                                       \
  } while (0)
