#pragma once
// Switches the camera's access point on over BLE and waits until the camera reports it up: writes
// the byte 1 to the access point's power characteristic and follows the one-byte states that its
// state characteristic notifies. State 3 is up (success, reported 1.5 seconds later on the main
// queue, so that the access point takes connections when the caller goes on); state 0 right
// after 1 or 2 is a failed start (SDK error 8); any other state waits. 10 seconds without a
// notification end it with SDK error 3. Runs as one request task on the sender's queue; every
// callback and the completion are on the main queue. The HTTP control API refuses with its own
// message; the legacy protocol is not offered.

#include <cstdint>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVWiFiAPEnableCommand : public ZVDescribedCommand {
 public:
  static constexpr double kSilenceTimeout = 10.0;
  static constexpr double kCompletionDelay = 1.5;
  static constexpr uint8_t kStateUp = 3;

  const ZVCommandDescription& description() const override;

  void executeWithBLECommandSender(const std::shared_ptr<ZVBLECommandSender>& sender,
                                   ZVCommandCompletionBlock completionBlock) override;
};
