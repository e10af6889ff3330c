#pragma once
// The address of a media item's main file on its storage card.

#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMediaURLCommand.h"

class ZVMediaHighResolutionURLCommand : public ZVMediaURLCommand {
 public:
  using ZVMediaURLCommand::ZVMediaURLCommand;

  const ZVCommandDescription& description() const override;

 protected:
  std::optional<LegacyChoice> legacyURL(const ZVCameraMedia& media) const override;
  std::optional<ControlChoice> controlURL(const ZVCameraMedia& media) const override;
};
