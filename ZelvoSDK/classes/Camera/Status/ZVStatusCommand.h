#pragma once
// What a status updater is asked to keep current: the standard status, presets, live stream,
// firmware update, media offload, Bluetooth-classic pairing and connection. A command attaches
// itself to an updater of each kind it supports (a poll task, or the camera's notifications) and
// can fetch once, synchronously. Updaters call the register operations on their own queues; the
// execute operations block the calling thread and must not run on the queue their replies
// arrive on (each command's header says which).

#include <memory>
#include <string_view>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

class ZVControlStatusUpdater;
class ZVLegacyStatusUpdater;
class ZVBLEStatusUpdater;

class ZVStatusCommand {
 public:
  virtual ~ZVStatusCommand() = default;

  virtual void registerControlStatusUpdater(const std::shared_ptr<ZVControlStatusUpdater>& statusUpdater) = 0;
  virtual void registerLegacyStatusUpdater(const std::shared_ptr<ZVLegacyStatusUpdater>& statusUpdater) = 0;
  virtual void registerBLEStatusUpdater(const std::shared_ptr<ZVBLEStatusUpdater>& statusUpdater) = 0;
  virtual void unregisterControlStatusUpdater(const std::shared_ptr<ZVControlStatusUpdater>& statusUpdater) = 0;
  virtual void unregisterLegacyStatusUpdater(const std::shared_ptr<ZVLegacyStatusUpdater>& statusUpdater) = 0;
  virtual void unregisterBLEStatusUpdater(const std::shared_ptr<ZVBLEStatusUpdater>& statusUpdater) = 0;

  // Fetch once. True on success; the snapshot dictionary and the error go to the out-parameters
  // that are given (either may be null).
  virtual bool executeWithLegacyStatusUpdater(const std::shared_ptr<ZVLegacyStatusUpdater>& statusUpdater,
                                              platform::Value* status, platform::ErrorPtr* error) = 0;
  virtual bool executeWithBLEStatusUpdater(const std::shared_ptr<ZVBLEStatusUpdater>& statusUpdater,
                                           platform::Value* status, platform::ErrorPtr* error) = 0;
  virtual bool executeWithZVControlStatusUpdater(const std::shared_ptr<ZVControlStatusUpdater>& statusUpdater,
                                                 platform::Value* status, platform::ErrorPtr* error) = 0;

  // The identifier of the command's class (a kZVCameraCommand_ constant), by which updaters
  // decide what they can carry; empty for none.
  virtual std::string_view identifier() const = 0;
};

using ZVStatusCommandPtr = std::shared_ptr<ZVStatusCommand>;
