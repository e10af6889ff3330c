/*
 * Joins a padded model number to the serial number's tail: model 7 and "C3441234" give "071234".
 */
#include "ZelvoSDK/classes/Models/Values/ZVScanResultIdentifier.h"

std::optional<std::string> ZVScanResultIdentifier(uint64_t model, std::string_view serialNumber) {
  // This check also keeps the subtraction below from wrapping around.
  if (serialNumber.size() < kZVScanResultIdentifierSerialLength) return std::nullopt;
  std::string identifier = model < 10 ? "0" + std::to_string(model) : std::to_string(model);
  identifier += serialNumber.substr(serialNumber.size() - kZVScanResultIdentifierSerialLength);
  return identifier;
}
