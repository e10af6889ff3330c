/*
 * Describes a reset for the legacy protocol alone, with the constant parameter 2 on "/camera/PT".
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Mode/ZVLegacyCadrixResetCommand.h"

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommandLegacy_ResetCadrix,
    .legacy = ZVLegacyForm{.path = "/camera/PT", .parameter = 2},
};

}  // namespace

const ZVCommandDescription& ZVLegacyCadrixResetCommand::description() const { return kDescription; }
