#include "ZelvoSDK/classes/Models/Values/ZVScanResultIdentifier.h"

#include <gtest/gtest.h>

namespace {

TEST(ZVScanResultIdentifierTest, TwoModelDigitsThenTheLastFourSerialCharacters) {
  struct Case {
    uint64_t model;
    const char* serial;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {7, "C3441120A1B2", "07A1B2"},
      {55, "C3441120A1B2", "55A1B2"},
      {18, "1234", "181234"},       // the camera object leaves the model out below 19; the scan key never does
      {5, "XY4821", "054821"},
      {0, "ABCD", "00ABCD"},
      {155, "C344A1B2", "155A1B2"},  // at least two digits, not at most
      {21, "A1B", std::nullopt},     // too short to give four characters
      {21, "", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ZVScanResultIdentifier(c.model, c.serial), c.expected) << c.model << " " << c.serial;
  }
}

}  // namespace
