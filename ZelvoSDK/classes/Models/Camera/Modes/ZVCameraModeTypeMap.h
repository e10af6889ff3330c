#pragma once
// The flat numbering of modes (the camera protocol's flat-mode enumeration, 4 to 27) as mode
// types. A fixed table; any thread.

#include <cstdint>

#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraModeTypes.h"

class ZVCameraModeTypeMap {
 public:
  // ZVCameraModeType_Unknown outside 4 to 27 and for the values in between that name no mode.
  static ZVCameraModeType modeTypeByFlatValue(int32_t flatValue);
};
