/*
 * Turns a packed buffer into a one-parameter request, or into a refusal that carries the error in
 * place of the parameter.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/SensorData/ZVSensorDataParameter.h"

#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

ZVRequestArguments ZVSensorDataParameter::arguments(platform::Bytes parameter) {
  // The limit itself is allowed: 255 bytes pass, 256 are refused.
  if (parameter.size() > kMaximumLength) {
    return ZVRequestArguments::refused(ZVSDKError::errorWithCode(
        ZVSDKErrorCodeInvalidParameter, "sensor data parameter longer than " + std::to_string(kMaximumLength) + " bytes"));
  }
  return {.parameters = {std::move(parameter)}};
}
