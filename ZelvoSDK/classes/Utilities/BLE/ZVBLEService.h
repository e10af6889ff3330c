#pragma once
// One discovered service of a BLE peripheral with the wrappers of its discovered
// characteristics. Characteristic discoveries that the platform must answer are queued and
// answered first in, first out; known characteristics are served without asking the platform.
// Runs on the BLE central's queue only (given at creation, and checked); completions are called
// synchronously there.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ZelvoSDK/classes/Utilities/BLE/ZVBLECharacteristic.h"
#include "platform/bluetooth/BLEService.h"
#include "platform/bluetooth/BluetoothUUID.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Error.h"

class ZVBLEService {
 public:
  using Characteristics = std::vector<std::shared_ptr<ZVBLECharacteristic>>;
  using DiscoverCharacteristicsBlock = std::function<void(Characteristics characteristics, platform::ErrorPtr error)>;

  ZVBLEService(std::shared_ptr<platform::BLEService> service, platform::DispatchQueuePtr queue);

  const std::string& UUIDString() const { return cbService_->uuid().uuidString(); }
  const platform::BluetoothUUID& UUID() const { return cbService_->uuid(); }
  const std::shared_ptr<platform::BLEService>& cbService() const { return cbService_; }

  // Served at once when every requested UUID is known; otherwise the platform is asked, and its
  // answer brings every characteristic the service holds by then.
  void discoverCharacteristics(const std::vector<platform::BluetoothUUID>& characteristicUUIDs,
                               DiscoverCharacteristicsBlock completionBlock);
  std::shared_ptr<ZVBLECharacteristic> characteristicByUUID(const platform::BluetoothUUID& uuid) const;

  void handleDiscoverCharacteristics(const std::vector<std::shared_ptr<platform::BLECharacteristic>>& characteristics,
                                     const platform::ErrorPtr& error);
  // Answers pending discoveries with `error`, then hands it to every characteristic.
  void handleDisconnectWithError(const platform::ErrorPtr& error);
  // The wrappers of these characteristics, in order, making the missing ones.
  Characteristics wrappedCharacteristics(const std::vector<std::shared_ptr<platform::BLECharacteristic>>& characteristics);

 private:
  std::shared_ptr<platform::BLEService> cbService_;
  const platform::DispatchQueuePtr queue_;
  std::map<std::string, std::shared_ptr<ZVBLECharacteristic>, std::less<>> characteristics_;  // by UUID string
  std::vector<DiscoverCharacteristicsBlock> discoverCharacteristicBlocks_;
};
