#pragma once
// The title of a preset: an identifier of the SDK's fixed title table (-1 when unknown) and the
// sequence number a camera attaches to a repeated title ("Custom 2"). The texts are fixed
// English words, not looked up in a string table. An immutable value: any thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class ZVCameraPresetTitle {
 public:
  static constexpr int64_t kUnknownIdentifier = -1;

  ZVCameraPresetTitle() = default;
  ZVCameraPresetTitle(int64_t identifier, std::optional<int64_t> number) : identifier_(identifier), number_(number) {}

  static ZVCameraPresetTitle titleWithIdentifier(int64_t identifier, std::optional<int64_t> number) {
    return {identifier, number};
  }

  int64_t identifier() const { return identifier_; }
  const std::optional<int64_t>& number() const { return number_; }

  // The base text of the identifier, followed by " <number>" when there is one: "Photo 2". An
  // identifier without a text gives the empty base text.
  std::string text() const;
  // This title brought up to date by a newer report: the newer identifier unless it is unknown,
  // the newer number when it has one.
  ZVCameraPresetTitle mergeTitle(const ZVCameraPresetTitle& newer) const;

  // Equal identifiers and numbers (both absent or equal).
  bool operator==(const ZVCameraPresetTitle&) const = default;

 private:
  int64_t identifier_ = kUnknownIdentifier;
  std::optional<int64_t> number_;
};
