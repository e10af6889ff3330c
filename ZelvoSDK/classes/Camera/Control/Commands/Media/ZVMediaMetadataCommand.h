#pragma once
// A video's metadata, the oldest generation, over both HTTP transports. The legacy request goes
// to the accessory port and carries the camera's own request type "t" ("dur"), so the sender adds
// no password item to it. Refuses without an item or with unsafe names (SDK error 4 or 10); the
// reply must be a JSON object.

#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMediaCommand.h"

class ZVMediaMetadataCommand : public ZVMediaCommand {
 public:
  using ZVMediaCommand::ZVMediaCommand;

  const ZVCommandDescription& description() const override;
};
