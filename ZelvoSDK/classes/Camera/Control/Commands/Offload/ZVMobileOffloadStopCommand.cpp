/*
 * Gives the stop event its identifier, while describedAs supplies the transport forms and
 * ZVMobileEventCommandBase the arguments.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Offload/ZVMobileOffloadStopCommand.h"

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

const ZVCommandDescription& ZVMobileOffloadStopCommand::description() const {
  static constexpr ZVCommandDescription kDescription = describedAs(kZVCameraCommand_MobileOffloadStop);
  return kDescription;
}
