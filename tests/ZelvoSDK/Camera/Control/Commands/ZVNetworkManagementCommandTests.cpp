// The network-management exchanges against the simulated camera: a scan or connect reply that
// says "started" waits for the notification, a failing state ends the command at once and what
// comes later is only logged; the pages of access points with their flag bits; the exact request
// bytes and the refusals.

#include <gtest/gtest.h>

#include "CommandTestSupport.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/CrossClient/ZVCrossClientSetAuthCodeCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/WiFi/ZVGetMorvekPasswordCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/WiFi/ZVWiFiGetSettingsCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/WiFi/ZVWifiConfigureV1Command.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"
#include "tests/ZelvoSDK/Camera/BLE/NetworkManagementCameraSupport.h"
#include "tests/ZelvoSDK/Camera/HTTP/HTTPTestSupport.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/NetworkManagement/ZVNetworkManagementConnectAPCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/NetworkManagement/ZVNetworkManagementConnectMFiCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/NetworkManagement/ZVNetworkManagementConnectNewAPCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/NetworkManagement/ZVNetworkManagementGetAPEntriesCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/NetworkManagement/ZVNetworkManagementReleaseCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/NetworkManagement/ZVNetworkManagementScanStartCommand.h"
#include "ZelvoSDK/classes/Models/Values/ZVNetworkManagementAPEntriesResult.h"
#include "ZelvoSDK/classes/Models/Values/ZVNetworkManagementScanResult.h"
#include "ZelvoSDK/proto/notif_provisioning_state.pb.h"
#include "ZelvoSDK/proto/notif_start_scan.pb.h"
#include "ZelvoSDK/proto/request_connect_new.pb.h"
#include "ZelvoSDK/proto/response_connect.pb.h"
#include "ZelvoSDK/proto/response_get_ap_entries.pb.h"
#include "ZelvoSDK/proto/response_start_scan.pb.h"

using platform::Bytes;

