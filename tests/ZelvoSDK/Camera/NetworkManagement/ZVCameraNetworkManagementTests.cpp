// The camera's network-management operations over the real BLE command sender on the simulated
// radio, against a camera that sees a list of access points: the scan and the paged list, the
// connects to a new and to a known network (the password in no log line), a refused password,
// and the release.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ZelvoSDK/Camera/CameraTestSupport.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandSenderManager.h"
#include "ZelvoSDK/classes/Camera/ZVCamera.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraStatusKeys.h"
#include "tests/ZelvoSDK/Camera/BLE/NetworkManagementCameraSupport.h"
#include "tests/ZelvoSDK/Camera/Control/Commands/CommandTestSupport.h"
#include "tests/ZelvoSDK/Camera/HTTP/HTTPTestSupport.h"

namespace {

using netmgmt_test::AccessPointCamera;
using platform::Bytes;
using platform::Value;

// A camera listing the network-management commands over BLE.
constexpr std::string_view kDescription = R"({
  "info": {"serial_number": "C3441324567890", "model_number": 21},
  "commands": [
    {"key": "ZVCAMERA_NETWORK_START_AP_SCAN", "network_types": ["BLE"]},
    {"key": "ZVCAMERA_NETWORK_GET_AP_LIST", "network_types": ["BLE"]},
    {"key": "ZVCAMERA_NETWORK_CONNECT_EXISTING_AP", "network_types": ["BLE"]},
    {"key": "ZVCAMERA_NETWORK_CONNECT_NEW_AP", "network_types": ["BLE"]},
    {"key": "ZVCAMERA_NETWORK_RELEASE", "network_types": ["BLE"]}
  ]
})";

// Entry i takes its values from its index: signal i % 5, 5180 MHz when odd and 2412 when even,
// flags i % 16. Entry 15 thus has signal 0, 5180 MHz and flags 15.
std::vector<AccessPointCamera::AccessPoint> accessPoints(int count) {
  std::vector<AccessPointCamera::AccessPoint> list;
  for (int i = 0; i < count; ++i) list.push_back({"net" + std::to_string(i), i % 5, i % 2 ? 5180 : 2412, i % 16});
  return list;
}

// An unset entries means no list was given, which is not the same as a list with nothing in it;
// tests tell the two apart.
struct ListOutcome {
  int calls = 0;
  bool onMain = false;
  std::optional<ZVCamera::WiFiAPEntries> entries;
  platform::ErrorPtr error;
};

struct ErrorOutcome {
  int calls = 0;
  platform::ErrorPtr error;
  // The callback writes through this, so the outcome must stay in place, neither moved nor
  // destroyed, until it has run. The count goes up last, so a wait on calls finds the error
  // already stored.
  ZVCamera::ErrorCompletion completion() {
    return [this](platform::ErrorPtr e) {
      error = std::move(e);
      ++calls;
    };
  }
};

class ZVCameraNetworkManagementTest : public cmdtest::CommandTest {
 protected:
  // Every log line, from before the BLE link's own set-up: the network's password must not be in one.
  http_test::VerboseLog log_;

  // The base fixture is set up first because the ble sender comes from it. The camera has its
  // sender manager before it is reported as powered on.
  void SetUp() override {
    CommandTest::SetUp();
    camera = ZVCamera::create(cameratest::descriptorWithJSON(kDescription));
    auto senders = std::make_shared<ZVCommandSenderManager>();
    senders->registerCommandSender(ble);
    camera->setCommandSenderManager(senders);
    camera->updateStatus(Value::dictionary({{Value(kZVCameraCustomStatus_PoweredOn), Value(true)}}));
    settle();
  }
  // The reply hook captures this and reads peer, so it is cleared first; the camera is let go
  // before the base fixture is torn down.
  void TearDown() override {
    networkManagementReplies = nullptr;
    settle();
    camera.reset();
    CommandTest::TearDown();
  }

  // The camera from now on sees these access points.
  AccessPointCamera& seeing(std::vector<AccessPointCamera::AccessPoint> list, size_t pageSize) {
    // A second call destroys the earlier access-point camera, so a reference from a previous call
    // must not be used afterwards. The hook reads peer at each write and needs it filled, hence
    // this order.
    peer.emplace(std::move(list), pageSize);
    networkManagementReplies = [this](const Bytes& written) { return peer->answer(written); };
    return *peer;
  }

  // The completion writes into a local by reference, so the wait has to come before the return.
  ListOutcome list() {
    ListOutcome outcome;
    camera->requestWiFiAPListWithCompletion([&](std::optional<ZVCamera::WiFiAPEntries> entries, platform::ErrorPtr e) {
      outcome.onMain = platform::DispatchQueue::isMainThread();
      outcome.entries = std::move(entries);
      outcome.error = std::move(e);
      ++outcome.calls;
    });
    runUntil([&] { return outcome.calls > 0; });
    return outcome;
  }

