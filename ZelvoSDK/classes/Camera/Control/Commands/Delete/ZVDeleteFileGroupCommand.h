#pragma once
// Deletes a whole group (burst, time-lapse, continuous shot) by the group item's path, over the
// HTTP control API only. Refuses without an item or with unsafe names (SDK error 4 or 10).

#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMediaCommand.h"

class ZVDeleteFileGroupCommand : public ZVMediaCommand {
 public:
  using ZVMediaCommand::ZVMediaCommand;

  const ZVCommandDescription& description() const override;
};
