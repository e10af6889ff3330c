#pragma once
// The camera's list of metadata session files, a JSON object in the media list's layout.

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVCameraMetadataSessionFileCommand : public ZVDescribedCommand {
 public:
  const ZVCommandDescription& description() const override;
};
