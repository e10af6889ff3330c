// The session and Wireless 2.0 provisioning controllers over the real BLE connectable and command
// sender on the simulated radio, against a camera that, like a real one, refuses a
// pairing-complete naming no device: the pairing ends with the computer's model as the name.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ZelvoSDK/Camera/Connection/FakeConnectable.h"
#include "ZelvoSDK/classes/Camera/Connection/ZVCameraProvisioningV2Controller.h"
#include "ZelvoSDK/classes/Camera/Connection/ZVCameraProvisioningV3Controller.h"
#include "ZelvoSDK/classes/Camera/Discovery/ZVBLEConnectable.h"
#include "ZelvoSDK/classes/Utilities/ZVUtilities.h"
#include "tests/ZelvoSDK/Camera/BLE/NetworkManagementCameraSupport.h"
#include "tests/ZelvoSDK/Camera/Control/Commands/CommandTestSupport.h"

namespace {

using netmgmt_test::AccessPointCamera;
using platform::Bytes;

// Two objects play the camera: the inherited camera_ is the peripheral on the simulated radio,
// while camera answers the network management messages written to it and records the pairing
// finishes it received.
class ZVCameraProvisioningSessionOverBLETest : public cmdtest::CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    // The hook captures the fixture and passes each written message to camera, whose answers go
    // back as the replies.
    networkManagementReplies = [this](const Bytes& written) { return camera.answer(written); };
    connectable = ZVBLEConnectable::create(device(), std::make_shared<cmdtest::ChosenAdvertisement>());
    settle();
  }
  void TearDown() override {
    // The link is finished first and the reply hook dropped next, so the work that settle() then
    // drains can no longer call into this fixture. The base class is torn down last.
    connectable->finish();
    networkManagementReplies = nullptr;
    settle();
    CommandTest::TearDown();
  }

  // Runs until the completion came, once.
  template <class Start>
  platform::ErrorPtr run(Start start) {
    // The start function gets the completion and must pass it to the controller. The error starts
    // as a test error, so a null return means that the completion really reported success. Both
    // locals are captured by reference, which is why the function waits before it returns.
    int calls = 0;
    platform::ErrorPtr error = platform::Error::make("test", 1);
    start([&](platform::ErrorPtr e) {
      error = std::move(e);
      ++calls;
    });
    runUntil([&] { return calls > 0; });
    EXPECT_EQ(calls, 1);
    return error;
  }

  std::shared_ptr<ZVConnectionRequest> request(ZVConnectionRequest::Connectables connectables) const {
    return ZVConnectionRequest::create(std::string("4821"), std::move(connectables));
  }

  AccessPointCamera camera{{}, 1};
  std::shared_ptr<ZVBLEConnectable> connectable;
};

TEST_F(ZVCameraProvisioningSessionOverBLETest, SessionPairingTellsTheCameraTheComputersModel) {
  auto controller = ZVCameraProvisioningV3Controller::create();
  const auto error = run([&](auto done) { controller->pairWithConnectionRequest(request({connectable}), done); });
  EXPECT_FALSE(error) << (error ? error->localizedDescription() : "");
  EXPECT_TRUE(controller->pairingSucceeded());
  // The session controller also pairs by one read of the pairing characteristic; the finish
  // message checked below comes on top of that.
  EXPECT_EQ(camera_->requestCount(platform::BLESimulatedOperation::Read, ZVBLECommandSender::pairingUUID()), 1u);
  const auto finishes = camera.pairingFinishes();
  ASSERT_EQ(finishes.size(), 1u);
  EXPECT_TRUE(finishes[0].success);
  EXPECT_EQ(finishes[0].deviceName, ZVUtilities::mobileDeviceModelAsFriendlyString());
  // The equality above would also hold if both names were empty, so this makes sure that a real
  // name was sent.
  EXPECT_FALSE(finishes[0].deviceName.empty());
}

TEST_F(ZVCameraProvisioningSessionOverBLETest, TheEndOfAWirelessTwoPairingNamesTheComputer) {
  auto log = std::make_shared<std::vector<std::string>>();
  // This link is a fake that writes to the log, so an untouched Wi-Fi link shows up as an empty
  // log at the end.
  auto wifi = std::make_shared<cameratest::FakeConnectable>(ZVNetworkTypeWiFi, log);
  auto controller = ZVCameraProvisioningV2Controller::create();
  // Wi-Fi stands first in the request, so a controller that simply took the first link would leave
  // entries in the log.
  const auto begun = run([&](auto done) { controller->beginPairingWithConnectionRequest(request({wifi, connectable}), done); });
  ASSERT_FALSE(begun) << (begun ? begun->localizedDescription() : "");
  ASSERT_TRUE(controller->pairingSucceeded());
  // Begin only pairs. The finish message is held back for endPairing(), so the camera must not
  // have seen one yet.
  EXPECT_TRUE(camera.pairingFinishes().empty());

  const auto ended = run([&](auto done) { controller->endPairing(done); });
  EXPECT_FALSE(ended) << (ended ? ended->localizedDescription() : "");
  const auto finishes = camera.pairingFinishes();
  ASSERT_EQ(finishes.size(), 1u);
  EXPECT_EQ(finishes[0].deviceName, ZVUtilities::mobileDeviceModelAsFriendlyString());
  EXPECT_TRUE(log->empty()) << "the Wi-Fi link is not used when BLE paired";
}

TEST_F(ZVCameraProvisioningSessionOverBLETest, TheCameraRefusesAPairingCompleteWithoutAName) {
  // What the camera does with a nameless one, which the command itself never sends over BLE.
  RequestPairingFinish nameless;
  // The message is built by hand and given straight to the camera, past the controllers and the
  // radio, to prove that the refusal the other tests depend on really happens.
  nameless.set_result(EnumPairingFinishStateSuccess);
  nameless.set_phone_name("");
  const auto answers = camera.answer(netmgmt_test::payload(netmgmt_test::kWirelessFeature, 0x01, nameless));
  ASSERT_EQ(answers.size(), 1u);
  ResponseGeneric reply;
  // The parse below skips two header bytes; with a shorter answer the unsigned size minus 2 would
  // wrap round to a huge length.
  ASSERT_GE(answers[0].size(), 2u);
  EXPECT_EQ(answers[0][0], netmgmt_test::kWirelessFeature);
  // The answer carries the request's id with the top bit set: 0x01 + 0x80 = 0x81.
  EXPECT_EQ(answers[0][1], 0x81);
  ASSERT_TRUE(reply.ParseFromArray(answers[0].data() + 2, static_cast<int>(answers[0].size() - 2)));
  EXPECT_NE(reply.result(), EnumResultGenericResultSuccess);
}

}  // namespace
