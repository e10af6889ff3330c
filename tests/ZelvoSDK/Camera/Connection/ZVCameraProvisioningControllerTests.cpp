/*
 * Checks three generations of provisioning controllers against fake BLE and Wi-Fi links that write
 * each connect, pair, command and disconnect into one shared log. Links builds the fakes and the
 * connection request; a test runs controller steps and compares the log with the expected order.
 * Pairing comes first, since the later settings steps are refused without it. The tests differ
 * mainly in who closes the link: each step by itself, the end of a session, or endPairing. The
 * fakes answer at once, so results are read straight after the call without running a queue.
 */
#include "ZelvoSDK/classes/Camera/Connection/ZVCameraProvisioningController.h"

#include <gtest/gtest.h>

#include "ZelvoSDK/Camera/Connection/FakeConnectable.h"
#include "ZelvoSDK/Camera/ScriptedCameraSupport.h"
#include "ZelvoSDK/classes/Camera/Connection/ZVCameraProvisioningV2Controller.h"
#include "ZelvoSDK/classes/Camera/Connection/ZVCameraProvisioningV3Controller.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraWiFiSettings.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

namespace {

using cameratest::answer;
using cameratest::FakeConnectable;
using cameratest::ScriptedSender;
using platform::Value;

platform::ErrorPtr failure(int64_t code) { return ZVSDKError::errorWithCode(code, std::string("failed")); }

// A null error becomes 0, which lets the table of cases below write success as code 0.
int64_t codeOf(const platform::ErrorPtr& error) { return error ? error->code() : 0; }

// Gives an empty string both for a null error and for an error without a developer message, so an
// empty result alone does not prove success.
std::string messageOf(const platform::ErrorPtr& error) {
  const Value* message = error ? error->userInfo().find(kZVSDKErrorDeveloperMessageKey) : nullptr;
  return message ? message->string() : "";
}

// These match the log text of a command without the link's prefix; the tests put "ble " or "wifi "
// in front.
const std::string kSettings = std::string("command ") + std::string(kZVCameraCommand_GetWiFiSettings);
const std::string kPairingComplete = std::string("command ") + std::string(kZVCameraCommand_WirelessPairingComplete);

// Both fakes append to the same log, so the order of events across the two links can be checked,
// and so can the silence of one of them.
struct Links {
  std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();
  std::shared_ptr<FakeConnectable> ble;
  std::shared_ptr<FakeConnectable> wifi;

