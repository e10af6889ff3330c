#pragma once
// The address of a media item's thumbnail, the camera's metadata endpoint with the item's path.

#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMediaURLCommand.h"

class ZVMediaThumbnailURLCommand : public ZVMediaURLCommand {
 public:
  using ZVMediaURLCommand::ZVMediaURLCommand;

  const ZVCommandDescription& description() const override;

 protected:
  std::optional<LegacyChoice> legacyURL(const ZVCameraMedia& media) const override;
  std::optional<ControlChoice> controlURL(const ZVCameraMedia& media) const override;
};
