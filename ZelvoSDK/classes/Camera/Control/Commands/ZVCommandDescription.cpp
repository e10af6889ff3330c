#include "ZelvoSDK/classes/Camera/Control/Commands/ZVCommandDescription.h"

#include <string>

#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

ZVRequestArguments ZVRequestArguments::legacyParameter(int64_t value) {
  if (value < 0 || value > 255) {
    return refused(ZVSDKError::errorWithCode(
        ZVSDKErrorCodeInvalidParameter, "value " + std::to_string(value) + " does not fit the one-byte parameter"));
  }
  return {.bytes = {static_cast<uint8_t>(value)}};
}
