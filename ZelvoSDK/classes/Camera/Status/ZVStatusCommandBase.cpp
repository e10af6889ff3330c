/*
 * Gives every fetch the same refusal, so a command that overrides none of the three reports
 * failure on each transport.
 */
#include "ZelvoSDK/classes/Camera/Status/ZVStatusCommandBase.h"

#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

// Either out-parameter may be null. A given status is reset to a default Value, so a caller never
// reads an earlier result next to the error. The fixed false lets each fetch return this call
// directly.
bool ZVStatusCommandBase::refuse(platform::Value* status, platform::ErrorPtr* error) {
  if (status != nullptr) *status = platform::Value();
  if (error != nullptr) *error = ZVSDKError::unsupportedErrorWithMessage("unsupported request");
  return false;
}

bool ZVStatusCommandBase::executeWithLegacyStatusUpdater(const std::shared_ptr<ZVLegacyStatusUpdater>&,
                                                         platform::Value* status, platform::ErrorPtr* error) {
  return refuse(status, error);
}

bool ZVStatusCommandBase::executeWithBLEStatusUpdater(const std::shared_ptr<ZVBLEStatusUpdater>&,
                                                      platform::Value* status, platform::ErrorPtr* error) {
  return refuse(status, error);
}

bool ZVStatusCommandBase::executeWithZVControlStatusUpdater(const std::shared_ptr<ZVControlStatusUpdater>&,
                                                            platform::Value* status, platform::ErrorPtr* error) {
  return refuse(status, error);
}
