/*
 * Tests that simplifying a model changes its graph but not what it computes. A builder writes
 * small models as bytes in ONNX form, which are simplified, compared by their rewrite counts, and
 * then run beside the original on the same input. The source models go through the same steps, and
 * a second pass over their results must change nothing. Input that cannot be parsed has to be
 * refused. A failure to build or run a model counts as an infinite difference, so it cannot pass
 * for agreement.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "recognition/model/graph.h"
#include "recognition/model/simplify.h"
#include "recognition/ort/inference_engine.h"

namespace norlet::recognition::model {
namespace {

// A file that cannot be opened gives an empty string, not an error; simplify_model refuses empty
// input, so the test still fails at that point. Binary mode keeps the bytes free of newline
// translation.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The span only points into the string, which must outlive it; a temporary string must not be
// passed.
std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::size_t count_ops(const std::string& bytes, std::string_view op) {
  auto m = read_model(bytes);
  // An unreadable model yields 0 below, which would satisfy a check that no such layer is left;
  // this expectation makes the test fail in that case.
  EXPECT_TRUE(m.has_value());
  return m ? std::count_if(m->nodes.begin(), m->nodes.end(), [&](const Node& n) { return n.op_type == op; }) : 0;
}

// A smooth, signed input with edges, like a normalised image.
Tensor sample_input(std::size_t c, std::size_t h, std::size_t w) {
  Tensor t{{1, c, h, w}, std::vector<float>(c * h * w)};
  // The values are the same on each run. Runs of seven are raised by 0.8 once in 77 values, at 0
  // to 6, then 77 to 83, which makes the sharp edges.
  for (std::size_t i = 0; i < t.data.size(); ++i)
    t.data[i] = static_cast<float>(std::sin(i * 0.013) * std::cos(i * 0.0007) + ((i / 7) % 11 == 0 ? 0.8 : 0.0));
  return t;
}

float largest_difference(const std::string& a, const std::string& b, const Tensor& input) {
  auto ea = create_engine(bytes_of(a), EngineConfig{.thread_count = 1});
  auto eb = create_engine(bytes_of(b), EngineConfig{.thread_count = 1});
  // Infinity is above any tolerance, so an engine that cannot be created, a failed run or
  // differing shapes all fail the caller's comparison.
  if (!ea || !eb) return INFINITY;
  auto ra = run_inference(*ea, input);
  auto rb = run_inference(*eb, input);
  if (!ra || !rb || ra->shape != rb->shape) return INFINITY;
  float d = 0;
  for (std::size_t i = 0; i < ra->data.size(); ++i) d = std::max(d, std::abs(ra->data[i] - rb->data[i]));
  return d;
}

// A small model written field by field: Constant nodes and layers in the
// default domain, one input `x` and the named outputs.
class Builder {
 public:
  explicit Builder(int opset) : opset_(opset) {}

  // Nodes are stored in the order of the calls, and ONNX wants a value produced before it is read,
  // so a constant has to be added before the layer that takes it.
  Builder& constant(const std::string& name, std::vector<std::int64_t> dims, std::vector<float> values) {
    nodes_.push_back(make_constant(name, {std::move(dims), std::move(values)}));
    return *this;
  }
  Builder& node(std::string op, std::vector<std::string> inputs, std::string output,
                std::vector<std::string> attributes = {}) {
    Node n;
    n.op_type = std::move(op);
    n.inputs = std::move(inputs);
    n.outputs = {output};
    // The node is named after its single output, so output is copied here and above, not moved.
    n.name = output;
    n.attributes = std::move(attributes);
    nodes_.push_back(std::move(n));
    return *this;
  }
  Builder& output(std::string name) {
    outputs_.push_back(std::move(name));
    return *this;
  }

  // Builds the model from the inside out: in protobuf a nested message is preceded by its length,
  // so each one is finished before it goes into its parent. Nothing in the builder changes, so
  // more nodes or outputs may be added afterwards and the bytes taken again.
  std::string bytes() const {
    std::string graph;
    for (const Node& n : nodes_) {
      std::string node;
      for (const auto& s : n.inputs) put_bytes(node, 1, s);
      for (const auto& s : n.outputs) put_bytes(node, 2, s);
      put_bytes(node, 3, n.name);
      put_bytes(node, 4, n.op_type);
      for (const auto& a : n.attributes) put_bytes(node, 5, a);
      put_bytes(graph, 1, node);
    }
    put_bytes(graph, 2, "fixture");
    auto value_info = [](const std::string& name, int channels) {
      std::string dims;  // float tensor [1, channels, 5, 5]
      for (int d : {1, channels, 5, 5}) {
        std::string dim;
        put_int(dim, 1, static_cast<std::uint64_t>(d));
        put_bytes(dims, 1, dim);
      }
      std::string tensor;
      put_int(tensor, 1, 1);
      put_bytes(tensor, 2, dims);
      std::string type;
      put_bytes(type, 1, tensor);
      std::string info;
      put_bytes(info, 1, name);
      put_bytes(info, 2, type);
      return info;
    };
    put_bytes(graph, 11, value_info("x", 2));
    // Outputs are all declared as [1, 4, 5, 5], so a value can be named as an output only if it
    // has that shape. The convolution in block keeps 5 x 5 through its padding of 1 and has four
    // filters, so both "c" and "out" fit.
    for (const auto& o : outputs_) put_bytes(graph, 12, value_info(o, 4));
    std::string opset;
    put_bytes(opset, 1, "");
    put_int(opset, 2, static_cast<std::uint64_t>(opset_));
    std::string model;
    put_int(model, 1, 7);  // IR version
    put_bytes(model, 7, graph);
    put_bytes(model, 8, opset);
    return model;
  }

 private:
  int opset_;
  std::vector<Node> nodes_;
  std::vector<std::string> outputs_;
};

std::string ints_attribute(const std::string& name, std::vector<std::int64_t> values) {
  std::string a;
  put_bytes(a, 1, name);
  // The list is written as one field per value, all under the same number, which is how protobuf
  // repeats a field without packing.
  for (auto v : values) put_int(a, 8, static_cast<std::uint64_t>(v));
  put_int(a, 20, 7);
  return a;
}

// Conv -> scale and shift -> hard swish -> scale and shift, as the exported models write it.
Builder block(int opset, bool clip_to_six = true) {
  Builder b(opset);
  std::vector<float> w(4 * 2 * 3 * 3);
  // The cast to int comes before the subtraction because i is unsigned: 0 - 6 would wrap round to
  // a huge number. The weights run from -0.3 to 0.3.
  for (std::size_t i = 0; i < w.size(); ++i) w[i] = 0.05f * static_cast<float>(static_cast<int>(i % 13) - 6);
  b.constant("w", {4, 2, 3, 3}, w)
      .constant("bias", {4}, {0.1f, -0.2f, 0.3f, 0.0f})
      .node("Conv", {"x", "w", "bias"}, "c", {ints_attribute("pads", {1, 1, 1, 1})})
      .constant("s1", {1}, {1.7f})
      .node("Mul", {"s1", "c"}, "c_scaled")
      .constant("b1", {1}, {0.4f})
      .node("Add", {"c_scaled", "b1"}, "y")
      .constant("three", {}, {3.0f})
      .node("Add", {"y", "three"}, "y3");
  // An upper bound of 5 differs from a hard swish once y exceeds 2: at y = 4 it gives 4 * 5 / 6 =
  // 3.33 instead of 4.
  const float hi = clip_to_six ? 6.0f : 5.0f;
  // Clip takes its bounds as inputs from opset 11 on and as attributes before that, so the same
  // chain has to be recognised in two forms.
  if (opset >= 11)
    b.constant("lo", {}, {0.0f}).constant("hi", {}, {hi}).node("Clip", {"y3", "lo", "hi"}, "gate");
  else
    b.node("Clip", {"y3"}, "gate", {float_attribute_bytes("min", 0.0f), float_attribute_bytes("max", hi)});
  return b.node("Mul", {"y", "gate"}, "yg")
      .constant("six", {}, {6.0f})
      .node("Div", {"yg", "six"}, "h")
      .constant("s2", {1}, {0.6f})
      .node("Mul", {"s2", "h"}, "h_scaled")
      .constant("b2", {1}, {-0.25f})
      .node("Add", {"h_scaled", "b2"}, "out")
      .output("out");
}

TEST(ModelSimplify, ChainsAreRewrittenOnlyWhereTheyComputeTheSame) {
  struct Case {
    const char* name;
    std::string bytes;
    SimplifyCounts expected;
  };
  const Case cases[] = {
      {"opset 11, Clip bounds as inputs", block(11).bytes(), {1, 1, 1}},
      {"opset 9, Clip bounds as attributes", block(9).bytes(), {1, 1, 1}},
      // Clipped at 5 it is no hard swish; the affine after it stays too, since
      // its input is no convolution's.
      {"a clip to 5", block(11, false).bytes(), {1, 0, 0}},
      // The convolution's own output is read elsewhere: its weights must stay.
      {"convolution read twice", block(11).output("c").bytes(), {0, 1, 0}},
  };
  const Tensor input = sample_input(2, 5, 5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = simplify_model(c.bytes);
    ASSERT_TRUE(s.has_value()) << s.error();
    EXPECT_EQ(s->counts.folded_affines, c.expected.folded_affines);
    EXPECT_EQ(s->counts.hard_swishes, c.expected.hard_swishes);
    EXPECT_EQ(s->counts.channel_affines, c.expected.channel_affines);
    // Folding constants changes the order of the float operations, so the results may differ by
    // rounding and are not compared bit for bit.
    EXPECT_LT(largest_difference(c.bytes, s->bytes, input), 1e-5f);
  }
  auto s = simplify_model(block(11).bytes());
  ASSERT_TRUE(s.has_value());
  auto m = read_model(s->bytes);
  ASSERT_TRUE(m.has_value());
  std::vector<std::string> layers;
  for (const Node& n : m->nodes)
    if (n.op_type != "Constant") layers.push_back(n.op_type);
  EXPECT_EQ(layers, (std::vector<std::string>{"Conv", "HardSigmoid", "Mul", "BatchNormalization"}));
  // The ten are the four layers above and six constants: weights and bias for the convolution, and
  // four for the batch normalisation.
  EXPECT_EQ(m->nodes.size(), 10u) << "constants no layer reads are dropped";
}

TEST(ModelSimplify, EmbeddedModelsComputeWhatTheirSourcesDo) {
  struct Case {
    const char* file;
    SimplifyCounts expected;
    Tensor input;
  };
  // The counts are fixed for these source models; a replaced model needs new ones, even if it
  // still computes correctly.
  const Case cases[] = {
      {NORLET_OCR_DET_SOURCE, {28, 24, 24}, sample_input(3, 64, 192)},
      {NORLET_OCR_REC_SOURCE, {28, 28, 28}, sample_input(3, 48, 320)},
      {NORLET_OCR_CLS_SOURCE, {0, 18, 0}, sample_input(3, 48, 192)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string source = read_file(c.file);
    auto s = simplify_model(source);
    ASSERT_TRUE(s.has_value()) << s.error();
    EXPECT_EQ(s->counts.folded_affines, c.expected.folded_affines);
    EXPECT_EQ(s->counts.hard_swishes, c.expected.hard_swishes);
    EXPECT_EQ(s->counts.channel_affines, c.expected.channel_affines);
    EXPECT_EQ(count_ops(s->bytes, "Clip"), 0u);
    // The tolerance is ten times that of the small block, since rounding adds up through many more
    // layers.
    EXPECT_LT(largest_difference(source, s->bytes, c.input), 1e-4f);
    // A second pass finds nothing left and changes no byte.
    auto again = simplify_model(s->bytes);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->bytes, s->bytes);
  }
}

TEST(ModelSimplify, BytesThatAreNoModelAreRefused) {
  const std::string model = block(11).bytes();
  // Half a model ends inside its graph, whose stated length then runs past the end of the bytes.
  const std::string cases[] = {"", std::string("\xff\xff\xff", 3), model.substr(0, model.size() / 2),
                               std::string("\x3a\x02\x0a\xff", 4)};
  for (const std::string& bytes : cases) EXPECT_FALSE(simplify_model(bytes).has_value());
}

}  // namespace
}  // namespace norlet::recognition::model
