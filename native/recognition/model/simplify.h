// Rewrites a model's layer chains into fewer, equivalent layers before it is
// embedded. The exported graphs spell out, after each convolution, a learnt
// scale and shift, a hard swish as four element-wise layers, and another
// scale and shift: ten passes over the tensor that the runtime can neither
// fuse nor keep in its blocked layout. Folded, they are one convolution with
// the hard swish fused and one channel-wise affine, with outputs equal to
// within float rounding: a 300-column line's recognition took 38 ms on one
// thread instead of 47, the line classifier's 1.5 ms instead of 2.2.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace norlet::recognition::model {

struct SimplifyCounts {
  std::size_t folded_affines = 0;   // scale-and-shift pairs taken into their convolution's weights
  std::size_t hard_swishes = 0;     // four-layer hard swishes written as HardSigmoid and Mul
  std::size_t channel_affines = 0;  // other scale-and-shift pairs written as one BatchNormalization
};

struct Simplified {
  std::string bytes;
  SimplifyCounts counts;
};

// The model with every chain it recognises rewritten; a graph with none comes
// back unchanged. Fails only on bytes that are not a readable model.
std::expected<Simplified, std::string> simplify_model(std::string_view bytes);

}  // namespace norlet::recognition::model
