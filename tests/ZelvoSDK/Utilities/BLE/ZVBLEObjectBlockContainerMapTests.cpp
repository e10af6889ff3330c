/*
 * Checks the map from observers to their callback blocks when it changes in the middle of use.
 * Observers are added with blocks that log their calls, and some leave during a round of calls or
 * from their own destructor. Entries are matched by the ownership of the observer, which still
 * works once the object can no longer be locked.
 */
#include "ZelvoSDK/classes/Utilities/BLE/ZVBLEObjectBlockContainerMap.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace platform;

namespace {

TEST(ZVBLEObjectBlockContainerMap, ObserversLeavingInsideACallbackNeitherSkipNorBlockOthers) {
  ZVBLEObjectBlockContainerMap map;
  auto a = std::make_shared<int>(), b = std::make_shared<int>(), c = std::make_shared<int>();
  std::vector<std::string> calls;
  // Both blocks log the name first and then run the optional action, so an observer that removes
  // itself is already in the list.
  auto add = [&](const std::shared_ptr<int>& observer, std::string name, std::function<void()> then = {}) {
    map.setObject(observer, std::make_shared<ZVBLEObjectBlockContainer>(
                                BluetoothUUID("2A24"),
                                [&calls, name, then](std::optional<Bytes>, ErrorPtr) {
                                  calls.push_back(name);
                                  if (then) then();
                                },
                                [&calls, name, then](ErrorPtr) {
                                  calls.push_back(name + " done");
                                  if (then) then();
                                }));
  };
  // `a` removes itself and `c`; every observer of the round is still called.
  add(a, "a", [&] {
    map.removeObject(a);
    map.removeObject(c);
  });
  add(b, "b");
  add(c, "c");
  map.invokeUpdateBlocksWithData(Bytes{1}, nullptr);
  EXPECT_EQ(calls, (std::vector<std::string>{"a", "b", "c"}));
  // Three were added and two left during the round, so only `b` remains for the completions below.
  EXPECT_EQ(map.count(), 1u);

  calls.clear();
  map.invokeCompletionBlocksWithError(nullptr);
  map.invokeCompletionBlocksWithError(nullptr);  // completions run once
  EXPECT_EQ(calls, std::vector<std::string>{"b done"});
}

TEST(ZVBLEObjectBlockContainerMap, AnObserverIsNamedByItsOwnerEvenFromItsDestructor) {
  ZVBLEObjectBlockContainerMap map;
  struct Observer : std::enable_shared_from_this<Observer> {
    ZVBLEObjectBlockContainerMap* map = nullptr;
    // The reference count is already zero here, so shared_from_this() would throw. The weak
    // pointer has expired too, but it still refers to the same control block, which is enough to
    // find the entry by owner.
    ~Observer() {
      if (map) map->removeObject(weak_from_this());
    }
  };
  auto observer = std::make_shared<Observer>();
  auto other = std::make_shared<int>();
  auto container = [] { return std::make_shared<ZVBLEObjectBlockContainer>(BluetoothUUID("2A24"), nullptr, nullptr); };
  map.setObject(observer, container());
  map.setObject(other, container());
  auto replacement = container();
  // A weak pointer and the shared one used before count as the same key, so the count stays at 2
  // and the first container is gone.
  map.setObject(std::weak_ptr<Observer>(observer), replacement);  // the same owner: replaced
  EXPECT_EQ(map.count(), 2u);
  EXPECT_EQ(map.objectForKey(observer), replacement);

  // Armed only now, so the destructor reaches back into the map. The map is declared earlier and
  // therefore outlives the observer.
  observer->map = &map;
  observer.reset();
  EXPECT_EQ(map.count(), 1u);
  EXPECT_TRUE(map.objectForKey(other));
}

}  // namespace
