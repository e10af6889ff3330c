// Exposure: where and how the live view meters, and the Zipflow 1x speed.

#include "ZelvoSDK/classes/Camera/Control/Commands/Adjustment/ZVExposureCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Adjustment/ZVExposureResetCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Adjustment/ZVZipflowSpeed1XCommand.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Camera/ZVCamera.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraStatusKeys.h"

// Reads the live view metering from the store and changes it by command. One exposure command
// carries both the mode and the point, so each of the two setters takes the half it is not given
// from the last reported state.
bool ZVCamera::isExposureSupported() const { return isCommandSupported(kZVCameraCommand_ExposureSelectSet); }

// Without a command sender manager the answer is false.
bool ZVCamera::isExposureAvailable() const {
  const auto manager = commandSenderManager();
  return manager && manager->canProcessCommandWithIdentifier(kZVCameraCommand_ExposureSelectSet);
}

uint64_t ZVCamera::exposureMode() const { return storeUnsigned(kZVCameraStatus_LiveviewExposureSelectType, 0); }

// Mode 0 is taken as off, and so is a mode that was never reported.
bool ZVCamera::isExposureEnabled() const { return isExposureSupported() && exposureMode() != 0; }

platform::Point ZVCamera::exposurePointOfInterest() const {
  // The camera reports single-precision coordinates.
  const auto coordinate = [this](std::string_view key) {
    const auto value = valueForSettingsKey(key);
    // Read as a float and then widened, so the point keeps the camera's own precision; a missing
    // coordinate becomes 0.
    return value ? static_cast<double>(value->toFloat()) : 0.0;
  };
  return {coordinate(kZVCameraStatus_LiveviewExposureSelectX), coordinate(kZVCameraStatus_LiveviewExposureSelectY)};
}

// Keeps the last reported point, or (0, 0) if there is none.
void ZVCamera::setExposureMode(uint64_t mode, ErrorCompletion completion) {
  send(std::make_shared<ZVExposureCommand>(mode, exposurePointOfInterest()), std::move(completion));
}

// Keeps the last reported mode. If that is 0, the command carries mode 0 along with the new point.
void ZVCamera::setExposurePointOfInterest(platform::Point point, ErrorCompletion completion) {
  send(std::make_shared<ZVExposureCommand>(exposureMode(), point), std::move(completion));
}

void ZVCamera::resetExposureWithCompletion(ErrorCompletion completion) {
  send(std::make_shared<ZVExposureResetCommand>(), std::move(completion));
}

void ZVCamera::setZipflowSpeed1X(bool enable, ErrorCompletion completion) {
  send(std::make_shared<ZVZipflowSpeed1XCommand>(enable), std::move(completion));
}
