/*
 * Checks that ZVCameraChangeContainsKey finds a key only in the collection of changed keys, and
 * answers false for user info of any other shape tried here.
 */
#include "ZelvoSDK/classes/Models/Values/ZVCameraNotifications.h"

#include <gtest/gtest.h>

namespace {

// Puts the keys under the entry that the tested function reads; the value is passed through
// unchanged, so a case can also supply a wrong kind.
platform::Value changeInfo(platform::Value keys) {
  platform::Dictionary userInfo;
  userInfo.set(platform::Value(kZVKeyValueChangeNewKey), std::move(keys));
  return platform::Value(std::move(userInfo));
}

// Every observer of camera changes asks through this one test, whether the keys come as the
// status change's array or the state notice's set.
TEST(ZVCameraNotificationsTests, AChangeNamesAKeyOnlyAmongItsChangedKeys) {
  platform::Value::Set set;
  set.insert(platform::Value("a"));
  set.insert(platform::Value("b"));
  struct Case {
    const char* name;
    platform::Value userInfo;
    bool containsB;
  };
  // The entry "bb" shows that whole strings are compared, and the bare "b" that a matching string
  // outside a collection does not count.
  const Case cases[] = {
      {"array", changeInfo(platform::Value::array({"a", "b"})), true},
      {"set", changeInfo(platform::Value(set)), true},
      {"array without it", changeInfo(platform::Value::array({"a", "bb"})), false},
      {"empty array", changeInfo(platform::Value(platform::Value::Array{})), false},
      {"not strings", changeInfo(platform::Value::array({1, 2})), false},
      {"keys of another kind", changeInfo(platform::Value("b")), false},
      {"no changed keys", platform::Value::dictionary({{"other", "b"}}), false},
      {"no user info", platform::Value(), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ZVCameraChangeContainsKey(c.userInfo, "b"), c.containsB) << c.name;
  }
}

}  // namespace
