// The protocol-buffer wire format, as far as reading and rewriting a model's
// graph needs it: a message is read as its list of fields, each field's bytes
// left where they are, and written back field by field.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace norlet::recognition::model {

enum class Wire : std::uint8_t { Varint = 0, Fixed64 = 1, Bytes = 2, Fixed32 = 5 };

struct Field {
  std::uint32_t number = 0;
  Wire wire = Wire::Varint;
  std::uint64_t value = 0;  // varint and fixed fields
  std::string_view bytes;   // length-delimited fields, inside the message read
};

// Every field of one message in the order written; nothing when the bytes are
// not a well-formed message (a truncated field, an unknown wire type).
std::optional<std::vector<Field>> read_fields(std::string_view message);

// The int64 values of a repeated integer field, packed or not.
std::optional<std::vector<std::int64_t>> read_int64s(const std::vector<Field>& fields, std::uint32_t number);

void put_varint(std::string& out, std::uint64_t value);
void put_field(std::string& out, const Field& field);
void put_bytes(std::string& out, std::uint32_t number, std::string_view bytes);
void put_int(std::string& out, std::uint32_t number, std::uint64_t value);
void put_float(std::string& out, std::uint32_t number, float value);

}  // namespace norlet::recognition::model
