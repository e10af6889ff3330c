#pragma once
// A firmware or description version split at its dots into up to five text components:
// generation, model, major, minor, revision ("KN3.21.01.40.07"). Generation and model together
// are the camera's model code. Parsing is lenient, as versions come from the camera: a missing
// component stays absent, an empty one (two dots in a row) stays an empty text, letters are kept.
// Comparison reads digit runs by value without converting them, so no text overflows it.
// A plain value; any thread.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

class ZVVersion {
 public:
  // Components 1 to 5 in order; later ones are ignored.
  explicit ZVVersion(std::string_view text);
  // Restores what encodeWithCoder wrote; a key without text leaves its component absent.
  explicit ZVVersion(const platform::Dictionary& coder);

  // None for an absent text.
  static std::optional<ZVVersion> versionWithString(std::optional<std::string_view> text);
  // Generation and model from "generation.model", major, minor and revision from the catalogue's
  // "major.minor.revision".
  static ZVVersion versionWithCatalogVersion(std::string_view catalogVersion, std::string_view generationModel);

  const std::optional<std::string>& generation() const { return generation_; }
  const std::optional<std::string>& model() const { return model_; }
  const std::optional<std::string>& major() const { return major_; }
  const std::optional<std::string>& minor() const { return minor_; }
  const std::optional<std::string>& revision() const { return revision_; }

  // The integer value of the component's text (saturating); 0 when absent.
  int64_t majorNumber() const;
  int64_t minorNumber() const;
  int64_t revisionNumber() const;

  // "major.minor", then ".revision" when there is one.
  std::string stringValue() const;
  // "generation." when there is one, "model.major.minor", then ".revision" when there is one.
  // An absent component reads as an empty text.
  std::string fullVersionStringValue() const;
  // "<ZVVersion: address, version: full version>".
  std::string description() const;

  // For names of files and folders, where camera text must not reach unchecked.
  // The model code "generation.model" when the generation is three upper-case letters or digits
  // and the model two digits; else none.
  std::optional<std::string> modelCode() const;
  // fullVersionStringValue when there is a model code and major, minor and any revision are
  // non-empty digit runs; else none.
  std::optional<std::string> fileNameVersionString() const;

  // Model, major and minor present here and equal as texts; revisions too when both have one.
  // The generation plays no part. Not an equivalence: a version without a model equals nothing.
  bool isEqualToVersion(const ZVVersion& other) const;
  // Versions of different generations or models are not ordered (equivalent); otherwise major,
  // minor and revision in turn, each compared numerically when both sides have it.
  std::weak_ordering compare(const ZVVersion& other) const;

  // Each present component under its field name: "generation", "model", "major", "minor",
  // "revision", in that order.
  void encodeWithCoder(platform::Dictionary& coder) const;

 private:
  ZVVersion() = default;

  std::optional<std::string> generation_;
  std::optional<std::string> model_;
  std::optional<std::string> major_;
  std::optional<std::string> minor_;
  std::optional<std::string> revision_;
};
