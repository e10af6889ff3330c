/*
 * Turns the scan result into query values, or into a refusal when it is null.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorScanResultCommand.h"

#include <string>

#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorReplyReader.h"

ZVRequestArguments ZVBLESensorScanResultCommand::controlArguments() const {
  if (!result_) return ZVBLESensorReplyReader::missingParameter("Scan result parameter required");
  // Order matters: derived descriptions name "device" first, then "address_type".
  return {.query = {result_->address(), std::to_string(result_->addressType())}};
}
