/*
 * Gives the power-on start event its identifier; describedAs supplies the transport forms and
 * ZVMobileEventCommandBase the arguments.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Offload/ZVMobileOffloadPowerOnStartCommand.h"

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

const ZVCommandDescription& ZVMobileOffloadPowerOnStartCommand::description() const {
  static constexpr ZVCommandDescription kDescription = describedAs(kZVCameraCommand_MobileOffloadPowerOnStart);
  return kDescription;
}
