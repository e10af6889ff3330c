/*
 * Asks the metadata endpoint about one item, over either HTTP transport, using only the constant
 * description below.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMediaMetadataCommand.h"

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

// The two transports share a path but not the request type: "dur" goes to a legacy camera,
// "videoinfo" over the control API. Only the control form sets a timeout here.
constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_MediaMetadata,
    .legacy = ZVLegacyForm{.path = "/zv/zvMediaMetadata",
                           .root = ZVLegacyRoot::Boss,
                           .query = {ZVQueryItemForm::filePath("p"), {"t", "dur"}},
                           .reply = ZVLegacyReply::JSON,
                           .requiresDictionary = true},
    .control = ZVControlForm{.path = "/zv/zvMediaMetadata",
                             .query = {ZVQueryItemForm::filePath("p"), {"t", "videoinfo"}},
                             .requiresDictionary = true,
                             .timeout = 45},
};

}  // namespace

const ZVCommandDescription& ZVMediaMetadataCommand::description() const { return kDescription; }
