/*
 * Splits a message into fields that view the caller's bytes, and appends fields to a growing
 * string. Both directions rest on the varint: take_varint moves a cursor through the input for
 * keys, lengths and values, and put_varint writes the same form. A nested message stays one run of
 * bytes until it is given to read_fields itself. The typed writers build a Field and go through
 * put_field, so keys are encoded in one place. The message must outlive the fields read from it.
 */
#include "recognition/model/wire.h"

#include <bit>

namespace norlet::recognition::model {

namespace {

// Seven bits per byte, lowest first, with 0x80 meaning that more follow: AC 02 gives 0x2C + (2 <<
// 7) = 300. Fails when the input ends early or a tenth byte still asks for more; `at` has moved
// even then.
bool take_varint(std::string_view in, std::size_t& at, std::uint64_t& value) {
  value = 0;
  for (unsigned shift = 0; shift < 64 && at < in.size(); shift += 7) {
    const auto byte = static_cast<std::uint8_t>(in[at++]);
    value |= std::uint64_t{byte & 0x7Fu} << shift;
    if (byte < 0x80) return true;
  }
  return false;
}

// The caller has checked that n bytes remain; n is at most 8, or the shift would leave the 64
// bits.
std::uint64_t little_endian(std::string_view in, std::size_t at, std::size_t n) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v |= std::uint64_t{static_cast<std::uint8_t>(in[at + i])} << (8 * i);
  return v;
}

}  // namespace

std::optional<std::vector<Field>> read_fields(std::string_view message) {
  std::vector<Field> fields;
  std::size_t at = 0;
  while (at < message.size()) {
    std::uint64_t key = 0;
    // The key is the field number above a three-bit wire type: 0x0A is field 1, type 2. Numbers
    // run from 1 to 2^29 - 1, so the narrowing below loses nothing.
    if (!take_varint(message, at, key) || (key >> 3) == 0 || (key >> 3) > 0x1FFFFFFF) return std::nullopt;
    Field f;
    f.number = static_cast<std::uint32_t>(key >> 3);
    switch (key & 7) {
      case 0:
        f.wire = Wire::Varint;
        if (!take_varint(message, at, f.value)) return std::nullopt;
        break;
      case 1:
        f.wire = Wire::Fixed64;
        if (message.size() - at < 8) return std::nullopt;
        f.value = little_endian(message, at, 8);
        at += 8;
        break;
      case 2: {
        f.wire = Wire::Bytes;
        std::uint64_t n = 0;
        // Compared with what remains, since at + n could wrap for a huge length.
        if (!take_varint(message, at, n) || n > message.size() - at) return std::nullopt;
        f.bytes = message.substr(at, n);
        at += n;
        break;
      }
      case 5:
        f.wire = Wire::Fixed32;
        if (message.size() - at < 4) return std::nullopt;
        f.value = little_endian(message, at, 4);
        at += 4;
        break;
      default:
        return std::nullopt;  // groups are not used by any message read here
    }
    fields.push_back(f);
  }
  return fields;
}

// Occurrences are joined in message order. An absent field gives an empty list; a fixed-width one
// or a cut-off varint gives nothing.
std::optional<std::vector<std::int64_t>> read_int64s(const std::vector<Field>& fields, std::uint32_t number) {
  std::vector<std::int64_t> values;
  for (const Field& f : fields) {
    if (f.number != number) continue;
    if (f.wire == Wire::Varint) {
      // Negative values travel as their 64-bit two's complement, so the cast restores them.
      values.push_back(static_cast<std::int64_t>(f.value));
    } else if (f.wire == Wire::Bytes) {
      std::size_t at = 0;
      while (at < f.bytes.size()) {
        std::uint64_t v = 0;
        if (!take_varint(f.bytes, at, v)) return std::nullopt;
        values.push_back(static_cast<std::int64_t>(v));
      }
    } else {
      return std::nullopt;
    }
  }
  return values;
}

// Zero still writes one byte.
void put_varint(std::string& out, std::uint64_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<char>((value & 0x7F) | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<char>(value));
}

void put_field(std::string& out, const Field& field) {
  // Wire's enumerators are the type codes themselves, so they go into the key as they are.
  put_varint(out, (std::uint64_t{field.number} << 3) | static_cast<std::uint8_t>(field.wire));
  switch (field.wire) {
    case Wire::Varint:
      put_varint(out, field.value);
      break;
    case Wire::Fixed64:
    case Wire::Fixed32:
      for (int i = 0; i < (field.wire == Wire::Fixed64 ? 8 : 4); ++i)
        out.push_back(static_cast<char>((field.value >> (8 * i)) & 0xFF));
      break;
    case Wire::Bytes:
      put_varint(out, field.bytes.size());
      out.append(field.bytes);
      break;
  }
}

void put_bytes(std::string& out, std::uint32_t number, std::string_view bytes) {
  // `bytes` must not view into `out`, which may reallocate while the key and length are written.
  put_field(out, Field{number, Wire::Bytes, 0, bytes});
}

void put_int(std::string& out, std::uint32_t number, std::uint64_t value) {
  put_field(out, Field{number, Wire::Varint, value, {}});
}

void put_float(std::string& out, std::uint32_t number, float value) {
  put_field(out, Field{number, Wire::Fixed32, std::bit_cast<std::uint32_t>(value), {}});
}

}  // namespace norlet::recognition::model
