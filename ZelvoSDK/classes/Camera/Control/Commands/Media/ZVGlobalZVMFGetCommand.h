#pragma once
// The global telemetry block (ZVMF) of a media file, as raw bytes, over the HTTP control API
// only. Refuses without an item or with unsafe names (SDK error 4 or 10); an empty reply is SDK
// error 9.

#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMediaCommand.h"

class ZVGlobalZVMFGetCommand : public ZVMediaCommand {
 public:
  using ZVMediaCommand::ZVMediaCommand;

  const ZVCommandDescription& description() const override;
};