  // Gives the error the connect ended with, null on success, which is why the tests check a good
  // connect with EXPECT_FALSE.
  platform::ErrorPtr connect(std::string ssid, std::optional<std::string> password, uint64_t intent) {
    ErrorOutcome outcome;
    camera->connectToWiFiSSID(std::move(ssid), std::move(password), intent, outcome.completion());
    runUntil([&] { return outcome.calls > 0; });
    EXPECT_EQ(outcome.calls, 1);
    return outcome.error;
  }

  cameratest::StatusCommandClasses statusCommandClasses;
  std::optional<AccessPointCamera> peer;
  std::shared_ptr<ZVCamera> camera;
};

// Each request asks for everything still wanted, and the camera's page size of 10 cuts the answer
// short: 25 from offset 0, then 25 - 10 = 15 from offset 10, then 5 from offset 20.
TEST_F(ZVCameraNetworkManagementTest, TwentyFiveAccessPointsArriveInPagesOfTenAskedFromEachOffset) {
  auto& seen = seeing(accessPoints(25), 10);
  const auto outcome = list();
  EXPECT_TRUE(outcome.onMain);
  ASSERT_FALSE(outcome.error) << outcome.error->localizedDescription();
  ASSERT_TRUE(outcome.entries);
  ASSERT_EQ(outcome.entries->size(), 25u);
  for (size_t i = 0; i < 25; ++i) EXPECT_EQ((*outcome.entries)[i].ssid(), "net" + std::to_string(i));
  EXPECT_EQ(seen.pageRequests(), (std::vector<std::pair<int32_t, int32_t>>{{0, 25}, {10, 15}, {20, 5}}));
  // Entry 0 has no flags: open, nothing else; entry 15 has all four.
  const auto& open = (*outcome.entries)[0];
  EXPECT_TRUE(open.open());
  EXPECT_FALSE(open.configured() || open.preferred() || open.associated());
  const auto& known = (*outcome.entries)[15];
  EXPECT_FALSE(known.open());
  EXPECT_TRUE(known.configured() && known.preferred() && known.associated());
  EXPECT_EQ(known.frequencyMHz(), 5180);
  EXPECT_EQ(known.signalStrength(), 0);

  // The fetch is over: a second list scans again (a new scan identifier) and fetches again.
  const auto again = list();
  ASSERT_FALSE(again.error);
  ASSERT_TRUE(again.entries);
  EXPECT_EQ(again.entries->size(), 25u);
  // The camera's record runs across both lists: three page requests for the first and three for
  // the second.
  EXPECT_EQ(seen.pageRequests().size(), 6u);
}

TEST_F(ZVCameraNetworkManagementTest, AScanThatFindsNothingGivesAnEmptyListWithoutAskingForEntries) {
  auto& seen = seeing({}, 10);
  const auto outcome = list();
  EXPECT_FALSE(outcome.error);
  ASSERT_TRUE(outcome.entries);
  EXPECT_TRUE(outcome.entries->empty());
  EXPECT_TRUE(seen.pageRequests().empty());
  // This is the whole record of writes to this UUID, so one message went out and no request for
  // entries followed it.
  EXPECT_EQ(writtenTo(ZVBLECommandSender::networkManagementUUID()), (std::vector<Bytes>{{0x02, 0x02}}));
}

TEST_F(ZVCameraNetworkManagementTest, ConnectsToANewAndAKnownNetworkCarryTheirIntentAndReleaseFrees) {
  auto& seen = seeing(accessPoints(3), 10);
  EXPECT_FALSE(connect("home", std::string("hunter22"), 16));
  EXPECT_FALSE(connect("office", std::nullopt, 0));
  // A copy taken now, so the refused connect further down does not add to it.
  const auto connects = seen.connects();
  ASSERT_EQ(connects.size(), 2u);
  EXPECT_EQ(connects[0].ssid, "home");
  EXPECT_EQ(connects[0].password, "hunter22");
  // The intent given to connect() reaches the camera as the owner purpose.
  EXPECT_EQ(connects[0].ownerPurpose, 16);
  EXPECT_EQ(connects[1].ssid, "office");
  EXPECT_FALSE(connects[1].password) << "a known network is joined without a password";
  EXPECT_EQ(connects[1].ownerPurpose, 0);
  http_test::expectNoLogLineHolds("hunter22");

  // A password the network refuses ends the connect with code 11.
  seen.setConnectOutcome(EnumProvisioningProvisioningErrorPasswordAuth);
  const auto refused = connect("home", std::string("wrong-pw"), 0);
  ASSERT_TRUE(refused);
  EXPECT_TRUE(refused->is(ZVSDKErrorDomain, ZVSDKErrorCodeConnectionRequestError));

  // Counted just before the release, so the check below sees the one command it adds, whatever was
  // written earlier.
  const auto before = writtenTo(ZVBLECommandSender::commandUUID()).size();
  ErrorOutcome released;
  camera->disconnectFromWiFiWithCompletion(released.completion());
  runUntil([&] { return released.calls > 0; });
  EXPECT_EQ(released.calls, 1);
  EXPECT_FALSE(released.error);
  const auto commands = writtenTo(ZVBLECommandSender::commandUUID());
  ASSERT_EQ(commands.size(), before + 1);
  EXPECT_EQ(commands.back(), (Bytes{0xF1, 0x78}));
}

}  // namespace
