// Mobile offload: the camera hands its new media to the phone app by itself.

#include "ZelvoSDK/classes/Camera/Control/Commands/Offload/ZVMobileOffloadGetStateCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Offload/ZVMobileOffloadNewMediaFlagClearCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Offload/ZVMobileOffloadPowerOnStartCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Offload/ZVMobileOffloadStartCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Offload/ZVMobileOffloadStopCommand.h"
#include "ZelvoSDK/classes/Camera/ZVCamera.h"

// A camera that is already on gets the plain start command, and one that is off gets the power-on
// variant. The flag is the caller's word and is not checked against isOn(). Both paths end in
// send, so the completion hears the error of whichever command was chosen.
void ZVCamera::startMobileOffloadWithPowerOnStatus(bool poweredOn, ErrorCompletion completion) {
  if (poweredOn) {
    send(std::make_shared<ZVMobileOffloadStartCommand>(), std::move(completion));
  } else {
    send(std::make_shared<ZVMobileOffloadPowerOnStartCommand>(), std::move(completion));
  }
}

void ZVCamera::stopMobileOffloadWithCompletion(ErrorCompletion completion) {
  send(std::make_shared<ZVMobileOffloadStopCommand>(), std::move(completion));
}

// Goes through sendForData, unlike its neighbours, so the completion gets the answer's data as
// well as the error.
void ZVCamera::requestMobileOffloadStatusWithCompletion(DataCompletion completion) {
  sendForData(std::make_shared<ZVMobileOffloadGetStateCommand>(), std::move(completion));
}

void ZVCamera::clearMobileOffloadNewMediaFlagWithCompletion(ErrorCompletion completion) {
  send(std::make_shared<ZVMobileOffloadNewMediaFlagClearCommand>(), std::move(completion));
}
