#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMultiCardMediaListCommand.h"

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_MediaListEx,
    .control = ZVControlForm{.path = "/zv/zvMediaListEx", .timeout = ZVMediaListCommandBase::kTimeout},
};

}  // namespace

const ZVCommandDescription& ZVMultiCardMediaListCommand::description() const { return kDescription; }
