/*
 * Puts the camera to sleep or wakes it, with a different wake for each transport. Sleep uses the
 * static description on every transport. Over BLE, waking means connecting to the peripheral, with
 * a limited number of retries; over the control API it means sending Wake-on-LAN packets from a
 * serial queue. Both run on after the execute call has returned, so their blocks hold a shared
 * pointer to the command.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Power/ZVPowerCommand.h"

#include "ZelvoSDK/classes/Camera/BLE/ZVBLECommandSender.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/ZVBLECommandExecutor.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/ZVControlCommandExecutor.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVControlCommandSender.h"
#include "ZelvoSDK/classes/Utilities/BLE/ZVBLEPeripheral.h"
#include "ZelvoSDK/classes/Utilities/WOL/ZVWOLBroadcasterProvider.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

namespace {

// Sleep on every transport, and the legacy wake; the other wakes are the command's own.
constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_PowerId,
    .legacy = ZVLegacyForm{.path = "/morvek/PW"},
    .ble = ZVBLEForm::command(5),
    .control = ZVControlForm{.path = "/zv/zvControl/command/system/sleep"},
};

}  // namespace

// The retry and resend counts are nonzero only for power on, as sleep is sent once through the
// executors.
ZVPowerCommand::ZVPowerCommand(bool powerOn)
    : powerOn_(powerOn),
      queue_(platform::DispatchQueue::createSerial("com.zelvo.sdk.power.command.queue")),
      WOLResendCount_(powerOn ? 1 : 0),
      BLEretryCount_(powerOn ? kBLERetryCount : 0) {}

// The command must be owned by a shared_ptr, because connect and the Wake-on-LAN code call
// shared_from_this.
std::shared_ptr<ZVPowerCommand> ZVPowerCommand::create(bool powerOn) {
  return std::shared_ptr<ZVPowerCommand>(new ZVPowerCommand(powerOn));
}

// The count is the total number of packets, including the first. A count of 3 with an interval of
// 0.5 sends at about 0, 0.5 and 1 second; a count of 0 or less sends none.
std::shared_ptr<ZVPowerCommand> ZVPowerCommand::initWithPowerOnResendCount(int64_t resendCount, double sendInterval) {
  auto command = create(true);
  command->WOLResendCount_ = resendCount;
  command->WOLSendInterval_ = sendInterval;
  return command;
}

const ZVCommandDescription& ZVPowerCommand::description() const { return kDescription; }

ZVRequestArguments ZVPowerCommand::legacyArguments() const { return {.bytes = {powerOn_ ? uint8_t{1} : uint8_t{0}}}; }

// Stops Wake-on-LAN packets that are still due: sendWOLResend reads the flag before it schedules
// or sends anything. The flag is atomic because the packets are sent on another queue.
void ZVPowerCommand::cancel() { cancelled_.store(true); }

void ZVPowerCommand::executeWithBLECommandSender(const std::shared_ptr<ZVBLECommandSender>& sender,
                                                 ZVCommandCompletionBlock completionBlock) {
  if (!powerOn_) {
    ZVBLECommandExecutor::execute(kDescription, {}, sender, std::move(completionBlock));
    return;
  }
  // Waking over BLE goes through the peripheral itself, so it has to exist before connect
  // dereferences it.
  if (!sender || !sender->peripheral()) {
    ZVCommandResponse::completeWithError(
        completionBlock, ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidRequest, "no peripheral to wake"));
    return;
  }
  connect(sender, std::move(completionBlock));
}

// Makes one connection attempt and calls itself again after a failure while retries remain. The
// completion block is moved from attempt to attempt, so the caller hears only the final outcome.
void ZVPowerCommand::connect(const std::shared_ptr<ZVBLECommandSender>& sender,
                             ZVCommandCompletionBlock completionBlock) {
  auto self = shared_from_this();
  sender->peripheral()->connectWithCompletionBlock(
      [self, sender, completionBlock = std::move(completionBlock)](const platform::ErrorPtr& error) mutable {
        if (!error) {
          if (completionBlock) completionBlock(ZVCommandResponse::commandResponseWithData({}, nullptr));
          return;
        }
        // The budget counts retries, not attempts: with 2 left, up to three connections are tried.
        // The Bluetooth error is reported only once the budget is used up.
        if (self->BLEretryCount_.load() <= 0) {
          ZVCommandResponse::completeWithError(completionBlock, ZVSDKError::errorWithBluetoothError(error));
          return;
        }
        self->BLEretryCount_.fetch_sub(1);
        // The pause is spent on the main queue's timer, so no thread is blocked, and the captured
        // command and sender stay alive until the next attempt.
        platform::DispatchQueue::main()->asyncAfter(
            kBLERetryPause, [self, sender, completionBlock = std::move(completionBlock)]() mutable {
              self->connect(sender, std::move(completionBlock));
            });
      });
}

void ZVPowerCommand::executeWithZVControlCommandSender(const std::shared_ptr<ZVControlCommandSender>& sender,
                                                       ZVCommandCompletionBlock completionBlock) {
  if (!powerOn_ || !sender) {
    // Sleep; without a sender the executor refuses.
    ZVControlCommandExecutor::execute(kDescription, {}, sender, std::move(completionBlock));
    return;
  }
  auto broadcaster = ZVWOLBroadcasterProvider::broadcater();
  // A host without a broadcaster is refused here, before any state is changed or any work is
  // queued.
  if (!broadcaster) {
    ZVCommandBase::refuseUnsupported(completionBlock, "Wake-on-LAN is not available on this host");
    return;
  }
  // The addresses are stored before the first block is queued, because sendWOLResend reads them on
  // the queue.
  macAddress_ = sender->macAddress();
  ipAddress_ = sender->ipAddress();
  if (WOLResendCount_ > 0) {
    queue_->async([self = shared_from_this(), count = WOLResendCount_, broadcaster] {
      self->sendWOLResend(count, broadcaster);
    });
  }
  // Completion comes as soon as the packets are queued. Success here says neither that a packet
  // was sent nor that the camera is awake.
  if (completionBlock) completionBlock(ZVCommandResponse::commandResponseWithData({}, nullptr));
}

// Runs on the serial queue and handles one packet, with count including the current one. A count
// of 3 schedules 2, which schedules 1, which schedules nothing.
void ZVPowerCommand::sendWOLResend(int64_t count, std::shared_ptr<ZVWOLBroadcaster> broadcaster) {
  if (cancelled_.load()) return;
  // The next resend is on the clock before this one is counted, so that whoever sees the count
  // can rely on the next one being due one interval from now. The resends keep the command
  // alive, as its caller lets go of it once it has completed.
  if (count > 1) {
    queue_->asyncAfter(WOLSendInterval_, [self = shared_from_this(), count, broadcaster] {
      self->sendWOLResend(count - 1, broadcaster);
    });
  }
  sendCount_.fetch_add(1);
  // An unknown IP address is passed as no value rather than as an empty string.
  broadcaster->sendWOLPacket(macAddress_, ipAddress_.empty() ? std::nullopt : std::optional<std::string>(ipAddress_));
}
