#pragma once
// Deletes one file, for cameras that advertise the newer single-file delete; a chaptered video's
// companion files are the camera's business.

#include "ZelvoSDK/classes/Camera/Control/Commands/Delete/ZVDeleteFileCommandBase.h"

class ZVDeleteFileCommandV3 : public ZVDeleteFileCommandBase {
 public:
  using ZVDeleteFileCommandBase::ZVDeleteFileCommandBase;

  const ZVCommandDescription& description() const override;
};
