#pragma once
// The address of a photo's RAW companion file; none when it has none. The HTTP control API only.

#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMediaURLCommand.h"

class ZVRAWPhotoURLCommand : public ZVMediaURLCommand {
 public:
  using ZVMediaURLCommand::ZVMediaURLCommand;

  const ZVCommandDescription& description() const override;

 protected:
  std::optional<ControlChoice> controlURL(const ZVCameraMedia& media) const override;
};
