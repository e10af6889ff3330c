/*
 * Converts between lens letters and numbers, with different fallbacks: an unknown letter,
 * lower-case "f" included, becomes P, while an unknown number has no letter, so it is not mistaken
 * for P.
 */
#include "ZelvoSDK/classes/Models/Values/MediaNaming/ZVCameraMediaPointOfView.h"

uint64_t pointOfViewFromString(std::string_view letter) {
  if (letter == "F") return ZVCameraMediaPointOfViewFront;
  if (letter == "B") return ZVCameraMediaPointOfViewBack;
  if (letter == "S") return ZVCameraMediaPointOfViewS;
  return ZVCameraMediaPointOfViewP;
}

std::optional<std::string> pointOfViewStringFromValue(uint64_t value) {
  switch (value) {
    case ZVCameraMediaPointOfViewP: return "P";
    case ZVCameraMediaPointOfViewFront: return "F";
    case ZVCameraMediaPointOfViewBack: return "B";
    case ZVCameraMediaPointOfViewS: return "S";
    default: return std::nullopt;
  }
}
