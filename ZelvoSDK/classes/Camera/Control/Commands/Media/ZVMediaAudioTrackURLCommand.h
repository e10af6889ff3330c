#pragma once
// The address of a media item's audio track, from the camera's metadata endpoint.

#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMediaURLCommand.h"

class ZVMediaAudioTrackURLCommand : public ZVMediaURLCommand {
 public:
  using ZVMediaURLCommand::ZVMediaURLCommand;

  const ZVCommandDescription& description() const override;

 protected:
  std::optional<ControlChoice> controlURL(const ZVCameraMedia& media) const override;
};
