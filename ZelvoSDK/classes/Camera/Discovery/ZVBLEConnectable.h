#pragma once
// The BLE link to a camera found by the BLE scanner: it opens and closes the link to the
// peripheral, pairs the host with the camera (a read of the pairing characteristic, which makes
// the operating system pair), and hands out the BLE command sender and, when the advertisement
// says the camera takes commands and status over BLE, the BLE status updater.
// No lock: the ready flag is atomic and the sender and updater are made under a mutex; BLE
// completions arrive on the main queue.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "ZelvoSDK/classes/Camera/Discovery/ZVConnectable.h"

class ZVBLECameraAdvertisementInfo;
class ZVBLECommandSender;
class ZVBLEPeripheral;
class ZVBLEStatusUpdater;

class ZVBLEConnectable : public ZVConnectable, public std::enable_shared_from_this<ZVBLEConnectable> {
 public:
  static std::shared_ptr<ZVBLEConnectable> create(std::shared_ptr<ZVBLEPeripheral> peripheral,
                                                  std::shared_ptr<const ZVBLECameraAdvertisementInfo> advertisement);
  ~ZVBLEConnectable() override;

  const std::shared_ptr<ZVBLEPeripheral>& peripheral() const { return peripheral_; }
  const std::shared_ptr<const ZVBLECameraAdvertisementInfo>& advertisement() const { return advertisement_; }
  bool isReady() const { return ready_; }

  // The peripheral's identifier, taken at creation.
  std::string identifier() const override { return identifier_; }
  ZVNetworkType networkType() const override { return ZVNetworkTypeBLE; }
  platform::Value properties() const override { return properties_; }
  std::shared_ptr<ZVCommandSender> commandSender() override;
  // None without a peripheral or without BLE command support.
  std::shared_ptr<ZVStatusUpdater> statusUpdater() override;
  void connectWithCompletionBlock(ZVConnectableCompletionBlock completionBlock) override;
  void disconnectWithCompletionBlock(ZVConnectableCompletionBlock completionBlock) override;
  // SDK error 8 before a successful connect (no BLE traffic); 19 when the user declined the
  // pairing (ATT insufficient encryption), 18 for any other failed read.
  void pairWithCompletionBlock(ZVConnectableCompletionBlock completionBlock) override;
  void finish() override { ready_ = false; }

  std::string description() const override;

 private:
  ZVBLEConnectable(std::shared_ptr<ZVBLEPeripheral> peripheral,
                   std::shared_ptr<const ZVBLECameraAdvertisementInfo> advertisement);

  const std::shared_ptr<ZVBLEPeripheral> peripheral_;
  const std::shared_ptr<const ZVBLECameraAdvertisementInfo> advertisement_;
  const std::string identifier_;
  const platform::Value properties_;
  std::atomic<bool> ready_{false};
  std::mutex mutex_;  // guards the two below
  std::shared_ptr<ZVBLECommandSender> commandSender_;
  std::shared_ptr<ZVBLEStatusUpdater> statusUpdater_;
};
