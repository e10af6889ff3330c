/*
 * Reads a mode type's precedence from a fixed table of 16 entries; type 16 and above gives 0.
 */
#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraDefaultModePrecedenceProvider.h"

#include <iterator>

namespace {

// By mode type 0 to 15.
constexpr uint64_t kPrecedences[] = {0, 1, 1, 2, 3, 1, 1, 2, 0, 3, 2, 3, 0, 0, 0, 1};

}  // namespace

uint64_t ZVCameraDefaultModePrecedenceProvider::precedenceForModeType(ZVCameraModeType type) const {
  return type < std::size(kPrecedences) ? kPrecedences[type] : 0;
}
