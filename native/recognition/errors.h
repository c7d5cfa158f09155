// Error values of the text recognition engine and of its engine layer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace norlet::recognition {

// Failure of the typed engine wrapper.
struct MnnError {
  enum class Kind {
    InvalidParameter,
    OutOfMemory,
    Runtime,
    Unsupported,
    ModelLoading,
    NullPointer,
    ShapeMismatch,
  };

  Kind kind = Kind::Runtime;
  std::string message;  // the text payload of the text-carrying kinds
  std::vector<std::uint64_t> expected;  // ShapeMismatch only
  std::vector<std::uint64_t> actual;    // ShapeMismatch only

  static MnnError invalid_parameter(std::string text) { return {Kind::InvalidParameter, std::move(text), {}, {}}; }
  static MnnError out_of_memory() { return {Kind::OutOfMemory, {}, {}, {}}; }
  static MnnError runtime(std::string text) { return {Kind::Runtime, std::move(text), {}, {}}; }
  static MnnError unsupported() { return {Kind::Unsupported, {}, {}, {}}; }
  static MnnError model_loading(std::string text) { return {Kind::ModelLoading, std::move(text), {}, {}}; }
  static MnnError null_pointer() { return {Kind::NullPointer, {}, {}, {}}; }
  static MnnError shape_mismatch(std::vector<std::uint64_t> expected, std::vector<std::uint64_t> actual) {
    return {Kind::ShapeMismatch, {}, std::move(expected), std::move(actual)};
  }

  std::string text() const;
};

// Failure of the whole recognition engine; its display text is what callers log.
struct OcrError {
  enum class Kind {
    MnnInference,
    ImageProcessing,
    Io,
    InvalidParameter,
    ModelLoading,
    Preprocessing,
    Postprocessing,
    Detection,
    Recognition,
    NotInitialized,
    Charset,
  };

  Kind kind = Kind::Recognition;
  std::string message;

  static OcrError from(const MnnError& e) { return {Kind::MnnInference, e.text()}; }
  static OcrError preprocessing(std::string text) { return {Kind::Preprocessing, std::move(text)}; }
  static OcrError postprocessing(std::string text) { return {Kind::Postprocessing, std::move(text)}; }
  static OcrError invalid_parameter(std::string text) { return {Kind::InvalidParameter, std::move(text)}; }
  static OcrError charset(std::string text) { return {Kind::Charset, std::move(text)}; }
  static OcrError model_loading(std::string text) { return {Kind::ModelLoading, std::move(text)}; }

  std::string text() const;
};

// "[1, 3, 48, 320]"
std::string shape_text(const std::vector<std::uint64_t>& dims);

}  // namespace norlet::recognition
