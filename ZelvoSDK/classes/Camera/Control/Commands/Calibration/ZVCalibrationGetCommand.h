#pragma once
// The camera's lens calibration file, as raw bytes; an empty reply is SDK error 9.

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVCalibrationGetCommand : public ZVDescribedCommand {
 public:
  const ZVCommandDescription& description() const override;
};
