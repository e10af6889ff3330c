#pragma once
// The camera's geometric lens calibration, as raw bytes; an empty reply is SDK error 9.

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVGeoCalibrationGetCommand : public ZVDescribedCommand {
 public:
  const ZVCommandDescription& description() const override;
};
