/*
 * Decodes a serialized ONNX model into nodes that can be rewritten, and encodes it again.
 * read_model splits the bytes into fields, decodes the nodes and picks out the graph's output
 * names and the default operator set version. write_model passes the other fields through and puts
 * the nodes not marked removed at the position recorded in nodes_at. The constant and attribute
 * helpers work on one node at a time, so a rewriting pass can read and replace values without
 * dealing with the encoding.
 */
#include "recognition/model/graph.h"

#include <bit>
#include <cstring>

namespace norlet::recognition::model {

namespace {

// Field numbers of the model format's messages.
constexpr std::uint32_t kModelGraph = 7, kModelOpsetImport = 8;
constexpr std::uint32_t kOpsetDomain = 1, kOpsetVersion = 2;
constexpr std::uint32_t kGraphNode = 1, kGraphOutput = 12;
constexpr std::uint32_t kValueInfoName = 1;
constexpr std::uint32_t kNodeInput = 1, kNodeOutput = 2, kNodeName = 3, kNodeOpType = 4, kNodeAttribute = 5,
                        kNodeDomain = 7;
constexpr std::uint32_t kAttributeName = 1, kAttributeFloat = 2, kAttributeTensor = 5, kAttributeType = 20;
constexpr std::uint64_t kAttributeTypeFloat = 1, kAttributeTypeTensor = 4;
constexpr std::uint32_t kTensorDims = 1, kTensorDataType = 2, kTensorFloatData = 4, kTensorName = 8,
                        kTensorRawData = 9, kTensorDataLocation = 14;
// The only element type handled here; a tensor of another type reads as nothing.
constexpr std::uint64_t kTensorFloat = 1;

// A missing field and an empty one both give an empty view. Callers rely on this: an operator set
// without a domain is treated as the default one.
std::string_view first_bytes(const std::vector<Field>& fields, std::uint32_t number) {
  for (const Field& f : fields)
    if (f.number == number && f.wire == Wire::Bytes) return f.bytes;
  return {};
}

// Decoded fields are copied into the node's own strings, so nodes, unlike the model's raw fields,
// do not depend on the bytes read.
std::optional<Node> read_node(std::string_view bytes) {
  auto fields = read_fields(bytes);
  if (!fields) return std::nullopt;
  Node n;
  for (const Field& f : *fields) {
    // The fields decoded below are all length-delimited. One with another wire type is kept raw
    // rather than misread.
    if (f.wire != Wire::Bytes) {
      put_field(n.kept, f);
      continue;
    }
    switch (f.number) {
      case kNodeInput: n.inputs.emplace_back(f.bytes); break;
      case kNodeOutput: n.outputs.emplace_back(f.bytes); break;
      case kNodeName: n.name = f.bytes; break;
      case kNodeOpType: n.op_type = f.bytes; break;
      case kNodeAttribute: n.attributes.emplace_back(f.bytes); break;
      case kNodeDomain: n.domain = f.bytes; break;
      default: put_field(n.kept, f);
    }
  }
  return n;
}

// Fields come out grouped by number instead of in the order read, which the encoding allows.
// Inputs keep their own order and empty names are written too, since inputs are positional and an
// empty name stands for an omitted optional one.
std::string write_node(const Node& n) {
  std::string out;
  for (const auto& s : n.inputs) put_bytes(out, kNodeInput, s);
  for (const auto& s : n.outputs) put_bytes(out, kNodeOutput, s);
  if (!n.name.empty()) put_bytes(out, kNodeName, n.name);
  put_bytes(out, kNodeOpType, n.op_type);
  for (const auto& a : n.attributes) put_bytes(out, kNodeAttribute, a);
  if (!n.domain.empty()) put_bytes(out, kNodeDomain, n.domain);
  out += n.kept;
  return out;
}

std::optional<FloatTensor> read_float_tensor(std::string_view bytes) {
  auto fields = read_fields(bytes);
  if (!fields) return std::nullopt;
  FloatTensor t;
  bool is_float = false, raw = false;
  // Type and data location are settled in a pass of their own, because fields may come in any
  // order and the data may precede them.
  for (const Field& f : *fields) {
    if (f.number == kTensorDataType) is_float = f.wire == Wire::Varint && f.value == kTensorFloat;
    if (f.number == kTensorDataLocation && f.value != 0) return std::nullopt;  // data kept outside the file
  }
  auto dims = read_int64s(*fields, kTensorDims);
  if (!is_float || !dims) return std::nullopt;
  t.dims = std::move(*dims);
  for (const Field& f : *fields) {
    if (f.number == kTensorRawData && f.wire == Wire::Bytes) {
      if (f.bytes.size() % sizeof(float)) return std::nullopt;
      // Resizing and copying overwrites values already taken from the float field, and the raw
      // flag skips later ones, so raw data wins in either order.
      t.values.resize(f.bytes.size() / sizeof(float));
      std::memcpy(t.values.data(), f.bytes.data(), f.bytes.size());  // stored little-endian, as this CPU is
      raw = true;
    } else if (f.number == kTensorFloatData && !raw) {
      // Repeated floats come one per field or packed into a byte block. Both forms append, so a
      // mix of them keeps its order.
      if (f.wire == Wire::Fixed32) {
        t.values.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(f.value)));
      } else if (f.wire == Wire::Bytes && f.bytes.size() % sizeof(float) == 0) {
        const std::size_t at = t.values.size();
        t.values.resize(at + f.bytes.size() / sizeof(float));
        std::memcpy(t.values.data() + at, f.bytes.data(), f.bytes.size());
      }
    }
  }
  // The shape must account for each value: {2, 3} needs six. A tensor without dimensions is a
  // scalar and needs one; a zero dimension needs none.
  std::int64_t count = 1;
  for (std::int64_t d : t.dims) count *= d;
  if (count < 0 || static_cast<std::size_t>(count) != t.values.size()) return std::nullopt;
  return t;
}

