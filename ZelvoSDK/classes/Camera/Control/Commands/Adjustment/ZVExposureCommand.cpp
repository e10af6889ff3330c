/*
 * Sends the exposure mode and metering point as three HTTP query values, and offers a text form
 * for logs.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Adjustment/ZVExposureCommand.h"

#include <cstdio>

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "platform/foundation/Value.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_ExposureSelectSet,
    .control = ZVControlForm{.path = "/zv/zvControl/command/liveview/exposure_mode", .query = {"mode", "x", "y"}},
};

}  // namespace

const ZVCommandDescription& ZVExposureCommand::description() const { return kDescription; }

ZVRequestArguments ZVExposureCommand::controlArguments() const {
  // The order must match the names mode, x, y in kDescription.
  return {.query = {std::to_string(mode_), platform::Value(pointOfInterest_.x).description(),
                    platform::Value(pointOfInterest_.y).description()}};
}

std::string ZVExposureCommand::debugDescription() const {
  char text[256];
  // The identifier is printed by length, so it needs no terminating zero. Coordinates are rounded
  // to two decimals here, 0.256 to 0.26, unlike in the request.
  std::snprintf(text, sizeof text,
                "< ZVExposureCommand: %p, identifier: %.*s, mode: %llu, pointOfInterest: (%.2f, %.2f) >",
                static_cast<const void*>(this), static_cast<int>(identifier().size()), identifier().data(),
                static_cast<unsigned long long>(mode_), pointOfInterest_.x, pointOfInterest_.y);
  return text;
}
