// The camera's operations over the commands of its categories: what each sends and what its
// completion gets.

#include <gtest/gtest.h>

#include "ZelvoSDK/Camera/CameraTestSupport.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Adjustment/ZVExposureCommand.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Camera/ZVCamera.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraBeacon.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraStatusKeys.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

namespace {

using cameratest::WiredCamera;
using platform::Value;

// A camera that advertises `identifiers` over BLE, whose BLE sender takes them, powered on.
struct Advertising : WiredCamera {
  // Both helpers are static because they run while the base's arguments are built, before this
  // object exists. One list feeds both the JSON description and the set the sender takes, so the
  // two agree.
  explicit Advertising(std::initializer_list<std::string_view> identifiers)
      : WiredCamera(description(identifiers), set(identifiers)) {
    camera->updateStatus(Value::dictionary({{Value(kZVCameraCustomStatus_PoweredOn), Value(true)}}));
    // Empties the record of reports, so what the power-on caused does not show up in a test's own
    // calls().
    calls();
  }
  static std::string description(std::initializer_list<std::string_view> identifiers) {
    std::string commands;
    for (auto id : identifiers) {
      // The separator depends on what is already there: for A and B the first pass adds no comma
      // and the second puts ", " before its object. Identifiers go in unescaped, so a quote or
      // backslash in one would break the JSON.
      commands += (commands.empty() ? "" : ", ") + std::string(R"({"key": ")") + std::string(id) +
                  R"(", "network_types": ["BLE"]})";
    }
    return R"({"info": {"model_number": 12}, "commands": [)" + commands + "]}";
  }
  static std::set<std::string, std::less<>> set(std::initializer_list<std::string_view> identifiers) {
    std::set<std::string, std::less<>> result;
    for (auto id : identifiers) result.emplace(id);
    return result;
  }
};

TEST(ZVCameraCategoriesTest, TheAssociationStateReadsZeroWithoutData) {
  Advertising wired({kZVCameraCommand_CrossClientGetAssociationState});
  // An empty Value with an error: the completion must still get a number, and 0 takes the place of
  // the missing one.
  wired.bleSender->reply = [](const ZVCommand&) {
    return ZVCommandResponse::commandResponseWithData({}, ZVSDKError::errorWithCode(ZVSDKErrorCodeTimeout, std::string("late")));
  };
  int calls = 0;
  wired.camera->requestAssociationStateWithIdentifier("user", [&](int64_t state, platform::ErrorPtr error) {
    ++calls;
    EXPECT_EQ(state, 0);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ZVSDKErrorCodeTimeout);
  });
  // Checked with no queue run in between, so the completion has to run before the request returns.
  EXPECT_EQ(calls, 1);

  wired.bleSender->reply = [](const ZVCommand&) { return ZVCommandResponse::commandResponseWithData(Value(2), nullptr); };
  wired.camera->requestAssociationStateWithIdentifier("user", [&](int64_t state, platform::ErrorPtr error) {
    ++calls;
    EXPECT_EQ(state, 2);
    EXPECT_FALSE(error);
  });
  EXPECT_EQ(calls, 2);
}

