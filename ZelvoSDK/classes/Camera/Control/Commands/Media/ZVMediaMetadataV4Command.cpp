/*
 * Joins the V4 identifier to the form shared with V5; the base class supplies the "t" value that
 * tells them apart.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMediaMetadataV4Command.h"

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_MediaMetadataV4,
    .control = ZVMediaMetadataCommandBase::kControlForm,
};

}  // namespace

const ZVCommandDescription& ZVMediaMetadataV4Command::description() const { return kDescription; }
