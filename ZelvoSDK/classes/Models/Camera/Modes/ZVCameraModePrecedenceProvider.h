#pragma once
// The order of modes inside the SDK-side groups of the mode mapper: lower precedence first.
// Implementations hold nothing; any thread.

#include <cstdint>

#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraModeTypes.h"

class ZVCameraModePrecedenceProvider {
 public:
  virtual ~ZVCameraModePrecedenceProvider() = default;

  // Types without a place in the order (unknown, self-timer photo, settings, playback, broadcast,
  // 16 and above) answer 0.
  virtual uint64_t precedenceForModeType(ZVCameraModeType type) const = 0;
};
