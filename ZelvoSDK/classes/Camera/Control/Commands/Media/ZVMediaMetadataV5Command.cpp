/*
 * Joins the V5 identifier to the form shared with V4; the base class supplies the "t" value that
 * tells them apart.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMediaMetadataV5Command.h"

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_MediaMetadataV5,
    .control = ZVMediaMetadataCommandBase::kControlForm,
};

}  // namespace

const ZVCommandDescription& ZVMediaMetadataV5Command::description() const { return kDescription; }
