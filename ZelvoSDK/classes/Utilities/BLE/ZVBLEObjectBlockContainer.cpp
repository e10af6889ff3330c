/*
 * Keeps one observer's two callbacks together with the UUID of their characteristic, the update
 * callback for repeated use and the completion for a single one.
 */
#include "ZelvoSDK/classes/Utilities/BLE/ZVBLEObjectBlockContainer.h"

#include <cstdio>
#include <utility>

ZVBLEObjectBlockContainer::ZVBLEObjectBlockContainer(platform::BluetoothUUID characteristicUUID,
                                                     ZVBLEUpdateBlock updateBlock, ZVBLECompletionBlock completionBlock)
    : characteristicUUID_(std::move(characteristicUUID)),
      updateBlock_(std::move(updateBlock)),
      completionBlock_(std::move(completionBlock)) {}

// Map and snapshots share the container, so clearing it here is seen through both; a second call
// returns an empty function, which callers test for.
ZVBLECompletionBlock ZVBLEObjectBlockContainer::takeCompletionBlock() { return std::exchange(completionBlock_, nullptr); }

std::string ZVBLEObjectBlockContainer::description() const {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, "< ZVBLEObjectBlockContainer: %p, characteristicUUID: %s >",
                static_cast<const void*>(this), characteristicUUID_.uuidString().c_str());
  return buffer;
}
