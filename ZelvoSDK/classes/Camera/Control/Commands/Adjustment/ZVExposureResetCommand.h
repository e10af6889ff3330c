#pragma once
// Puts the live view's exposure back to the camera's own metering: exposure mode 0, no point.
// Only the HTTP control API carries it.

#include <string>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVExposureResetCommand : public ZVDescribedCommand {
 public:
  const ZVCommandDescription& description() const override;
  // "< ZVExposureResetCommand: <address>, identifier: ZVCAMERA_EXPOSURE_SELECT_RESET >".
  std::string debugDescription() const;
};
