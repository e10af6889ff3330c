/*
 * Describes the media list request for both HTTP transports and leaves sending, cancelling and
 * parsing to the base.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMediaListCommand.h"

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraMediaListStandardParser.h"

namespace {

// Only the control form names a timeout; the base sets the same one on the finished request of
// either transport.
constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_MediaList,
    .legacy = ZVLegacyForm{.path = "/zv/zvMediaList", .root = ZVLegacyRoot::Boss, .reply = ZVLegacyReply::JSON},
    .control = ZVControlForm{.path = "/zv/zvMediaList", .timeout = ZVMediaListCommandBase::kTimeout},
};

}  // namespace

const ZVCommandDescription& ZVMediaListCommand::description() const { return kDescription; }

ZVMediaListCommand::ZVMediaListCommand(bool cancelRequest)
    : ZVMediaListCommandBase(cancelRequest, std::make_shared<const ZVCameraMediaListStandardParser>()) {}
