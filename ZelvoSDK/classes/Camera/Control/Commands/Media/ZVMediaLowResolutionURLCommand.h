#pragma once
// The address of a media item's low-resolution file: the proxy of a video (none when it has
// no proxy), the screennail of anything else.

#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMediaURLCommand.h"

class ZVMediaLowResolutionURLCommand : public ZVMediaURLCommand {
 public:
  using ZVMediaURLCommand::ZVMediaURLCommand;

  const ZVCommandDescription& description() const override;

 protected:
  std::optional<LegacyChoice> legacyURL(const ZVCameraMedia& media) const override;
  std::optional<ControlChoice> controlURL(const ZVCameraMedia& media) const override;
};
