#pragma once
// The lens an item was shot with, as a number and as the letter the newer file names carry.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum ZVCameraMediaPointOfView : uint64_t {
  ZVCameraMediaPointOfViewP = 0,
  ZVCameraMediaPointOfViewFront = 1,
  ZVCameraMediaPointOfViewBack = 2,
  ZVCameraMediaPointOfViewS = 3,
};

// "F" 1, "B" 2, "S" 3; every other text, "P" included, 0.
uint64_t pointOfViewFromString(std::string_view letter);
// 0 "P", 1 "F", 2 "B", 3 "S"; none for any other number.
std::optional<std::string> pointOfViewStringFromValue(uint64_t value);
