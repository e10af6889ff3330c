/*
 * Stores observers in a vector searched from the front, with identity decided by ownership instead
 * of address. Released observers are swept out when the map is counted or copied, not at the
 * moment of release. The shared pointers in a snapshot keep a container alive while its callback
 * runs, even if that callback removes it.
 */
#include "ZelvoSDK/classes/Utilities/BLE/ZVBLEObjectBlockContainerMap.h"

#include <algorithm>

namespace {

// Two weak pointers have the same owner when neither orders before the other. This still works
// after the object is gone, when lock() would give null for both.
bool sameOwner(const ZVBLEObserverObject& a, const ZVBLEObserverObject& b) {
  return !a.owner_before(b) && !b.owner_before(a);
}

}  // namespace

std::vector<ZVBLEObjectBlockContainerMap::Entry>::iterator ZVBLEObjectBlockContainerMap::find(
    const ZVBLEObserverObject& observer) {
  return std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return sameOwner(e.first, observer); });
}

void ZVBLEObjectBlockContainerMap::setObject(const ZVBLEObserverObject& observer,
                                             std::shared_ptr<ZVBLEObjectBlockContainer> container) {
  if (auto it = find(observer); it != entries_.end()) {
    it->second = std::move(container);
    return;
  }
  entries_.emplace_back(observer, std::move(container));
}

void ZVBLEObjectBlockContainerMap::removeObject(const ZVBLEObserverObject& observer) {
  if (auto it = find(observer); it != entries_.end()) entries_.erase(it);
}

std::shared_ptr<ZVBLEObjectBlockContainer> ZVBLEObjectBlockContainerMap::objectForKey(
    const ZVBLEObserverObject& observer) const {
  for (const auto& [key, container] : entries_) {
    // A const lookup cannot prune, so it passes over released observers instead.
    if (!key.expired() && sameOwner(key, observer)) return container;
  }
  return nullptr;
}

size_t ZVBLEObjectBlockContainerMap::count() {
  prune();
  return entries_.size();
}

std::vector<std::shared_ptr<ZVBLEObjectBlockContainer>> ZVBLEObjectBlockContainerMap::takeAll() {
  auto all = snapshot();
  entries_.clear();
  return all;
}

void ZVBLEObjectBlockContainerMap::invokeCompletionBlocksWithError(const platform::ErrorPtr& error) {
  for (const auto& container : snapshot()) {
    // The completion leaves the container before it runs, so a nested invocation finds it empty.
    if (auto completion = container->takeCompletionBlock()) completion(error);
  }
}

void ZVBLEObjectBlockContainerMap::invokeUpdateBlocksWithData(const std::optional<platform::Bytes>& data,
                                                              const platform::ErrorPtr& error) {
  for (const auto& container : snapshot()) {
    // Calling an empty std::function would throw.
    if (const auto& update = container->updateBlock()) update(data, error);
  }
}

std::vector<std::shared_ptr<ZVBLEObjectBlockContainer>> ZVBLEObjectBlockContainerMap::snapshot() {
  prune();
  std::vector<std::shared_ptr<ZVBLEObjectBlockContainer>> containers;
  containers.reserve(entries_.size());
  for (const auto& entry : entries_) containers.push_back(entry.second);
  return containers;
}

void ZVBLEObjectBlockContainerMap::prune() {
  std::erase_if(entries_, [](const Entry& e) { return e.first.expired(); });
}
