/*
 * Sends a digital zoom level as the single query item of an HTTP control request.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Adjustment/ZVDigitalZoomCommand.h"

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_DigitalZoomSet,
    .control = ZVControlForm{.path = "/zv/zvControl/command/digital_zoom", .query = {"range_pcnt"}},
};

}  // namespace

const ZVCommandDescription& ZVDigitalZoomCommand::description() const { return kDescription; }

// A level that is no number leaves the item out.
ZVRequestArguments ZVDigitalZoomCommand::controlArguments() const {
  // The list keeps one entry even without a value, so it still lines up with the one name in
  // kDescription.
  if (!level_.isNumber()) return {.query = {std::nullopt}};
  return {.query = {level_.description()}};
}
