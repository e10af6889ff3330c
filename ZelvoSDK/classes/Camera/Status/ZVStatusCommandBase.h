#pragma once
// The base of every status command: attaching to any kind of updater does nothing, and every
// fetch fails with SDK error 7 "unsupported request", so a command overrides only the
// transports it supports.

#include "ZelvoSDK/classes/Camera/Status/ZVStatusCommand.h"

class ZVStatusCommandBase : public ZVStatusCommand {
 public:
  void registerControlStatusUpdater(const std::shared_ptr<ZVControlStatusUpdater>&) override {}
  void registerLegacyStatusUpdater(const std::shared_ptr<ZVLegacyStatusUpdater>&) override {}
  void registerBLEStatusUpdater(const std::shared_ptr<ZVBLEStatusUpdater>&) override {}
  void unregisterControlStatusUpdater(const std::shared_ptr<ZVControlStatusUpdater>&) override {}
  void unregisterLegacyStatusUpdater(const std::shared_ptr<ZVLegacyStatusUpdater>&) override {}
  void unregisterBLEStatusUpdater(const std::shared_ptr<ZVBLEStatusUpdater>&) override {}

  bool executeWithLegacyStatusUpdater(const std::shared_ptr<ZVLegacyStatusUpdater>& statusUpdater,
                                      platform::Value* status, platform::ErrorPtr* error) override;
  bool executeWithBLEStatusUpdater(const std::shared_ptr<ZVBLEStatusUpdater>& statusUpdater, platform::Value* status,
                                   platform::ErrorPtr* error) override;
  bool executeWithZVControlStatusUpdater(const std::shared_ptr<ZVControlStatusUpdater>& statusUpdater,
                                         platform::Value* status, platform::ErrorPtr* error) override;

  std::string_view identifier() const override { return {}; }

 protected:
  // The refusal every unsupported fetch gives.
  static bool refuse(platform::Value* status, platform::ErrorPtr* error);
};
