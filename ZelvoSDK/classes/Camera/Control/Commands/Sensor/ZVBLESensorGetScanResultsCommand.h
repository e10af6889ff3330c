#pragma once
// Reads one page of the camera's sensor scan results, from `index` when one is given: completes
// with a ZVBLESensorScanResponse in the object slot, or the parser's error. HTTP control API only.

#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorListPageCommand.h"

class ZVBLESensorGetScanResultsCommand : public ZVBLESensorListPageCommand {
 public:
  explicit ZVBLESensorGetScanResultsCommand(std::optional<int64_t> index) : ZVBLESensorListPageCommand(index) {}

  const ZVCommandDescription& description() const override;

 protected:
  ZVBLESensorReplyReader::Reader pageReader() const override;
};
