#pragma once
// Pairs the app with the camera over the HTTP control API's secure endpoint, in two phases with a
// PIN code ("c" = start for phase 0, finish for any other; "pin"; "mode" = 1), and completes with
// the camera password of the reply's "password" (null when absent). Any transport failure is SDK
// error 18 over the URL error; a reply that is not a JSON object is SDK error 9 with the reply.
//
// The endpoint's certificate is verified against the one pinned for the camera's identity (its
// MAC address), pinned on first use (ZVCameraCertificatePinStore); a camera without a MAC address
// can't be told apart from another and is refused with SDK error 18 before anything is sent. The
// PIN code and the password are secrets: never logged, never in an error. Not offered over the
// legacy protocol and BLE.

#include <cstdint>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVPairToCameraCommand : public ZVDescribedCommand {
 public:
  ZVPairToCameraCommand(uint64_t pairingPhase, uint64_t pinCode) : pairingPhase_(pairingPhase), pinCode_(pinCode) {}

  uint64_t pairingPhase() const { return pairingPhase_; }
  uint64_t pinCode() const { return pinCode_; }
  const ZVCommandDescription& description() const override;

  void executeWithZVControlCommandSender(const std::shared_ptr<ZVControlCommandSender>& sender,
                                         ZVCommandCompletionBlock completionBlock) override;

 private:
  uint64_t pairingPhase_;
  uint64_t pinCode_;
};
