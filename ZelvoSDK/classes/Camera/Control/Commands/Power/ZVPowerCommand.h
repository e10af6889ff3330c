#pragma once
// Puts the camera to sleep or wakes it. Sleep is one request on every transport. Waking differs:
// - legacy protocol: the accessory's power request with parameter 1;
// - BLE: reconnects the peripheral, retrying a failed attempt up to BLEretryCount times after a
//   short pause; the last failure is mapped like every BLE error;
// - HTTP control API: Wake-on-LAN packets to the camera's MAC and IP address through the host's
//   broadcaster (ZVWOLBroadcasterProvider), WOLResendCount of them, WOLSendInterval seconds
//   apart, on the command's own serial queue; it completes at once with an empty response, or
//   with SDK error 7 when the host has no broadcaster (nothing could be sent).
//
// Made by create(); one object serves one execution. cancel() drops the resends still to come.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"
#include "platform/dispatch/DispatchQueue.h"

class ZVWOLBroadcaster;

class ZVPowerCommand : public ZVDescribedCommand, public std::enable_shared_from_this<ZVPowerCommand> {
 public:
  static constexpr int64_t kBLERetryCount = 5;
  // Seconds between two BLE reconnection attempts.
  static constexpr double kBLERetryPause = 0.5;

  // Wake (true) or sleep: waking sends one Wake-on-LAN packet and retries BLE 5 times.
  static std::shared_ptr<ZVPowerCommand> create(bool powerOn);
  // Wake, with `resendCount` Wake-on-LAN packets `sendInterval` seconds apart.
  static std::shared_ptr<ZVPowerCommand> initWithPowerOnResendCount(int64_t resendCount, double sendInterval);

  bool powerOn() const { return powerOn_; }
  int64_t WOLResendCount() const { return WOLResendCount_; }
  double WOLSendInterval() const { return WOLSendInterval_; }
  int64_t BLEretryCount() const { return BLEretryCount_.load(); }
  // Wake-on-LAN packets sent so far.
  int64_t sendCount() const { return sendCount_.load(); }
  const platform::DispatchQueuePtr& queue() const { return queue_; }

  void cancel();

  const ZVCommandDescription& description() const override;

  void executeWithBLECommandSender(const std::shared_ptr<ZVBLECommandSender>& sender,
                                   ZVCommandCompletionBlock completionBlock) override;
  void executeWithZVControlCommandSender(const std::shared_ptr<ZVControlCommandSender>& sender,
                                         ZVCommandCompletionBlock completionBlock) override;

 protected:
  ZVRequestArguments legacyArguments() const override;

 private:
  explicit ZVPowerCommand(bool powerOn);

  void connect(const std::shared_ptr<ZVBLECommandSender>& sender, ZVCommandCompletionBlock completionBlock);
  // On the command's queue.
  void sendWOLResend(int64_t count, std::shared_ptr<ZVWOLBroadcaster> broadcaster);

  const bool powerOn_;
  const platform::DispatchQueuePtr queue_;
  int64_t WOLResendCount_;
  double WOLSendInterval_ = 0;
  std::string macAddress_;
  std::string ipAddress_;
  std::atomic<int64_t> BLEretryCount_;
  std::atomic<int64_t> sendCount_{0};
  std::atomic<bool> cancelled_{false};
};
