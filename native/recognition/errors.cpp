/*
 * Turns error values into display text by switching on their kind. An engine-layer error that
 * becomes an OcrError is rendered here first, so its prefix ends up inside the outer one: a
 * runtime error "x" reads "MNN inference error: Runtime error: x".
 */
#include "recognition/errors.h"

namespace norlet::recognition {

std::string shape_text(const std::vector<std::uint64_t>& dims) {
  std::string out = "[";
  for (std::size_t i = 0; i < dims.size(); ++i) {
    // The separator goes before each element but the first, so {1, 3} gives "[1, 3]" and an empty
    // shape gives "[]".
    if (i) out += ", ";
    out += std::to_string(dims[i]);
  }
  return out + "]";
}

std::string MnnError::text() const {
  switch (kind) {
    case Kind::InvalidParameter: return "Invalid parameter: " + message;
    case Kind::OutOfMemory: return "Out of memory";
    case Kind::Runtime: return "Runtime error: " + message;
    case Kind::Unsupported: return "Unsupported operation";
    case Kind::ModelLoading: return "Model loading failed: " + message;
    case Kind::NullPointer: return "Null pointer";
    case Kind::ShapeMismatch:
      return "Shape mismatch: expected " + shape_text(expected) + ", got " + shape_text(actual);
  }
  // Reached only when kind holds a value outside the enumerators. With no default case, a compiler
  // can warn when a new kind is left out.
  return message;
}

std::string OcrError::text() const {
  switch (kind) {
    case Kind::MnnInference: return "MNN inference error: " + message;
    case Kind::ImageProcessing: return "Image processing error: " + message;
    case Kind::Io: return "IO error: " + message;
    case Kind::InvalidParameter: return "Invalid parameter: " + message;
    case Kind::ModelLoading: return "Model loading failed: " + message;
    case Kind::Preprocessing: return "Preprocessing error: " + message;
    case Kind::Postprocessing: return "Postprocessing error: " + message;
    case Kind::Detection: return "Detection error: " + message;
    case Kind::Recognition: return "Recognition error: " + message;
    case Kind::NotInitialized: return "Not initialized: " + message;
    case Kind::Charset: return "Charset parsing error: " + message;
  }
  return message;
}

}  // namespace norlet::recognition
