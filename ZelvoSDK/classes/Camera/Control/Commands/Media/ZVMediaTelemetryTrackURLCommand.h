#pragma once
// The address of a media item's telemetry track, from the camera's metadata endpoint.

#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMediaURLCommand.h"

class ZVMediaTelemetryTrackURLCommand : public ZVMediaURLCommand {
 public:
  using ZVMediaURLCommand::ZVMediaURLCommand;

  const ZVCommandDescription& description() const override;

 protected:
  std::optional<ControlChoice> controlURL(const ZVCameraMedia& media) const override;
};
