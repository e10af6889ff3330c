/*
 * Describes one fixed query on the media list's path and leaves the sending to the base; the reply
 * has to be a dictionary.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVCameraMetadataSessionFileCommand.h"

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_SessionList,
    .control = ZVControlForm{.path = "/zv/zvMediaList", .query = {{"f", "ses"}}, .requiresDictionary = true},
};

}  // namespace

const ZVCommandDescription& ZVCameraMetadataSessionFileCommand::description() const { return kDescription; }
