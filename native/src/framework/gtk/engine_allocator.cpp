#include "framework/gtk/engine_allocator.h"

#include <dlfcn.h>

namespace norlet::framework {

namespace {

constexpr double kShortestMs = 1;
constexpr double kLongestMs = 60000;

// The allocator exports its period as a plain double; an engine built
// without it has no such symbol, and one that changed its meaning would not
// hold a period here.
double* period_setting() {
  auto* p = static_cast<double*>(dlsym(RTLD_DEFAULT, "pas_scavenger_period_in_milliseconds"));
  if (!p || !(*p >= kShortestMs && *p <= kLongestMs)) return nullptr;
  return p;
}

}  // namespace

bool set_engine_scavenge_period(double ms) {
  if (!(ms >= kShortestMs && ms <= kLongestMs)) return false;
  auto* p = period_setting();
  if (!p) return false;
  *p = ms;
  return true;
}

}  // namespace norlet::framework
