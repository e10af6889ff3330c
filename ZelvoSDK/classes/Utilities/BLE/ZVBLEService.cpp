#include "ZelvoSDK/classes/Utilities/BLE/ZVBLEService.h"

#include <algorithm>
#include <utility>

#include "platform/bluetooth/BLEPeripheral.h"

ZVBLEService::ZVBLEService(std::shared_ptr<platform::BLEService> service) : cbService_(std::move(service)) {}

void ZVBLEService::discoverCharacteristics(const std::vector<platform::BluetoothUUID>& characteristicUUIDs,
                                           DiscoverCharacteristicsBlock completionBlock) {
  // Count the stored keys that were asked for: a request naming one UUID twice never matches and
  // goes to the platform.
  Characteristics selected;
  for (const auto& [key, characteristic] : characteristics_) {
    const bool requested = std::any_of(characteristicUUIDs.begin(), characteristicUUIDs.end(),
                                       [&](const platform::BluetoothUUID& uuid) { return uuid.uuidString() == key; });
    if (requested) selected.push_back(characteristic);
  }
  if (!selected.empty() && selected.size() == characteristicUUIDs.size()) {
    if (completionBlock) completionBlock(std::move(selected), nullptr);
    return;
  }
  if (completionBlock) discoverCharacteristicBlocks_.push_back(std::move(completionBlock));
  if (auto peripheral = cbService_->peripheral()) peripheral->discoverCharacteristics(characteristicUUIDs, cbService_);
}

std::shared_ptr<ZVBLECharacteristic> ZVBLEService::characteristicByUUID(const platform::BluetoothUUID& uuid) const {
  auto it = characteristics_.find(uuid.uuidString());
  return it == characteristics_.end() ? nullptr : it->second;
}

void ZVBLEService::handleDiscoverCharacteristics(
    const std::vector<std::shared_ptr<platform::BLECharacteristic>>& characteristics, const platform::ErrorPtr& error) {
  auto wrappers = wrappedCharacteristics(characteristics);
  if (discoverCharacteristicBlocks_.empty()) return;
  auto completion = std::move(discoverCharacteristicBlocks_.front());
  discoverCharacteristicBlocks_.erase(discoverCharacteristicBlocks_.begin());
  completion(std::move(wrappers), error);
}

void ZVBLEService::handleDisconnectWithError(const platform::ErrorPtr& error) {
  // The platform answers no discovery once the link is gone.
  for (auto& completion : std::exchange(discoverCharacteristicBlocks_, {})) completion({}, error);
  for (const auto& [key, characteristic] : characteristics_) characteristic->handleDisconnectWithError(error);
}

ZVBLEService::Characteristics ZVBLEService::wrappedCharacteristics(
    const std::vector<std::shared_ptr<platform::BLECharacteristic>>& characteristics) {
  Characteristics wrappers;
  wrappers.reserve(characteristics.size());
  for (const auto& characteristic : characteristics) {
    auto& wrapper = characteristics_[characteristic->uuid().uuidString()];
    if (!wrapper) wrapper = std::make_shared<ZVBLECharacteristic>(characteristic);
    wrappers.push_back(wrapper);
  }
  return wrappers;
}
