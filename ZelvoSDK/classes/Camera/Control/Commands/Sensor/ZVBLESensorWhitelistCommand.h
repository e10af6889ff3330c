#pragma once
// Reads one page of the camera's whitelist of paired sensors, from `index` when one is given:
// completes with a ZVBLESensorWhitelistResponse in the object slot; after a bad device, with the
// parser's error, whose developer data is the page of the devices before it. HTTP control API only.

#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorListPageCommand.h"

class ZVBLESensorWhitelistCommand : public ZVBLESensorListPageCommand {
 public:
  explicit ZVBLESensorWhitelistCommand(std::optional<int64_t> index) : ZVBLESensorListPageCommand(index) {}

  const ZVCommandDescription& description() const override;

 protected:
  ZVBLESensorReplyReader::Reader pageReader() const override;
};
