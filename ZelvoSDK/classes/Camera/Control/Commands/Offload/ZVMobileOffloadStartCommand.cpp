/*
 * Gives the start event its identifier; describedAs supplies the transport forms and
 * ZVMobileEventCommandBase the arguments.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Offload/ZVMobileOffloadStartCommand.h"

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

const ZVCommandDescription& ZVMobileOffloadStartCommand::description() const {
  static constexpr ZVCommandDescription kDescription = describedAs(kZVCameraCommand_MobileOffloadStart);
  return kDescription;
}
