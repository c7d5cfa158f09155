/*
 * Rewrites an ONNX graph into an equivalent one that runs with fewer or cheaper layers. Three
 * passes run in turn: scalar Mul and Add go into convolutions, hard swishes are joined, and
 * remaining scale-and-shift pairs become batch normalisations. Each pass builds its own Index,
 * edits nodes in place or marks them removed, and leaves new constants in `before`; settle must
 * follow, since it merges those and renumbers the nodes. The second pass has to precede the third,
 * which uses the swishes it records.
 */
#include "recognition/model/simplify.h"

#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/try.h"
#include "recognition/model/graph.h"

namespace norlet::recognition::model {

namespace {

// Stands for "no such node"; callers must test for it before indexing.
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// Who makes and who reads each tensor of the graph's live nodes.
class Index {
 public:
  // Producers and readers are a snapshot: edits made later in a pass do not update them. Constant
  // values are read through the model reference, so those are current.
  explicit Index(const Model& m) : model_(m) {
    for (std::size_t i = 0; i < m.nodes.size(); ++i) {
      const Node& n = m.nodes[i];
      // Names of removed nodes and of nodes themselves are collected too, so fresh() cannot clash
      // with any of them.
      for (const auto& s : n.outputs) names_.insert(s);
      for (const auto& s : n.inputs) names_.insert(s);
      names_.insert(n.name);
      if (n.removed) continue;
      for (const auto& s : n.outputs) producer_[s] = i;
      // A node that reads a tensor twice is listed twice, so for Mul(x, x) the tensor x has no
      // only reader.
      for (const auto& s : n.inputs) readers_[s].push_back(i);
    }
    for (const auto& s : m.graph_outputs) outputs_.insert(s);
  }

  std::size_t producer(const std::string& tensor) const {
    auto it = producer_.find(tensor);
    return it == producer_.end() ? kNone : it->second;
  }
  std::size_t reader_count(const std::string& tensor) const {
    auto it = readers_.find(tensor);
    // Being a graph output counts as one more reader, because the tensor must still be there under
    // its name after a rewrite.
    return (it == readers_.end() ? 0 : it->second.size()) + (outputs_.count(tensor) ? 1 : 0);
  }
  // The one node reading the tensor, when nothing else (nor the graph's outputs) does.
  std::size_t only_reader(const std::string& tensor) const {
    if (reader_count(tensor) != 1 || outputs_.count(tensor)) return kNone;
    return readers_.at(tensor).front();
  }

  std::optional<FloatTensor> constant(const std::string& tensor) const {
    const std::size_t p = producer(tensor);
    return p == kNone ? std::nullopt : constant_value(model_.nodes[p]);
  }
  // The shape does not matter: a constant of shape {}, {1} or {1, 1, 1, 1} counts as a scalar as
  // long as it holds one value.
  std::optional<float> scalar(const std::string& tensor) const {
    auto c = constant(tensor);
    if (!c || c->values.size() != 1) return std::nullopt;
    return c->values[0];
  }

  // A tensor name the graph does not use yet.
  std::string fresh(const std::string& base) {
    // With "x" taken the result is "x_1", then "x_2". The name is registered at once, so a second
    // call with the same base gives another.
    std::string name = base;
    for (int k = 1; names_.count(name); ++k) name = base + "_" + std::to_string(k);
    names_.insert(name);
    return name;
  }