namespace cmdtest {
namespace {

using netmgmt_test::connectReply;
using netmgmt_test::payload;
using netmgmt_test::provisioningNotification;
using netmgmt_test::scanNotification;
using netmgmt_test::scanReply;

// Scripts the replies to network-management writes, so that a test decides which payloads follow a
// request and in which order. The first payload is the direct reply and a second one plays the
// later notification.
class ZVNetworkManagementCommandTest : public CommandTest {
 protected:
  // The camera answers the next network-management write with these payloads, in order.
  void answerWith(std::vector<Bytes> answers) {
    // The list is captured by value because the lambda outlives this call. It stays installed
    // until another answerWith replaces it, so a later command in the same test meets the same
    // answers.
    networkManagementReplies = [answers](const Bytes&) { return answers; };
  }
};

TEST_F(ZVNetworkManagementCommandTest, AStartedScanWaitsForTheNotificationAndGivesItsCounts) {
  // The counts travel in the notification and not in the reply, so a command that completed on
  // "started" would have no result to give. The values 7, 12 and 3 differ so that swapped fields
  // would show: scan identifier, total, configured.
  answerWith({scanReply(EnumScanningScanningStarted), scanNotification(EnumScanningScanningSuccess, 7, 12, 3)});
  auto& done = newRecorder();
  ZVNetworkManagementScanStartCommand().executeWithBLECommandSender(ble, done.block());
  waitFor(done);
  // The request is the two id bytes alone, with no message fields after them.
  EXPECT_EQ(blePayloads(), (std::vector<Bytes>{{0x02, 0x02}}));
  ASSERT_FALSE(done.last()->error()) << done.last()->description();
  auto result = done.last()->data().objectAs<ZVNetworkManagementScanResult>();
  ASSERT_TRUE(result);
  EXPECT_EQ(result->scanIdentifier(), 7);
  EXPECT_EQ(result->totalCount(), 12);
  EXPECT_EQ(result->totalConfiguredCount(), 3);
}

TEST_F(ZVNetworkManagementCommandTest, ANeverStartedScanFailsAtOnceAndALaterNotificationIsIgnored) {
  // The second payload is a successful scan on purpose. If the command were still listening after
  // the failed reply, it would complete a second time or turn the failure into a result.
  answerWith({scanReply(EnumScanningScanningNeverStarted), scanNotification(EnumScanningScanningSuccess, 1, 1, 1)});
  auto& done = newRecorder();
  ZVNetworkManagementScanStartCommand().executeWithBLECommandSender(ble, done.block());
  waitFor(done);
  // Gives the late notification time to arrive. Without it the count of one could be read before a
  // second completion had its chance.
  settle();
  EXPECT_EQ(done.calls(), 1);
  ASSERT_TRUE(done.last()->error());
  EXPECT_TRUE(done.last()->error()->is(ZVSDKErrorDomain, ZVSDKErrorCodeDeviceNotReady));
}

// Each case runs the same connect command against a different script. A successful reply moves the
// decision to the notification, whose state becomes the integer in the response or an error. A
// refused reply ends the command without any notification.
TEST_F(ZVNetworkManagementCommandTest, ConnectEndsOnTheNotifiedProvisioningState) {
  struct Case {
    const char* name;
    std::vector<Bytes> answers;
    std::optional<int64_t> associationState;  // none: an error
    // Read when associationState is empty. A value of -1 accepts any error, because that case
    // checks that the command fails and not with which code.
    int64_t errorCode;
  };
  // The expected integers are the states as the response gives them. A notified "started" already
  // ends the command, with 2, while success with a new access point gives 5. In the refused case
  // the reply still names "started" as its state, so the failed result has to win over it.
  const std::vector<Case> cases = {
      {"started", {connectReply(EnumResultGenericResultSuccess, EnumProvisioningProvisioningStarted),
                   provisioningNotification(EnumProvisioningProvisioningStarted)}, 2, 0},
      {"new access point", {connectReply(EnumResultGenericResultSuccess, EnumProvisioningProvisioningStarted),
                            provisioningNotification(EnumProvisioningProvisioningSuccessNewAp)}, 5, 0},
      {"wrong password", {connectReply(EnumResultGenericResultSuccess, EnumProvisioningProvisioningStarted),
                          provisioningNotification(EnumProvisioningProvisioningErrorPasswordAuth)},
       std::nullopt, ZVSDKErrorCodeConnectionRequestError},
      {"refused request", {connectReply(EnumResultGenericResultArgumentInvalid, EnumProvisioningProvisioningStarted)},
       std::nullopt, -1},
  };
  // The cases share one BLE link, so each must be finished before the next begins. The settle
  // below lets leftover payloads of one case arrive while its own recorder is being checked,
  // instead of reaching the next command.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    answerWith(c.answers);
    auto& done = newRecorder();
    ZVNetworkManagementConnectAPCommand("home", 1).executeWithBLECommandSender(ble, done.block());
    waitFor(done);
    settle();
    EXPECT_EQ(done.calls(), 1);
    if (c.associationState) {
      ASSERT_FALSE(done.last()->error()) << done.last()->description();
      EXPECT_EQ(done.last()->data().toInt64(), *c.associationState);
    } else {
      ASSERT_TRUE(done.last()->error());
      if (c.errorCode >= 0) {
        EXPECT_TRUE(done.last()->error()->is(ZVSDKErrorDomain, c.errorCode));
      }
    }
  }
}

// Parses the bytes actually written instead of comparing them whole, so the test depends on the
// message's fields and not on how they are laid out.
TEST_F(ZVNetworkManagementCommandTest, ConnectNewCarriesTheCredentialsAndTheOwnerPurpose) {
  answerWith({connectReply(EnumResultGenericResultSuccess, EnumProvisioningProvisioningStarted),
              provisioningNotification(EnumProvisioningProvisioningSuccessNewAp)});
  auto& done = newRecorder();
  // The purpose 16 given here must come out as the live-stream owner in the message below. The
  // SSID is just two letters long to keep the request within one packet.
  ZVNetworkManagementConnectNewAPCommand("ho", "hunter22", 16).executeWithBLECommandSender(ble, done.block());
  waitFor(done);
  const auto payloads = blePayloads();
  ASSERT_EQ(payloads.size(), 1u);  // short enough for one packet
  // Guards the indexing and the subtraction below: with fewer than two bytes, size() - 2 would
  // wrap around to a huge length.
  ASSERT_GE(payloads[0].size(), 2u);
  EXPECT_EQ(payloads[0][0], 0x02);
  EXPECT_EQ(payloads[0][1], 0x05);
  RequestConnectNew sent;
  // The message starts after the two id bytes, so parsing skips them.
  ASSERT_TRUE(sent.ParseFromArray(payloads[0].data() + 2, static_cast<int>(payloads[0].size() - 2)));
  EXPECT_EQ(sent.ssid(), "ho");
  EXPECT_EQ(sent.password(), "hunter22");
  EXPECT_EQ(sent.owner_purpose(), EnumNetworkOwnerOwnerLiveStream);
  // Fields the caller gave no value for must be absent, not present with a default. The has_
  // accessors tell these two apart, which reading the values would not.
  EXPECT_FALSE(sent.has_static_ip());
  EXPECT_FALSE(sent.has_set_to_least_preferred_ap());
}

// Builds one reply with three entries that differ in name and flags, then checks the request
// bytes, the copied fields and the meaning of the bits.
TEST_F(ZVNetworkManagementCommandTest, EntriesReadTheFlagBitsInTheCamerasOrder) {
  ResponseGetApEntries reply;
  reply.set_result(EnumResultGenericResultSuccess);
  reply.set_scan_id(7);
  // The three values cover the bits from both sides: 0 has none set, 15 is 1 + 2 + 4 + 8, and 17
  // is 16 + 1. The name is built from the flags, giving "net0", "net15" and "net17".
  for (int32_t flags : {0, 15, 16 | 1}) {
    auto* entry = reply.add_entries();
    entry->set_ssid("net" + std::to_string(flags));
    entry->set_signal_strength_bars(3);
    entry->set_signal_frequency_mhz(5180);
    entry->set_scan_entry_flags(flags);
  }
  answerWith({payload(0x02, 0x83, reply)});
  auto& done = newRecorder();
  ZVNetworkManagementGetAPEntriesCommand(7, 0, 0).executeWithBLECommandSender(ble, done.block());
  waitFor(done);
  // After the ids 02 03 come three protobuf fields as tag and value: 08 00 is field 1 with 0, 10
  // 00 is field 2 with 0 and 18 07 is field 3 with 7. The scan identifier is the constructor's
  // first argument but the message's third field. The zeros are written out and not left off.
  EXPECT_EQ(blePayloads(), (std::vector<Bytes>{{0x02, 0x03, 0x08, 0x00, 0x10, 0x00, 0x18, 0x07}}));
  ASSERT_FALSE(done.last()->error()) << done.last()->description();
  auto result = done.last()->data().objectAs<ZVNetworkManagementAPEntriesResult>();
  ASSERT_TRUE(result);
  EXPECT_EQ(result->scanIdentifier(), 7);
  ASSERT_EQ(result->scanEntries().size(), 3u);
  // Entry 0 has flags 0. An access point counts as open when bit 1 is clear, so openness comes
  // from a missing bit and the other three properties from bits that are set.
  const auto& open = result->scanEntries()[0];
  EXPECT_EQ(open.ssid(), "net0");
  EXPECT_EQ(open.signalStrength(), 3);
  EXPECT_EQ(open.frequencyMHz(), 5180);
  EXPECT_TRUE(open.open());
  EXPECT_FALSE(open.configured() || open.preferred() || open.associated());
  // Flags 15 set the low four bits together: bit 1 makes the entry not open, and the remaining
  // three mark it configured, preferred and associated.
  const auto& all = result->scanEntries()[1];
  EXPECT_FALSE(all.open());
  EXPECT_TRUE(all.configured() && all.preferred() && all.associated());
  // Flags 17 keep bit 1, so the entry is not open, while bit 16 must not be mistaken for
  // configured.
  EXPECT_FALSE(result->scanEntries()[2].open());
  EXPECT_FALSE(result->scanEntries()[2].configured());
}

// The reply is well formed and carries the scan identifier that was asked for, so the failed
// result field is all that marks it as an error. The response must then hold no entries object,
// not even an empty one.
TEST_F(ZVNetworkManagementCommandTest, AnEntriesReplyWithAFailedResultIsItsError) {
  ResponseGetApEntries reply;
  reply.set_result(EnumResultGenericResultNotSupported);
  reply.set_scan_id(7);
  answerWith({payload(0x02, 0x83, reply)});
  auto& done = newRecorder();
  ZVNetworkManagementGetAPEntriesCommand(7, 0, 5).executeWithBLECommandSender(ble, done.block());
  waitFor(done);
  ASSERT_TRUE(done.last()->error());
  EXPECT_FALSE(done.last()->data().objectAs<ZVNetworkManagementAPEntriesResult>());
}

// Covers three kinds of outcome: a release that is sent, bad arguments refused before anything is
// written, and BLE commands given to the two other senders. The write counts taken between the
// first and second part are compared at the very end, so they cover both kinds of refusal.
TEST_F(ZVNetworkManagementCommandTest, ReleaseSendsTheTwoIdBytesAndRefusalsSendNothing) {
  auto& released = newRecorder();
  ZVNetworkManagementReleaseCommand().executeWithBLECommandSender(ble, released.block());
  waitFor(released);
  EXPECT_FALSE(released.last()->error()) << released.last()->description();
  EXPECT_EQ(blePayloads(), (std::vector<Bytes>{{0xF1, 0x78}}));

  struct Refused {
    const char* name;
    std::shared_ptr<ZVCommand> command;
    int64_t code;
    const char* message;
  };
  // The expected messages differ on purpose: connect-new, which checks two texts, says
  // "parameter(s)" while the others say "parameter". Purpose 5 is refused although 0, 1 and 16 are
  // accepted elsewhere in these tests, so the check is against known values and not a range.
  const std::vector<Refused> refusals = {
      {"connect without SSID", std::make_shared<ZVNetworkManagementConnectAPCommand>("", 0),
       ZVSDKErrorCodeInvalidParameter, "Invalid parameter"},
      {"connect-new without password", std::make_shared<ZVNetworkManagementConnectNewAPCommand>("home", "", 0),
       ZVSDKErrorCodeInvalidParameter, "Invalid parameter(s)"},
      {"connect-new without SSID", std::make_shared<ZVNetworkManagementConnectNewAPCommand>("", "pw", 0),
       ZVSDKErrorCodeInvalidParameter, "Invalid parameter(s)"},
      {"connect for an unknown purpose", std::make_shared<ZVNetworkManagementConnectAPCommand>("home", 5),
       ZVSDKErrorCodeInvalidParameter, "Invalid parameter"},
      {"entries from -1", std::make_shared<ZVNetworkManagementGetAPEntriesCommand>(1, 0, -1),
       ZVSDKErrorCodeInvalidParameter, "Invalid parameter"},
  };
  // Taken after the release has completed, so that its write is not held against the refusals.
  const auto before = writeCounts();
  for (const Refused& r : refusals) {
    SCOPED_TRACE(r.name);
    zvtest::CompletionRecorder done;
    r.command->executeWithBLECommandSender(ble, done.block());
    // There is no wait before this check: a refusal must call its completion before execute
    // returns.
    ASSERT_EQ(done.calls(), 1);
    ASSERT_TRUE(done.last()->error());
    EXPECT_TRUE(done.last()->error()->is(ZVSDKErrorDomain, r.code));
    EXPECT_EQ(zvtest::developerMessage(done.last()->error()), r.message);
  }
  // The arguments here are valid, so the sender is the sole reason for a refusal. That keeps
  // Unsupported apart from the InvalidParameter cases above.
  const std::vector<std::shared_ptr<ZVCommand>> bleOnly = {
      std::make_shared<ZVNetworkManagementScanStartCommand>(),
      std::make_shared<ZVNetworkManagementGetAPEntriesCommand>(1, 0, 1),
      std::make_shared<ZVNetworkManagementConnectAPCommand>("home", 0),
      std::make_shared<ZVNetworkManagementConnectNewAPCommand>("home", "pw", 0),
      std::make_shared<ZVNetworkManagementConnectMFiCommand>(60, 0),
      std::make_shared<ZVNetworkManagementReleaseCommand>(),
  };
  for (const auto& command : bleOnly) {
    SCOPED_TRACE(std::string(command->identifier()));
    zvtest::CompletionRecorder overLegacy;
    zvtest::CompletionRecorder overControl;
    command->executeWithLegacyCommandSender(legacy, overLegacy.block());
    command->executeWithZVControlCommandSender(control, overControl.block());
    // Both senders must answer at once and exactly once. A command that silently ignored the wrong
    // sender would leave its caller waiting.
    for (auto* done : {&overLegacy, &overControl}) {
      ASSERT_EQ(done->calls(), 1);
      EXPECT_TRUE(done->last()->error()->is(ZVSDKErrorDomain, ZVSDKErrorCodeUnsupported));
    }
  }
  // A write that was merely queued would not be counted yet, so pending work runs before the
  // counts are compared.
  settle();
  EXPECT_EQ(writeCounts(), before);
  EXPECT_TRUE(client->requests().empty());
}

// Every command here that carries a secret, run with the log at its most verbose: no line holds
// the secret, as text or as hex.
class NetworkSecretsLogTest : public ZVNetworkManagementCommandTest {
 protected:
  // Before the fixture's own set-up, whose BLE link logs too.
  http_test::VerboseLog log_;
};

// Sends the same secret through several commands and reads it back through one, then searches the
// log a single time at the end.
TEST_F(NetworkSecretsLogTest, NoPasswordReachesALogLine) {
  const std::string secret = "Sw0rdfish";
  // These answers serve both connects below, since they remain installed after the first one.
  answerWith({connectReply(EnumResultGenericResultSuccess, EnumProvisioningProvisioningStarted),
              provisioningNotification(EnumProvisioningProvisioningSuccessNewAp)});
  auto& connected = newRecorder();
  ZVNetworkManagementConnectNewAPCommand("ho", secret, 0).executeWithBLECommandSender(ble, connected.block());
  waitFor(connected);
  auto& mfi = newRecorder();
  // Calls the sending step directly with a short token and the secret, so the test does not depend
  // on how execute would obtain them.
  ZVNetworkManagementConnectMFiCommand(5, 0).sendRequestWithBLECommandSender(ble, std::string("t"), secret,
                                                                              mfi.block());
  waitFor(mfi);
  auto& configured = newRecorder();
  ZVWifiConfigureV1Command("My_Camera", secret).executeWithZVControlCommandSender(control, configured.block());
  client->setResponder([&](const platform::URLRequest&, bool) -> ScriptedReply {
    // The scripted answer is a zero byte, the length and then the characters: for "Sw0rdfish" that
    // is 00 09 followed by nine bytes. The length has to fit in one byte.
    platform::Bytes reply{0x00, static_cast<uint8_t>(secret.size())};
    reply.insert(reply.end(), secret.begin(), secret.end());
    return {platform::Value(reply)};
  });
  auto& read = newRecorder();
  ZVGetMorvekPasswordCommand().executeWithLegacyCommandSender(legacy, read.block());
  ASSERT_EQ(read.calls(), 1);
  // Shows that the password really was read from the reply. Otherwise its absence from the log
  // would prove nothing.
  EXPECT_EQ(read.last()->data(), platform::Value(secret));
  // Log lines may still come from work in progress, so the search waits until that has run.
  settle();

  http_test::expectNoLogLineHolds(secret);
}

// The secrets of the access point and the app account over BLE and the legacy protocol: the
// passwords written and read, the auth code, the legacy credentials.
TEST_F(NetworkSecretsLogTest, NoAccessPointOrAccountSecretReachesALogLine) {
  // The four secrets differ from one another, so a failed search tells by its trace which exchange
  // logged its text.
  const std::string written = "Ble-Secret_1", read = "Read-Secret_2", authCode = "auth-code-313",
                    legacyPassword = "Legacy_Secret3";
  // Places a password in the simulated camera, so that the settings command below has one to read
  // over BLE.
  camera_->setValue(ZVBLECommandSender::accessPointPasswordUUID(), Bytes(read.begin(), read.end()));
  auto& configured = newRecorder();
  ZVWifiConfigureV1Command("My_Camera1", written).executeWithBLECommandSender(ble, configured.block());
  waitFor(configured);
  EXPECT_FALSE(configured.last()->error());
  auto& settings = newRecorder();
  ZVWiFiGetSettingsCommand().executeWithBLECommandSender(ble, settings.block());
  waitFor(settings);
  auto& authorized = newRecorder();
  ZVCrossClientSetAuthCodeCommand(authCode).executeWithBLECommandSender(ble, authorized.block());
  waitFor(authorized);
  EXPECT_FALSE(authorized.last()->error());
  // The legacy request is made to fail, which brings the error path into the check: an error that
  // quoted its request could carry the credentials into the log.
  client->setResponder([](const platform::URLRequest&, bool) {
    return ScriptedReply{platform::Value(), ZVSDKError::errorWithCode(ZVSDKErrorCodeNetwork, "refused")};
  });
  auto& legacyConfigured = newRecorder();
  // Enters at the finishing step directly and so leaves out what execute does before it. The
  // completion is awaited by running the loop until the recorder has been called once.
  ZVWifiConfigureV1Command("My_Camera1", legacyPassword)
      .finishExecuteWithLegacyCommandSender(legacy, legacyConfigured.block());
  runUntil([&] { return legacyConfigured.calls() == 1; });
  for (const std::string& secret : {written, read, authCode, legacyPassword}) {
    SCOPED_TRACE(secret);
    http_test::expectNoLogLineHolds(secret);
  }
}

}  // namespace
}  // namespace cmdtest
