/*
 * Pairs its own identifier with the single-file forms of the base; chapters get no separate
 * handling, unlike in ZVDeleteFileCommand.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Delete/ZVDeleteFileCommandV3.h"

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_DeleteFileIdV3,
    .legacy = ZVDeleteFileCommandBase::kLegacyForm,
    .control = ZVDeleteFileCommandBase::kControlForm,
};

}  // namespace

const ZVCommandDescription& ZVDeleteFileCommandV3::description() const { return kDescription; }
