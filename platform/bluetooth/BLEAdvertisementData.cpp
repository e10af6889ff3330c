/*
 * Turns an advertisement into a keyed dictionary and reads the service UUIDs back out of one, with
 * UUIDs crossing as strings in both directions.
 */
#include "platform/bluetooth/BLEAdvertisementData.h"

#include "platform/bluetooth/BLEConstants.h"

namespace platform {

Value BLEAdvertisementData::toValue() const {
  Dictionary dictionary;
  if (localName) dictionary.set(Value(kBLEAdvertisementDataLocalNameKey), Value(*localName));
  if (manufacturerData) dictionary.set(Value(kBLEAdvertisementDataManufacturerDataKey), Value(*manufacturerData));
  // An empty list gets no key, so a reader can't tell "none" from "not reported".
  if (!serviceUUIDs.empty()) {
    Value::Array uuids;
    for (const auto& uuid : serviceUUIDs) uuids.emplace_back(uuid.uuidString());
    dictionary.set(Value(kBLEAdvertisementDataServiceUUIDsKey), Value(std::move(uuids)));
  }
  if (!serviceData.empty()) {
    Dictionary data;
    for (const auto& [uuid, bytes] : serviceData) data.set(Value(uuid.uuidString()), Value(bytes));
    dictionary.set(Value(kBLEAdvertisementDataServiceDataKey), Value(std::move(data)));
  }
  // Presence is tested, not the value: a power level of 0 or a connectable flag of false still
  // gets its entry.
  if (txPowerLevel) dictionary.set(Value(kBLEAdvertisementDataTxPowerLevelKey), Value(*txPowerLevel));
  if (isConnectable) dictionary.set(Value(kBLEAdvertisementDataIsConnectableKey), Value(*isConnectable));
  return Value(std::move(dictionary));
}

std::vector<BluetoothUUID> BLEAdvertisementData::serviceUUIDsInValue(const Value& advertisement) {
  std::vector<BluetoothUUID> out;
  const Value* list = advertisement.find(kBLEAdvertisementDataServiceUUIDsKey);
  // A missing key and a value that isn't an array both give an empty result.
  if (!list || !list->arrayPtr()) return out;
  for (const Value& item : *list->arrayPtr()) {
    if (!item.isString()) continue;
    // Unparsable strings are dropped, so the result can be shorter than the list; order is kept.
    if (auto uuid = BluetoothUUID::fromString(item.string())) out.push_back(*uuid);
  }
  return out;
}

}  // namespace platform