  // The twoDotZero flag is a property of the BLE fake only and has no effect when withBLE is
  // false.
  Links(bool withBLE, bool withWiFi, bool twoDotZero = false) {
    if (withBLE) {
      ble = std::make_shared<FakeConnectable>(
          ZVNetworkTypeBLE, log,
          twoDotZero ? Value::dictionary({{Value(ZVConnectablePropertyKey_BLEWirelessTwoDotZeroSupport), Value(true)}})
                     : Value());
    }
    if (withWiFi) wifi = std::make_shared<FakeConnectable>(ZVNetworkTypeWiFi, log);
    // Settings reads answer with the camera's access point.
    for (const auto& link : {ble, wifi}) {
      // A link that was not asked for is null in this list and must be skipped before its script
      // is set.
      if (!link) continue;
      link->commandScript = [](const std::shared_ptr<ZVCommand>& command) {
        if (command->identifier() == kZVCameraCommand_GetWiFiSettings) {
          return answer(Value::object(std::make_shared<const ZVCameraWiFiSettings>(
              ZVCameraWiFiSettings::cameraWiFiSettingsWithSSID("cam-ap", std::string("secret"), true))));
        }
        // Any other command succeeds with an empty answer, so a test that needs a failure has to
        // replace commandScript.
        return answer();
      };
    }
  }
  // Wi-Fi first, so that a controller that takes the first link in the list picks the wrong one.
  std::shared_ptr<ZVConnectionRequest> request() const {
    ZVConnectionRequest::Connectables connectables;
    if (wifi) connectables.push_back(wifi);
    if (ble) connectables.push_back(ble);
    return ZVConnectionRequest::create(std::string("cam"), connectables);
  }
  // Returns the entries since the last call and empties the log, so each expectation covers only
  // the steps just run. The vector itself stays in place, which matters because the fakes hold the
  // same pointer and go on writing to it.
  std::vector<std::string> take() { return std::exchange(*log, {}); }
};

TEST(ZVCameraProvisioningControllerTest, StepsBeforePairingFailWithCode8WithoutTouchingTheLink) {
  Links links(true, true);
  auto first = ZVCameraProvisioningController::create();
  auto session = ZVCameraProvisioningV3Controller::create();
  std::vector<platform::ErrorPtr> errors;
  auto record = [&](platform::ErrorPtr error) { errors.push_back(error); };
  first->requestWiFiSettings([&](platform::ErrorPtr error, std::optional<std::string> ssid,
                                 std::optional<std::string> password, bool defaults) {
    // One check covers all three values: an error must come without a name, without a password and
    // with the defaults flag false.
    EXPECT_FALSE(ssid || password || defaults);
    errors.push_back(error);
  });
  first->setWiFiSSID("a", "b", record);
  first->enableWiFi(record);
  session->requestWiFiSettings([&](platform::ErrorPtr error, std::optional<std::string> ssid,
                                   std::optional<std::string> password) {
    EXPECT_FALSE(ssid || password);
    errors.push_back(error);
  });
  session->setWiFiSSID("a", record);
  session->requestCameraInfo([&](platform::ErrorPtr error, std::shared_ptr<ZVCameraInfo> info) {
    EXPECT_FALSE(info);
    errors.push_back(error);
  });
  // Three steps on each of the two controllers, all answered before their calls return.
  ASSERT_EQ(errors.size(), 6u);
  for (const auto& error : errors) {
    EXPECT_EQ(codeOf(error), ZVSDKErrorCodeInvalidState);
    EXPECT_EQ(messageOf(error), "Pairing must occur first");
  }
  EXPECT_TRUE(links.take().empty());
}

TEST(ZVCameraProvisioningControllerTest, TheFirstGenerationPairsOverBLEAndDisconnectsAfterEachStep) {
  Links links(true, true);
  auto controller = ZVCameraProvisioningController::create();
  // Starts as an error, so the null check below passes only if the completion ran and cleared it.
  platform::ErrorPtr pairError = failure(1);
  controller->pairWithConnectionRequest(links.request(), [&](platform::ErrorPtr e) { pairError = e; });
  EXPECT_FALSE(pairError);
  EXPECT_TRUE(controller->pairingSucceeded());
  EXPECT_EQ(controller->targetConnectable(), links.ble);
  // The link is closed again, yet pairingSucceeded() stays true: the pairing outlives the
  // connection it was made over.
  EXPECT_EQ(links.take(), (std::vector<std::string>{"ble connect", "ble pair", "ble disconnect"}));

  std::optional<std::string> ssid, password;
  bool defaults = false;
  controller->requestWiFiSettings([&](platform::ErrorPtr error, std::optional<std::string> s,
                                      std::optional<std::string> p, bool d) {
    EXPECT_FALSE(error);
    ssid = s;
    password = p;
    defaults = d;
  });
  EXPECT_EQ(ssid, "cam-ap");
  EXPECT_EQ(password, "secret");
  EXPECT_TRUE(defaults);
  // The step opens the link anew, sends its one command and closes it, which is why connect
  // appears again after the pairing.
  EXPECT_EQ(links.take(), (std::vector<std::string>{"ble connect", "ble " + kSettings, "ble disconnect"}));
}

TEST(ZVCameraProvisioningControllerTest, AFailedFirstGenerationPairingLeavesTheStepsLockedAndTheLinkClosed) {
  Links links(true, false);
  links.ble->pairError = failure(ZVSDKErrorCodeCancelled);
  auto controller = ZVCameraProvisioningController::create();
  platform::ErrorPtr error;
  std::vector<std::string> logWhenDone;
  controller->pairWithConnectionRequest(links.request(), [&](platform::ErrorPtr e) {
    error = e;
    // The log is copied inside the completion, so it proves that the disconnect came before the
    // caller was told, not merely at some later time.
    logWhenDone = *links.log;
  });
  EXPECT_EQ(codeOf(error), ZVSDKErrorCodeCancelled);
  EXPECT_FALSE(controller->pairingSucceeded());
  EXPECT_EQ(logWhenDone, (std::vector<std::string>{"ble connect", "ble pair", "ble disconnect"}));
}

TEST(ZVCameraProvisioningControllerTest, AFirstGenerationRequestWithoutLinksCompletesWithAnError) {
  auto controller = ZVCameraProvisioningController::create();
  // The flag is needed because the check inside the callback would go unnoticed if the callback
  // never ran.
  bool called = false;
  controller->pairWithConnectionRequest(ZVConnectionRequest::create(std::string("cam"), ZVConnectionRequest::Connectables{}),
                                        [&](platform::ErrorPtr error) {
                                          called = true;
                                          EXPECT_EQ(codeOf(error), ZVSDKErrorCodeInvalidRequest);
                                        });
  EXPECT_TRUE(called);
}

TEST(ZVCameraProvisioningControllerTest, JoiningTheHostToAWiFiNetworkIsUnsupportedHere) {
  auto controller = ZVCameraProvisioningController::create();
  platform::ErrorPtr error;
  // No pairing came before this call, yet the error is Unsupported and not InvalidState, so this
  // method does not go through the pairing check of the other steps.
  controller->joinWiFiWithSSID("home", "hunter2", [&](platform::ErrorPtr e) { error = e; });
  EXPECT_EQ(codeOf(error), ZVSDKErrorCodeUnsupported);
  EXPECT_EQ(messageOf(error), "Request is unsupported.");
}

TEST(ZVCameraProvisioningControllerTest, ASessionKeepsTheLinkUpAcrossStepsAndEndingItDisconnectsOnce) {
  Links links(true, true);
  auto controller = ZVCameraProvisioningV3Controller::create();
  // Must come before the pairing, which would otherwise close the link when it ends, as the test
  // without a session shows.
  controller->beginSession();
  int done = 0;
  controller->pairWithConnectionRequest(links.request(), [&](platform::ErrorPtr e) {
    EXPECT_FALSE(e);
    ++done;
  });
  controller->requestWiFiSettings([&](platform::ErrorPtr e, std::optional<std::string> ssid, std::optional<std::string>) {
    EXPECT_FALSE(e);
    EXPECT_EQ(ssid, "cam-ap");
    ++done;
  });
  controller->setWiFiSSID("new-name", [&](platform::ErrorPtr e) {
    EXPECT_FALSE(e);
    ++done;
  });
  EXPECT_EQ(done, 3);
  auto log = links.take();
  // Three finished steps and no disconnect: inside a session the link is left to endSession().
  EXPECT_EQ(std::count(log.begin(), log.end(), "ble disconnect"), 0);
  EXPECT_EQ(log.front(), "ble connect");
  // Entry 0 is the connect and entry 1 the pairing, so the complete command follows the pairing
  // directly and goes out before any settings command.
  EXPECT_EQ(log[2], "ble " + kPairingComplete);
  controller->endSession();
  EXPECT_EQ(links.take(), (std::vector<std::string>{"ble disconnect"}));
}

TEST(ZVCameraProvisioningControllerTest, OutsideASessionEveryStepDisconnectsAlsoAfterAFailedCommand) {
  Links links(true, false);
  auto controller = ZVCameraProvisioningV3Controller::create();
  // A null completion is accepted; the result is read from the log instead.
  controller->pairWithConnectionRequest(links.request(), nullptr);
  EXPECT_EQ(links.take(), (std::vector<std::string>{"ble connect", "ble pair", "ble " + kPairingComplete, "ble disconnect"}));
  // Replaced only after the pairing, so that the pairing's own complete command still succeeds and
  // just the rename below fails.
  links.ble->commandScript = [](const std::shared_ptr<ZVCommand>&) { return answer({}, failure(ZVSDKErrorCodeTimeout)); };
  platform::ErrorPtr error;
  std::vector<std::string> logWhenDone;
  controller->setWiFiSSID("x", [&](platform::ErrorPtr e) {
    error = e;
    logWhenDone = *links.log;
  });
  EXPECT_EQ(codeOf(error), ZVSDKErrorCodeTimeout);
  // Connect, the failed command and disconnect make three entries, and the copy taken in the
  // completion shows that the link was closed before the error was passed on.
  ASSERT_EQ(logWhenDone.size(), 3u);
  EXPECT_EQ(logWhenDone.back(), "ble disconnect");
}

TEST(ZVCameraProvisioningControllerTest, ASessionPairingWhoseCompleteCommandFailsStaysUnpaired) {
  Links links(true, false);
  // The fake's pair step still succeeds here; the failing complete command alone must keep
  // pairingSucceeded() false.
  links.ble->commandScript = [](const std::shared_ptr<ZVCommand>&) { return answer({}, failure(ZVSDKErrorCodeNetwork)); };
  auto controller = ZVCameraProvisioningV3Controller::create();
  platform::ErrorPtr error;
  controller->pairWithConnectionRequest(links.request(), [&](platform::ErrorPtr e) { error = e; });
  EXPECT_EQ(codeOf(error), ZVSDKErrorCodeNetwork);
  EXPECT_FALSE(controller->pairingSucceeded());

  Links wifiOnly(false, true);
  // The same controller is used again after its failure. This generation needs a BLE link and
  // refuses a request holding only Wi-Fi before it connects to anything.
  controller->pairWithConnectionRequest(wifiOnly.request(), [&](platform::ErrorPtr e) { error = e; });
  EXPECT_EQ(codeOf(error), ZVSDKErrorCodeInvalidRequest);
  EXPECT_EQ(messageOf(error), "BLE network not found in connection request.");
  EXPECT_TRUE(wifiOnly.take().empty());
}

// The second generation's outcomes by the links the request holds.
TEST(ZVCameraProvisioningControllerTest, TheWirelessTwoControllerAnswersByTheLinksItHas) {
  // One row gives the links in the request, then the expected code, message and log. Code 0 with
  // an empty message stands for success.
  struct Case {
    bool ble, wifi, twoDotZero;
    int64_t code;
    const char* message;
    std::vector<std::string> log;
  };
  // Without BLE the Wi-Fi link is connected, but the caller still gets code 22. A BLE link lacking
  // the support property gives 18 even though Wi-Fi is there. BLE with the property but no Wi-Fi
  // gives 23, as does an empty request. Only both links plus the property lead to a pairing. In
  // the rows for 18 and 23 the log stays empty, so these are decided before a link is touched.
  const Case cases[] = {
      {false, true, false, 22, "No bluetooth device found.  Wi-Fi pairing available only.", {"wifi connect"}},
      {true, true, false, 18, "Does not support Wireless 2.0 on-boarding.", {}},
      {true, false, true, 23, "Must connect to camera's WiFi first.", {}},
      {false, false, false, 23, "Must connect to camera's WiFi first.", {}},
      {true, true, true, 0, "", {"ble connect", "ble pair"}},
  };
  for (const Case& c : cases) {
    Links links(c.ble, c.wifi, c.twoDotZero);
    auto controller = ZVCameraProvisioningV2Controller::create();
    // The starting code 99 is in no row, so a completion that never ran fails every case, the
    // success row included.
    platform::ErrorPtr error = failure(99);
    controller->beginPairingWithConnectionRequest(links.request(), [&](platform::ErrorPtr e) { error = e; });
    EXPECT_EQ(codeOf(error), c.code) << c.message;
    EXPECT_EQ(messageOf(error), c.message);
    EXPECT_EQ(links.take(), c.log) << c.message;
  }
}

TEST(ZVCameraProvisioningControllerTest, EndingWirelessTwoPairingPicksTheLinkByTheOutcome) {
  {  // Paired: over BLE, then the BLE link closes.
    Links links(true, true, true);
    auto controller = ZVCameraProvisioningV2Controller::create();
    controller->beginPairingWithConnectionRequest(links.request(), nullptr);
    // Throws away the entries of the begin step so that the check below sees only what
    // endPairing() did.
    links.take();
    platform::ErrorPtr error = failure(99);
    controller->endPairing([&](platform::ErrorPtr e) { error = e; });
    EXPECT_FALSE(error);
    // The complete command needs the open link, so the disconnect has to come after it.
    EXPECT_EQ(links.take(), (std::vector<std::string>{"ble " + kPairingComplete, "ble disconnect"}));
  }
  {  // A failed begin with a Wi-Fi link: over Wi-Fi, and the link stays up.
    Links links(false, true);
    auto controller = ZVCameraProvisioningV2Controller::create();
    // This is the first row of the table above: begin reports code 22 but leaves the Wi-Fi link
    // connected, which is why endPairing() can send its command without another connect.
    controller->beginPairingWithConnectionRequest(links.request(), nullptr);
    links.take();
    controller->endPairing(nullptr);
    EXPECT_EQ(links.take(), (std::vector<std::string>{"wifi " + kPairingComplete}));
  }
  {  // Nothing at all: code 18.
    auto controller = ZVCameraProvisioningV2Controller::create();
    platform::ErrorPtr error;
    controller->endPairing([&](platform::ErrorPtr e) { error = e; });
    EXPECT_EQ(codeOf(error), ZVSDKErrorCodePairingError);
    // The text is the same as for code 23 in the table, so callers have to tell the two cases
    // apart by code, not by message.
    EXPECT_EQ(messageOf(error), "Must connect to camera's WiFi first.");
  }
}

}  // namespace
