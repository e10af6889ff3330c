/*
 * Requests the list of all cards over the control API, with the base class's timeout.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMultiCardMediaListCommand.h"

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraMediaListMultiCardParser.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_MediaListEx,
    .control = ZVControlForm{.path = "/zv/zvMediaListEx", .timeout = ZVMediaListCommandBase::kTimeout},
};

}  // namespace

const ZVCommandDescription& ZVMultiCardMediaListCommand::description() const { return kDescription; }

// Supplies a multi-card parser for callers that have none of their own; the inherited constructors
// serve those that do.
ZVMultiCardMediaListCommand::ZVMultiCardMediaListCommand(bool cancelRequest)
    : ZVMediaListCommandBase(cancelRequest, std::make_shared<const ZVCameraMediaListMultiCardParser>()) {}
