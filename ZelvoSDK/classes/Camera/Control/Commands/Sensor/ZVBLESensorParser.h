#pragma once
// Turns the camera's sensor dictionaries (HTTP control API replies) into sensor objects: pages of
// scan results and of the whitelist, and single whitelisted sensors. Every key a type needs must
// be there with a value of its kind (a number where a number is meant, text for names and
// addresses, a number or a boolean for flags; a JSON null counts as missing), else:
// - a scan page, or any of its devices, fails whole: none, SDK error 9 "Error parsing scan
//   results";
// - a whitelist page without one of its own keys fails the same way; at its first bad device it
//   stops and answers the page of the devices before it together with that device's error;
// - a whitelist device fails with SDK error 9 "Error parsing whitelist sensor".
// The messages are keys the host application may translate. Stateless; any thread.

#include <memory>

#include "ZelvoSDK/classes/Models/Values/ZVBLEPairedSensor.h"
#include "ZelvoSDK/classes/Models/Values/ZVBLESensorScanResponse.h"
#include "ZelvoSDK/classes/Models/Values/ZVBLESensorWhitelistResponse.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

class ZVBLESensorParser {
 public:
  ZVBLESensorParser() = delete;

  static std::shared_ptr<const ZVBLESensorScanResponse> parseScanResponseWithDictionary(
      const platform::Value& dictionary, platform::ErrorPtr* error = nullptr);
  static std::shared_ptr<const ZVBLESensorWhitelistResponse> parseWhitelistResponseWithDictionary(
      const platform::Value& dictionary, platform::ErrorPtr* error = nullptr);
  static std::shared_ptr<const ZVBLEPairedSensor> parseWhitelistDeviceWithDictionary(const platform::Value& dictionary,
                                                                                     platform::ErrorPtr* error = nullptr);
};
