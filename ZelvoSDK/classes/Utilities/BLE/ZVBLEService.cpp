#include "ZelvoSDK/classes/Utilities/BLE/ZVBLEService.h"

#include <algorithm>
#include <utility>

#include "platform/bluetooth/BLEPeripheral.h"
#include "platform/dispatch/QueueCheck.h"

ZVBLEService::ZVBLEService(std::shared_ptr<platform::BLEService> service, platform::DispatchQueuePtr queue)
    : cbService_(std::move(service)), queue_(std::move(queue)) {}

void ZVBLEService::discoverCharacteristics(const std::vector<platform::BluetoothUUID>& characteristicUUIDs,
                                           DiscoverCharacteristicsBlock completionBlock) {
  ZV_DCHECK_ON(queue_);
  // Count the stored keys that were asked for: a request naming one UUID twice never matches and
  // goes to the platform.
  Characteristics selected;
  for (const auto& entry : characteristics_) {
    const std::string& key = entry.first;
    const bool requested = std::any_of(characteristicUUIDs.begin(), characteristicUUIDs.end(),
                                       [&key](const platform::BluetoothUUID& uuid) { return uuid.uuidString() == key; });
    if (requested) selected.push_back(entry.second);
  }
  // Known characteristics are served at once only when no earlier request still waits for the
  // platform; otherwise this one waits its turn, so reads and writes keep the order they were asked in.
  if (!selected.empty() && selected.size() == characteristicUUIDs.size() && discoverCharacteristicBlocks_.empty()) {
    if (completionBlock) completionBlock(std::move(selected), nullptr);
    return;
  }
  if (completionBlock) discoverCharacteristicBlocks_.push_back(std::move(completionBlock));
  if (auto peripheral = cbService_->peripheral()) peripheral->discoverCharacteristics(characteristicUUIDs, cbService_);
}

std::shared_ptr<ZVBLECharacteristic> ZVBLEService::characteristicByUUID(const platform::BluetoothUUID& uuid) const {
  ZV_DCHECK_ON(queue_);
  auto it = characteristics_.find(uuid.uuidString());
  return it == characteristics_.end() ? nullptr : it->second;
}

void ZVBLEService::handleDiscoverCharacteristics(
    const std::vector<std::shared_ptr<platform::BLECharacteristic>>& characteristics, const platform::ErrorPtr& error) {
  ZV_DCHECK_ON(queue_);
  auto wrappers = wrappedCharacteristics(characteristics);
  if (discoverCharacteristicBlocks_.empty()) return;
  auto completion = std::move(discoverCharacteristicBlocks_.front());
  discoverCharacteristicBlocks_.erase(discoverCharacteristicBlocks_.begin());
  completion(std::move(wrappers), error);
}

void ZVBLEService::handleDisconnectWithError(const platform::ErrorPtr& error) {
  ZV_DCHECK_ON(queue_);
  // The platform answers no discovery once the link is gone.
  for (auto& completion : std::exchange(discoverCharacteristicBlocks_, {})) completion({}, error);
  for (const auto& [key, characteristic] : characteristics_) characteristic->handleDisconnectWithError(error);
}

ZVBLEService::Characteristics ZVBLEService::wrappedCharacteristics(
    const std::vector<std::shared_ptr<platform::BLECharacteristic>>& characteristics) {
  ZV_DCHECK_ON(queue_);
  Characteristics wrappers;
  wrappers.reserve(characteristics.size());
  for (const auto& characteristic : characteristics) {
    auto& wrapper = characteristics_[characteristic->uuid().uuidString()];
    if (!wrapper) wrapper = std::make_shared<ZVBLECharacteristic>(characteristic, queue_);
    wrappers.push_back(wrapper);
  }
  return wrappers;
}
