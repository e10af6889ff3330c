#pragma once
// The observers of one characteristic: observer object (held weakly) to its callbacks. An
// observer that is released drops out by itself. The invoke operations call every observer's
// callbacks over a snapshot, so a callback may add or remove observers, itself included, without
// any other observer being skipped. Used on the BLE central's queue.

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "ZelvoSDK/classes/Utilities/BLE/ZVBLEObjectBlockContainer.h"
#include "platform/foundation/Bytes.h"
#include "platform/foundation/Error.h"

// An observer is named by any shared object it owns (usually itself): a weak pointer made from a
// std::shared_ptr or weak_from_this(), compared by owner. A released observer's weak_from_this()
// still names its registration, so a destructor may unregister.
using ZVBLEObserverObject = std::weak_ptr<const void>;

class ZVBLEObjectBlockContainerMap {
 public:
  // Replaces the observer's earlier container, keeping its place.
  void setObject(const ZVBLEObserverObject& observer, std::shared_ptr<ZVBLEObjectBlockContainer> container);
  void removeObject(const ZVBLEObserverObject& observer);
  std::shared_ptr<ZVBLEObjectBlockContainer> objectForKey(const ZVBLEObserverObject& observer) const;
  // Observers still alive.
  size_t count();
  // Empties the map and hands out the containers of the observers still alive, oldest first.
  std::vector<std::shared_ptr<ZVBLEObjectBlockContainer>> takeAll();

  // Calls every completion that is still set, once, clearing it.
  void invokeCompletionBlocksWithError(const platform::ErrorPtr& error);
  void invokeUpdateBlocksWithData(const std::optional<platform::Bytes>& data, const platform::ErrorPtr& error);

 private:
  using Entry = std::pair<ZVBLEObserverObject, std::shared_ptr<ZVBLEObjectBlockContainer>>;
  std::vector<Entry>::iterator find(const ZVBLEObserverObject& observer);
  std::vector<std::shared_ptr<ZVBLEObjectBlockContainer>> snapshot();
  void prune();

  std::vector<Entry> entries_;  // in registration order
};