// Values are written as raw data, whichever form they were read from.
std::string write_float_tensor(const FloatTensor& t, std::string_view name) {
  std::string out;
  for (std::int64_t d : t.dims) put_int(out, kTensorDims, static_cast<std::uint64_t>(d));
  put_int(out, kTensorDataType, kTensorFloat);
  if (!name.empty()) put_bytes(out, kTensorName, name);
  put_bytes(out, kTensorRawData,
            std::string_view(reinterpret_cast<const char*>(t.values.data()), t.values.size() * sizeof(float)));
  return out;
}

std::string tensor_attribute(const FloatTensor& value, std::string_view tensor_name) {
  std::string a;
  put_bytes(a, kAttributeName, "value");
  put_bytes(a, kAttributeTensor, write_float_tensor(value, tensor_name));
  // The type tells readers which value field is set, so it must agree with the tensor field
  // written above.
  put_int(a, kAttributeType, kAttributeTypeTensor);
  return a;
}

// The attribute's fields when it has this name.
std::optional<std::vector<Field>> attribute_named(const std::string& attribute, std::string_view name) {
  auto fields = read_fields(attribute);
  if (!fields || first_bytes(*fields, kAttributeName) != name) return std::nullopt;
  return fields;
}

}  // namespace

std::expected<Model, std::string> read_model(std::string_view bytes) {
  Model m;
  auto fields = read_fields(bytes);
  if (!fields) return std::unexpected("not a model file");
  m.model_fields = std::move(*fields);
  bool have_graph = false;
  for (std::size_t i = 0; i < m.model_fields.size(); ++i) {
    const Field& f = m.model_fields[i];
    if (f.number == kModelGraph && f.wire == Wire::Bytes) {
      // Only one graph is decoded and written back, and graph_field can name only one place for
      // it.
      if (have_graph) return std::unexpected("the model has two graphs");
      m.graph_field = i;
      have_graph = true;
    } else if (f.number == kModelOpsetImport && f.wire == Wire::Bytes) {
      auto opset = read_fields(f.bytes);
      if (!opset) return std::unexpected("unreadable operator set");
      const std::string_view domain = first_bytes(*opset, kOpsetDomain);
      // An absent domain and "ai.onnx" both mean the default operator set. Versions of other
      // domains are ignored, and opset stays 0 when the default one is not declared.
      if (domain.empty() || domain == "ai.onnx")
        for (const Field& o : *opset)
          if (o.number == kOpsetVersion && o.wire == Wire::Varint) m.opset = static_cast<std::int64_t>(o.value);
    }
  }
  if (!have_graph) return std::unexpected("the model has no graph");

  auto graph = read_fields(m.model_fields[m.graph_field].bytes);
  if (!graph) return std::unexpected("unreadable graph");
  bool nodes_placed = false;
  for (const Field& f : *graph) {
    if (f.number == kGraphNode && f.wire == Wire::Bytes) {
      auto node = read_node(f.bytes);
      if (!node) return std::unexpected("unreadable node");
      m.nodes.push_back(std::move(*node));
      // Counts the other fields seen before the first node. Fields name, node, node, output give
      // nodes_at 1 and leave name and output in graph_fields; nodes scattered among other fields
      // are gathered at that one place.
      if (!nodes_placed) m.nodes_at = m.graph_fields.size();
      nodes_placed = true;
      continue;
    }
    // The field is also kept below for writing. The names are noted so that rewriting can tell
    // which tensors must survive under their own name.
    if (f.number == kGraphOutput && f.wire == Wire::Bytes) {
      auto info = read_fields(f.bytes);
      if (!info) return std::unexpected("unreadable graph output");
      m.graph_outputs.emplace_back(first_bytes(*info, kValueInfoName));
    }
    m.graph_fields.push_back(f);
  }
  // With no nodes read, any added later go after the last field.
  if (!nodes_placed) m.nodes_at = m.graph_fields.size();
  return m;
}

