/*
 * Checks a list of outputs by changing it and reading it back through its deliveries. The entries
 * are shared pointers to int, so a small helper can turn a delivery into plain numbers and compare
 * membership and order at once.
 */
#include "ZelvoSDK/classes/Camera/Streaming/LTP/ZVOutputList.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Outputs = ZVOutputList<std::shared_ptr<int>>;

std::vector<int> delivered(const Outputs& outputs) {
  std::vector<int> seen;
  outputs.deliver([&](const Outputs::Entries& entries) {
    for (const auto& entry : entries) seen.push_back(*entry);
  });
  return seen;
}

TEST(ZVOutputListTest, AttachKeepsOrderAndIgnoresOneAlreadyThereDetachRemovesIt) {
  Outputs outputs("com.zelvo.test.outputs");
  auto one = std::make_shared<int>(1);
  auto two = std::make_shared<int>(2);
  // The returned number is the list's size after the call, so a repeated attach gives 2 again.
  EXPECT_EQ(outputs.attach(one), 1u);
  EXPECT_EQ(outputs.attach(two), 2u);
  EXPECT_EQ(outputs.attach(one), 2u);
  EXPECT_EQ(delivered(outputs), (std::vector<int>{1, 2}));
  EXPECT_EQ(outputs.detach(one), 1u);
  EXPECT_EQ(outputs.detach(one), 1u) << "detaching what is not there changes nothing";
  EXPECT_EQ(delivered(outputs), std::vector<int>{2});
}

TEST(ZVOutputListTest, ADeliveryKeepsTheListItStartedWith) {
  Outputs outputs("com.zelvo.test.outputs");
  auto one = std::make_shared<int>(1);
  outputs.attach(one);
  // A list replaced after a delivery read it does not change what that delivery holds.
  std::shared_ptr<int> held;
  outputs.deliver([&](const Outputs::Entries& entries) { held = entries.front(); });
  outputs.update([](Outputs::Entries& entries) { entries.clear(); });
  EXPECT_EQ(held, one);
  EXPECT_TRUE(delivered(outputs).empty());
  int visited = 0;
  // Adding 1 makes a visit to an empty list count: 0 + 1 = 1 shows that the callback ran exactly
  // once.
  outputs.exclusive([&](const Outputs::Entries& entries) { visited += static_cast<int>(entries.size()) + 1; });
  EXPECT_EQ(visited, 1);
}

}  // namespace
