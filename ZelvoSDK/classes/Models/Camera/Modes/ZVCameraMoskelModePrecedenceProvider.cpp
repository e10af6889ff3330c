/*
 * Gives burst 2 and night photo 3, so burst sorts first, and passes every other type to a default
 * provider made for the call, which keeps the rest in step with the default order.
 */
#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraMoskelModePrecedenceProvider.h"

#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraDefaultModePrecedenceProvider.h"

uint64_t ZVCameraMoskelModePrecedenceProvider::precedenceForModeType(ZVCameraModeType type) const {
  switch (type) {
    case ZVCameraModeType_PhotoNight:
      return 3;
    case ZVCameraModeType_PhotoBurst:
      return 2;
    default:
      return ZVCameraDefaultModePrecedenceProvider().precedenceForModeType(type);
  }
}
