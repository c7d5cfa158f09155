#pragma once
// The median time of one call in microseconds, over batches: one slow batch
// (a page fault, a busy neighbour) does not move it.
#include <algorithm>
#include <chrono>
#include <vector>

namespace norlet::bench {

template <class F>
double median_us(F fn, int per_batch = 200, int batches = 15) {
  using Clock = std::chrono::steady_clock;
  std::vector<double> out;
  for (int b = 0; b < batches; ++b) {
    auto t0 = Clock::now();
    for (int i = 0; i < per_batch; ++i) fn();
    out.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / per_batch);
  }
  std::sort(out.begin(), out.end());
  return out[out.size() / 2];
}

}  // namespace norlet::bench