std::string write_model(const Model& m) {
  std::string graph;
  // Runs one step past the last field, because nodes_at may equal the field count; stopping
  // earlier would lose the nodes in that case.
  for (std::size_t i = 0; i <= m.graph_fields.size(); ++i) {
    if (i == m.nodes_at)
      for (const Node& n : m.nodes)
        if (!n.removed) put_bytes(graph, kGraphNode, write_node(n));
    if (i < m.graph_fields.size()) put_field(graph, m.graph_fields[i]);
  }
  std::string out;
  for (std::size_t i = 0; i < m.model_fields.size(); ++i) {
    // The rebuilt graph takes the old one's place among the model's fields.
    if (i == m.graph_field)
      put_bytes(out, kModelGraph, graph);
    else
      put_field(out, m.model_fields[i]);
  }
  return out;
}

std::optional<FloatTensor> constant_value(const Node& node) {
  // Exactly one attribute, called "value", is accepted; a Constant that holds its data under
  // another attribute, such as value_float, gives nothing. The removed mark is not checked.
  if (node.op_type != "Constant" || !node.domain.empty() || node.attributes.size() != 1) return std::nullopt;
  auto fields = attribute_named(node.attributes[0], "value");
  if (!fields) return std::nullopt;
  const std::string_view tensor = first_bytes(*fields, kAttributeTensor);
  if (tensor.empty()) return std::nullopt;
  return read_float_tensor(tensor);
}

// Replaces the attributes only. The operator type is left as it is, so the node must already be a
// Constant, or be made one as make_constant does.
void set_constant_value(Node& node, const FloatTensor& value) {
  node.attributes = {tensor_attribute(value, node.outputs.empty() ? std::string_view{} : node.outputs[0])};
}

Node make_constant(const std::string& output, const FloatTensor& value) {
  Node n;
  n.outputs = {output};
  // The node shares its output's name, so a tensor name that no tensor or node uses yet serves for
  // both.
  n.name = output;
  n.op_type = "Constant";
  set_constant_value(n, value);
  return n;
}

// Gives nothing when the attribute is absent; the operator's default is not filled in, so callers
// must decide what absence means.
std::optional<float> float_attribute(const Node& node, std::string_view name) {
  for (const std::string& a : node.attributes)
    if (auto fields = attribute_named(a, name))
      for (const Field& f : *fields)
        if (f.number == kAttributeFloat && f.wire == Wire::Fixed32)
          return std::bit_cast<float>(static_cast<std::uint32_t>(f.value));
  return std::nullopt;
}

std::string float_attribute_bytes(std::string_view name, float value) {
  std::string a;
  put_bytes(a, kAttributeName, name);
  put_float(a, kAttributeFloat, value);
  put_int(a, kAttributeType, kAttributeTypeFloat);
  return a;
}

}  // namespace norlet::recognition::model
