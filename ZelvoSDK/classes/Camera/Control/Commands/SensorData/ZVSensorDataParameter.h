#pragma once
// The one parameter of the sensor-data commands: its length travels in one byte, so a parameter
// longer than 255 bytes can't be sent and is refused with SDK error 10 rather than cut. Stateless.

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVCommandDescription.h"

class ZVSensorDataParameter {
 public:
  ZVSensorDataParameter() = delete;

  static constexpr size_t kMaximumLength = 255;

  static ZVRequestArguments arguments(platform::Bytes parameter);
};