TEST(ZVCameraCategoriesTest, ABeaconTheCameraHasIsKeptAndNoneGetsAFreshOne) {
  Advertising wired({kZVCameraCommand_BeaconGet, kZVCameraCommand_BeaconSet});
  EXPECT_TRUE(wired.camera->isBeaconingSupported());
  auto beacon = ZVCameraBeacon::beaconWithUUID("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0", 1, 2);
  // Captures beacon by reference, so reassigning the variable further down changes what later gets
  // answer without installing a new reply. A set command gets neither data nor error, which counts
  // as success.
  wired.bleSender->reply = [&](const ZVCommand& command) {
    if (command.identifier() == kZVCameraCommand_BeaconGet) {
      return ZVCommandResponse::commandResponseWithData(Value::object(std::const_pointer_cast<ZVCameraBeacon>(beacon)),
                                                        nullptr);
    }
    return ZVCommandResponse::commandResponseWithData({}, nullptr);
  };
  std::optional<std::string> uuid;
  wired.camera->configureBeaconWithCompletion([&](std::optional<std::string> value, platform::ErrorPtr error) {
    EXPECT_FALSE(error);
    uuid = value;
  });
  EXPECT_EQ(uuid, "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
  // A single get and no set: the beacon already there is not overwritten.
  EXPECT_EQ(wired.bleSender->identifiers(), std::vector<std::string>{std::string(kZVCameraCommand_BeaconGet)});

  beacon = ZVCameraBeacon::nullBeacon();
  wired.camera->requestCurrentBeaconUUIDWithCompletion([&](std::optional<std::string> value, platform::ErrorPtr) {
    EXPECT_FALSE(value) << "the null beacon is no beacon";
  });
  // Without the reset, the UUID from the first call would satisfy the ASSERT_TRUE below even if
  // this completion never ran.
  uuid.reset();
  wired.camera->configureBeaconWithCompletion([&](std::optional<std::string> value, platform::ErrorPtr) { uuid = value; });
  ASSERT_TRUE(uuid);
  EXPECT_NE(*uuid, ZVCameraBeacon::kNullUUID);
  EXPECT_EQ(wired.bleSender->identifiers().back(), kZVCameraCommand_BeaconSet);
}

// The constructor reported the camera as on for both calls, so the argument alone picks the
// command: false sends the power-on variant, true the plain start.
TEST(ZVCameraCategoriesTest, MobileOffloadStartsByPowerState) {
  Advertising wired({kZVCameraCommand_MobileOffloadStart, kZVCameraCommand_MobileOffloadPowerOnStart});
  wired.camera->startMobileOffloadWithPowerOnStatus(false, nullptr);
  wired.camera->startMobileOffloadWithPowerOnStatus(true, nullptr);
  EXPECT_EQ(wired.bleSender->identifiers(),
            (std::vector<std::string>{std::string(kZVCameraCommand_MobileOffloadPowerOnStart),
                                      std::string(kZVCameraCommand_MobileOffloadStart)}));
}

TEST(ZVCameraCategoriesTest, ExposureKeepsTheOtherHalf) {
  Advertising wired({kZVCameraCommand_ExposureSelectSet});
  // 0.25 and 0.75 are exact in binary, so the stored floats can be compared with the point
  // exactly.
  wired.camera->updateStatus(Value::dictionary({{Value(kZVCameraStatus_LiveviewExposureSelectType), Value(2)},
                                                {Value(kZVCameraStatus_LiveviewExposureSelectX), Value(0.25f)},
                                                {Value(kZVCameraStatus_LiveviewExposureSelectY), Value(0.75f)},
                                                {Value(kZVCameraStatus_StreamSupported), Value(true)}}));
  EXPECT_TRUE(wired.camera->isExposureSupported());
  EXPECT_TRUE(wired.camera->isExposureAvailable());
  EXPECT_TRUE(wired.camera->isExposureEnabled());
  EXPECT_EQ(wired.camera->exposurePointOfInterest(), (platform::Point{0.25, 0.75}));
  std::vector<std::pair<uint64_t, platform::Point>> sent;
  wired.bleSender->reply = [&](const ZVCommand& command) {
    const auto& exposure = dynamic_cast<const ZVExposureCommand&>(command);
    sent.emplace_back(exposure.mode(), exposure.pointOfInterest());
    return ZVCommandResponse::commandResponseWithData({}, nullptr);
  };
  // Each setter sends mode and point together and takes the half it was not given from the
  // reported status: mode 1 goes out with (0.25, 0.75), then (0.5, 0.5) goes out with mode 2. The
  // second does not carry the 1 just sent, because no status has reported it.
  wired.camera->setExposureMode(1, nullptr);
  wired.camera->setExposurePointOfInterest({0.5, 0.5}, nullptr);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].first, 1u);
  EXPECT_EQ(sent[0].second, (platform::Point{0.25, 0.75}));
  EXPECT_EQ(sent[1].first, 2u);
  EXPECT_EQ(sent[1].second, (platform::Point{0.5, 0.5}));
}

}  // namespace
