// A model's graph read for rewriting: its nodes decoded, everything else kept
// as the bytes it came as, so writing it back changes only what was rewritten.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "recognition/model/wire.h"

namespace norlet::recognition::model {

struct Node {
  std::vector<std::string> inputs, outputs;
  std::string name, op_type, domain;
  std::vector<std::string> attributes;  // each an encoded AttributeProto
  std::string kept;                     // the node's other fields (doc strings), as read
  bool removed = false;
};

struct FloatTensor {
  std::vector<std::int64_t> dims;
  std::vector<float> values;
};

// The fields of the model and of its graph point into the bytes read, which
// must outlive the model.
struct Model {
  std::vector<Field> model_fields;
  std::size_t graph_field = 0;
  std::vector<Field> graph_fields;  // without the nodes
  std::size_t nodes_at = 0;         // where in graph_fields the nodes are written
  std::vector<Node> nodes;
  std::vector<std::string> graph_outputs;
  std::int64_t opset = 0;  // of the default domain
};

std::expected<Model, std::string> read_model(std::string_view bytes);
std::string write_model(const Model& model);

// A Constant node's float tensor; nothing for any other node or data type.
std::optional<FloatTensor> constant_value(const Node& node);
// Makes the node a Constant holding `value`, under its present output name.
void set_constant_value(Node& node, const FloatTensor& value);
Node make_constant(const std::string& output, const FloatTensor& value);

std::optional<float> float_attribute(const Node& node, std::string_view name);
std::string float_attribute_bytes(std::string_view name, float value);

}  // namespace norlet::recognition::model
