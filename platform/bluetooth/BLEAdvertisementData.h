#pragma once
// What one advertisement of a peripheral carried, as a backend reports it. The central hands it
// on to its delegate as a dictionary keyed by the kBLEAdvertisementData… constants. A value type.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/bluetooth/BluetoothUUID.h"
#include "platform/foundation/Bytes.h"
#include "platform/foundation/Value.h"

namespace platform {

struct BLEAdvertisementData {
  std::optional<std::string> localName;
  // The company identifier (two bytes, little endian) followed by the maker's data.
  std::optional<Bytes> manufacturerData;
  std::vector<BluetoothUUID> serviceUUIDs;
  std::vector<std::pair<BluetoothUUID, Bytes>> serviceData;
  std::optional<int32_t> txPowerLevel;
  std::optional<bool> isConnectable;

  // The dictionary form; absent fields give no entry, UUIDs appear as their normalised strings.
  Value toValue() const;
  // The service UUIDs listed in a dictionary made by toValue(); entries that are not UUID
  // strings are skipped.
  static std::vector<BluetoothUUID> serviceUUIDsInValue(const Value& advertisement);
};

}  // namespace platform