 private:
  const Model& model_;
  std::unordered_map<std::string, std::size_t> producer_;
  std::unordered_map<std::string, std::vector<std::size_t>> readers_;
  std::unordered_set<std::string> outputs_, names_;
};

// The removed test matters because an Index still lists nodes that were removed during the pass;
// without it they could be matched again.
bool is(const Node& n, std::string_view op) { return !n.removed && n.op_type == op && n.domain.empty(); }

// A binary node with `tensor` as one input: the other one.
const std::string* other_input(const Node& n, const std::string& tensor) {
  // Mul and Add commute, so the constant may stand on either side.
  if (n.inputs.size() != 2) return nullptr;
  if (n.inputs[0] == tensor) return &n.inputs[1];
  if (n.inputs[1] == tensor) return &n.inputs[0];
  return nullptr;
}

// `tensor` -> Mul(scalar) -> Add(scalar), each step its only reader.
struct Affine {
  std::size_t mul, add;
  float scale, shift;
};

// Each step demands a single reader because a rewrite makes the tensors in between disappear;
// another reader would be left without its input. A Mul not followed by an Add gives nothing. For
// x * 2 + 3 the result has scale 2 and shift 3.
std::optional<Affine> affine_after(const Model& m, const Index& ix, const std::string& tensor) {
  const std::size_t mul = ix.only_reader(tensor);
  if (mul == kNone || !is(m.nodes[mul], "Mul")) return std::nullopt;
  const std::string* s = other_input(m.nodes[mul], tensor);
  auto scale = s ? ix.scalar(*s) : std::nullopt;
  if (!scale || m.nodes[mul].outputs.size() != 1) return std::nullopt;
  const std::string& scaled = m.nodes[mul].outputs[0];
  const std::size_t add = ix.only_reader(scaled);
  if (add == kNone || !is(m.nodes[add], "Add") || m.nodes[add].outputs.size() != 1) return std::nullopt;
  const std::string* b = other_input(m.nodes[add], scaled);
  auto shift = b ? ix.scalar(*b) : std::nullopt;
  if (!shift) return std::nullopt;
  return Affine{mul, add, *scale, *shift};
}

// The output channels of a convolution with constant 4-D weights.
std::optional<std::int64_t> conv_channels(const Model& m, const Index& ix, std::size_t conv) {
  if (conv == kNone || !is(m.nodes[conv], "Conv") || m.nodes[conv].inputs.size() < 2) return std::nullopt;
  auto w = ix.constant(m.nodes[conv].inputs[1]);
  // Convolution weights have the output channels as their first dimension: {16, 3, 3, 3} means 16.
  if (!w || w->dims.size() != 4 || w->dims[0] <= 0) return std::nullopt;
  return w->dims[0];
}

// Conv -> Mul(s) -> Add(b) is the convolution with weights s*W and bias s*bias + b.
std::size_t fold_affines_into_convolutions(Model& m, std::vector<std::vector<Node>>& before) {
  Index ix(m);
  std::size_t folded = 0;
  for (std::size_t c = 0; c < m.nodes.size(); ++c) {
    Node& conv = m.nodes[c];
    if (!is(conv, "Conv") || conv.inputs.size() < 2 || conv.inputs.size() > 3 || conv.outputs.size() != 1) continue;
    auto affine = affine_after(m, ix, conv.outputs[0]);
    if (!affine) continue;
    const std::size_t w_node = ix.producer(conv.inputs[1]);
    auto w = ix.constant(conv.inputs[1]);
    // The weights are changed in place, so another node reading the same constant would get scaled
    // values; shared weights are left alone.
    if (!w || w->dims.size() != 4 || w->dims[0] <= 0 || ix.reader_count(conv.inputs[1]) != 1) continue;
    const auto channels = static_cast<std::size_t>(w->dims[0]);
    // An empty third name means the optional bias is omitted.
    const bool has_bias = conv.inputs.size() == 3 && !conv.inputs[2].empty();
    std::optional<FloatTensor> bias;
    if (has_bias) {
      bias = ix.constant(conv.inputs[2]);
      if (!bias || bias->values.size() != channels || ix.reader_count(conv.inputs[2]) != 1) continue;
    } else {
      bias = FloatTensor{{static_cast<std::int64_t>(channels)}, std::vector<float>(channels, 0.0f)};
    }
    // The model is untouched up to this point, so each earlier continue leaves the convolution as
    // it was.
    for (float& v : w->values) v *= affine->scale;
    // (Wx + bias) * s + b equals (s * W)x + (s * bias + b). With bias 0.5, scale 2 and shift 3 the
    // new bias is 4; a convolution without one starts from zeros and gets the shift in each
    // channel.
    for (float& v : bias->values) v = v * affine->scale + affine->shift;
    set_constant_value(m.nodes[w_node], *w);
    if (has_bias) {
      set_constant_value(m.nodes[ix.producer(conv.inputs[2])], *bias);
    } else {
      const std::string name = ix.fresh(conv.outputs[0] + "/folded_bias");
      // Filed under the convolution's own index, so settle places the constant ahead of the node
      // that reads it.
      before[c].push_back(make_constant(name, *bias));
      // Covers both two inputs and three with an empty last name.
      conv.inputs.resize(3);
      conv.inputs[2] = name;
    }
    // The convolution takes over the Add's output name, so later readers and the graph's outputs
    // need no change.
    conv.outputs[0] = m.nodes[affine->add].outputs[0];
    m.nodes[affine->mul].removed = m.nodes[affine->add].removed = true;
    ++folded;
  }
  return folded;
}

// The bounds of a Clip: attributes before operator set 11, inputs from it on.
bool clips_to(const Model& m, const Index& ix, const Node& clip, float lo, float hi) {
  // An optional without a value never equals a number, so a missing or non-constant bound makes
  // the match fail.
  if (m.opset >= 11) {
    if (clip.inputs.size() != 3) return false;
    return ix.scalar(clip.inputs[1]) == lo && ix.scalar(clip.inputs[2]) == hi;
  }
  return clip.inputs.size() == 1 && float_attribute(clip, "min") == lo && float_attribute(clip, "max") == hi;
}

// y * Clip(y + 3, 0, 6) / 6 is y * HardSigmoid(y) with alpha 1/6 and beta 1/2,
// a pair the runtime fuses into the convolution that makes y.
std::size_t join_hard_swishes(Model& m, std::unordered_map<std::string, std::string>& swish_inputs) {
  Index ix(m);
  std::size_t joined = 0;
  for (std::size_t a = 0; a < m.nodes.size(); ++a) {
    const Node& add = m.nodes[a];
    if (!is(add, "Add") || add.inputs.size() != 2 || add.outputs.size() != 1) continue;
    const bool three_first = ix.scalar(add.inputs[0]) == 3.0f;
    if (!three_first && ix.scalar(add.inputs[1]) != 3.0f) continue;
    // A copy, because nodes[a], which `add` refers to, is overwritten below while y is still
    // needed.
    const std::string y = add.inputs[three_first ? 1 : 0];
    // Only the tensors between the steps need a single reader. y has at least two, the Add and the
    // Mul, and may have more.
    const std::size_t c = ix.only_reader(add.outputs[0]);
    if (c == kNone || !is(m.nodes[c], "Clip") || m.nodes[c].outputs.size() != 1 ||
        !clips_to(m, ix, m.nodes[c], 0.0f, 6.0f))
      continue;
    const std::size_t mul = ix.only_reader(m.nodes[c].outputs[0]);
    if (mul == kNone || !is(m.nodes[mul], "Mul") || m.nodes[mul].outputs.size() != 1) continue;
    const std::string* other = other_input(m.nodes[mul], m.nodes[c].outputs[0]);
    if (!other || *other != y) continue;
    const std::size_t d = ix.only_reader(m.nodes[mul].outputs[0]);
    // Division does not commute, so the product must be the first input and 6 the second.
    if (d == kNone || !is(m.nodes[d], "Div") || m.nodes[d].inputs.size() != 2 || m.nodes[d].outputs.size() != 1 ||
        m.nodes[d].inputs[0] != m.nodes[mul].outputs[0] || ix.scalar(m.nodes[d].inputs[1]) != 6.0f)
      continue;
    const std::string out = m.nodes[d].outputs[0];
    const std::string gate = ix.fresh(out + "/hard_sigmoid");
    Node sigmoid;
    sigmoid.inputs = {y};
    sigmoid.outputs = {gate};
    sigmoid.name = gate;
    sigmoid.op_type = "HardSigmoid";
    // HardSigmoid is alpha * y + beta held between 0 and 1. For y = 1 that is 1/6 + 1/2 = 2/3, the
    // same as Clip(4, 0, 6) / 6.
    sigmoid.attributes = {float_attribute_bytes("alpha", 1.0f / 6.0f), float_attribute_bytes("beta", 0.5f)};
    Node product;
    product.inputs = {y, gate};
    product.outputs = {out};
    product.name = ix.fresh(out + "/hard_swish");
    product.op_type = "Mul";
    // The HardSigmoid takes the Add's slot and the product takes the Div's, so both stand after
    // what they read and before the readers of `out`.
    m.nodes[a] = std::move(sigmoid);
    m.nodes[c].removed = m.nodes[mul].removed = true;
    m.nodes[d] = std::move(product);
    // Lets the next pass look through the swish to the convolution that makes y.
    swish_inputs[out] = y;
    ++joined;
  }
  return joined;
}

// A scale and shift of a convolution's output, or of its hard swish, is a
// BatchNormalization of its channels, which the runtime runs in its blocked
// layout next to the convolutions.
std::size_t channel_affines_as_normalisations(Model& m, const std::unordered_map<std::string, std::string>& swish_inputs,
                                             std::vector<std::vector<Node>>& before) {
  Index ix(m);
  std::size_t rewritten = 0;
  for (std::size_t k = 0; k < m.nodes.size(); ++k) {
    if (!is(m.nodes[k], "Mul") || m.nodes[k].inputs.size() != 2) continue;
    std::optional<Affine> affine;
    std::optional<std::int64_t> channels;
    std::string z;
    // Either input of the Mul may be the data, so each is tried. The channel count comes from the
    // convolution behind it, directly or through a recorded swish; without one the Mul stays.
    for (const std::string& input : m.nodes[k].inputs) {
      auto swish = swish_inputs.find(input);
      channels = conv_channels(m, ix, ix.producer(swish == swish_inputs.end() ? input : swish->second));
      affine = channels ? affine_after(m, ix, input) : std::nullopt;
      if (affine && affine->mul == k) {
        z = input;
        break;
      }
      affine.reset();
    }
    if (!affine) continue;
    const auto n = static_cast<std::size_t>(*channels);
    const std::string base = m.nodes[affine->add].outputs[0] + "/channel_affine";
    Node norm;
    norm.inputs = {z};
    norm.outputs = m.nodes[affine->add].outputs;
    norm.name = ix.fresh(base);
    norm.op_type = "BatchNormalization";
    // Mean 0 and variance 1 with no epsilon: scale and shift exactly as given.
    norm.attributes = {float_attribute_bytes("epsilon", 0.0f)};
    // The order is that of the operator's inputs after the data: scale, shift, mean, variance.
    // Each is a vector with one value per channel, so the scalar is repeated n times. For x = 5,
    // scale 2 and shift 3 the result is (5 - 0) / 1 * 2 + 3 = 13.
    const std::pair<const char*, float> parts[] = {
        {"scale", affine->scale}, {"shift", affine->shift}, {"mean", 0.0f}, {"variance", 1.0f}};
    for (const auto& [part, value] : parts) {
      const std::string name = ix.fresh(base + "/" + part);
      before[k].push_back(make_constant(name, {{*channels}, std::vector<float>(n, value)}));
      norm.inputs.push_back(name);
    }
    m.nodes[affine->add].removed = true;
    // The normalisation stands in the Mul's slot but writes the Add's output, so it still comes
    // before each reader of that tensor.
    m.nodes[k] = std::move(norm);
    ++rewritten;
  }
  return rewritten;
}

// Puts the nodes made in a pass before the nodes they were made for, so the
// graph stays in the order it is computed in, and drops constants no one reads.
void settle(Model& m, std::vector<std::vector<Node>>& before) {
  std::vector<Node> nodes;
  // `before` must have one entry per node, indexed as the nodes were during the pass.
  for (std::size_t i = 0; i < m.nodes.size(); ++i) {
    for (Node& n : before[i]) nodes.push_back(std::move(n));
    if (!m.nodes[i].removed) nodes.push_back(std::move(m.nodes[i]));
  }
  m.nodes = std::move(nodes);
  // The positions have just changed, so the readers are indexed anew. Constants found unread are
  // only marked here; the next settle or write_model leaves them out. One that is a graph output
  // counts as read and stays.
  Index ix(m);
  for (Node& n : m.nodes)
    if (n.op_type == "Constant" && n.outputs.size() == 1 && ix.reader_count(n.outputs[0]) == 0) n.removed = true;
  // Sized for the next pass, whose indexes refer to the new list, marked constants included.
  before.assign(m.nodes.size(), {});
}

}  // namespace

std::expected<Simplified, std::string> simplify_model(std::string_view bytes) {
  auto model = read_model(bytes);
  NORLET_TRY(model);
  Model& m = *model;
  Simplified out;
  // The rewritten layers' forms hold from operator set 7 on.
  if (m.opset < 7) {
    out.bytes = bytes;
    return out;
  }
  std::vector<std::vector<Node>> before(m.nodes.size());
  out.counts.folded_affines = fold_affines_into_convolutions(m, before);
  settle(m, before);
  // Keyed by tensor names rather than node indexes, so the entries stay valid when settle
  // renumbers the nodes.
  std::unordered_map<std::string, std::string> swish_inputs;
  out.counts.hard_swishes = join_hard_swishes(m, swish_inputs);
  settle(m, before);
  out.counts.channel_affines = channel_affines_as_normalisations(m, swish_inputs, before);
  settle(m, before);
  const SimplifyCounts& c = out.counts;
  // With no rewrite counted, the input is returned byte for byte instead of being encoded again;
  // unread constants that settle marked are not reason enough for a new encoding.
  out.bytes = c.folded_affines + c.hard_swishes + c.channel_affines ? write_model(m) : std::string(bytes);
  return out;
}

}  // namespace norlet::recognition::model
