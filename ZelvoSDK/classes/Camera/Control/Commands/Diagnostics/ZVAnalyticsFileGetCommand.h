#pragma once
// The camera's analytics file, as raw bytes; an empty reply is SDK error 9.

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVAnalyticsFileGetCommand : public ZVDescribedCommand {
 public:
  const ZVCommandDescription& description() const override;
};
