// App pairing over the camera's secure endpoint, against the camera simulator serving TLS on
// 127.0.0.1 with a self-signed certificate made for the test: the first pairing pins the
// certificate under the camera's identity, a camera that then shows another certificate fails the
// pairing, forgetting the pin lets it pair again; the pins stay in a private folder and file. Also
// the reply rules (the password only, error 18 over the URL error, error 9 for a reply that is no
// object) and the secrets that must never reach a log line.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "../CommandTestDoubles.h"
#include "../../HTTP/HTTPTestSupport.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Pairing/ZVPairToCameraCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/WiFi/ZVWifiConfigureV1Command.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVCameraCertificatePinStore.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVControlCommandSender.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVHTTPCameraClient.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVLegacyCommandSender.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "ZelvoSDK/classes/Utilities/ZelvoSDKConfiguration.h"
#include "platform/net/URLError.h"
#include "tests/platform/foundation/TestFolder.h"
#include "tools/CameraHTTPSimulator.h"

using test_support::CameraHTTPSimulator;
using test_support::SimulatedResponse;
using zvtest::CompletionRecorder;

namespace {

constexpr const char* kCameraMAC = "04:41:69:0A:BC:0D";
constexpr const char* kCameraIdentity = "0441690abc0d";
constexpr uint64_t kPinCode = 4071;
constexpr const char* kCameraPassword = "cam-secret-77";

class PairToCameraTest : public http_test::HTTPTest {
 protected:
  void SetUp() override {
    http_test::HTTPTest::SetUp();
    previousData = ZelvoSDKConfiguration::sharedInstance().dataDirectoryURL();
    ZelvoSDKConfiguration::sharedInstance().setDataDirectoryURL(folder / "data");
    client = ZVHTTPCameraClient::create();
  }
  void TearDown() override {
    client.reset();
    ZelvoSDKConfiguration::sharedInstance().setDataDirectoryURL(previousData);
    http_test::HTTPTest::TearDown();
  }

  // A self-signed certificate and its key; false when openssl can't make them.
  bool makeCertificate(const std::string& name) {
    return CameraHTTPSimulator::makeSelfSignedCertificate((folder / (name + ".pem")).string(),
                                                          (folder / (name + ".key")).string());
  }
  // A camera's secure endpoint showing the named certificate.
  std::unique_ptr<CameraHTTPSimulator> secureCamera(const std::string& certificate) {
    auto camera = std::make_unique<CameraHTTPSimulator>();
    EXPECT_TRUE(camera->useTLS((folder / (certificate + ".pem")).string(), (folder / (certificate + ".key")).string()));
    camera->route("/zvPair", [](const test_support::SimulatedRequest&) {
      return SimulatedResponse::json(std::string("{\"password\": \"") + kCameraPassword + "\", \"other\": 1}");
    });
    return camera;
  }
  ZVCommandResponsePtr pair(const CameraHTTPSimulator& camera, const std::string& mac = kCameraMAC,
                            uint64_t phase = 1) {
    auto sender = ZVControlCommandSender::create(client, "127.0.0.1", 80, mac);
    sender->setSecurePort(camera.port());
    CompletionRecorder done;
    ZVPairToCameraCommand(phase, kPinCode).executeWithZVControlCommandSender(sender, done.block());
    EXPECT_TRUE(waitMain([&] { return done.calls() == 1; }));
    return done.last();
  }
  static bool isPairingError(const ZVCommandResponsePtr& response) {
    return response && response->error() && response->error()->is(ZVSDKErrorDomain, ZVSDKErrorCodePairingError);
  }

  platform::testing::TestFolder folder;
  std::filesystem::path previousData;
  std::shared_ptr<ZVHTTPCameraClient> client;
};

TEST_F(PairToCameraTest, FirstUsePinsAChangedCertificateFailsAndForgettingLetsItPairAgain) {
  if (!makeCertificate("first") || !makeCertificate("second")) GTEST_SKIP() << "openssl is not available";
  auto camera = secureCamera("first");

  // First use: pinned, paired.
  auto first = pair(*camera);
  ASSERT_TRUE(first);
  ASSERT_FALSE(first->error()) << first->description();
  EXPECT_EQ(first->data(), platform::Value(kCameraPassword));
  EXPECT_TRUE(ZVCameraCertificatePinStore::hasPinForCamera(kCameraIdentity));
  ASSERT_EQ(camera->requestCount(), 1u);
  EXPECT_EQ(camera->requests()[0].target, "/zvPair?c=finish&pin=4071&mode=1");
  // Pinned: the same certificate pairs again.
  EXPECT_FALSE(pair(*camera, kCameraMAC, 0)->error());
  EXPECT_EQ(camera->requests()[1].target, "/zvPair?c=start&pin=4071&mode=1");

  // The pins are private to the user.
  struct stat info {};
  ASSERT_EQ(::stat(ZVCameraCertificatePinStore::pinFile().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(ZVCameraCertificatePinStore::pinFile().parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // Another certificate at the camera (a reset, or someone else on the link): refused in the
  // handshake, so the PIN code never leaves the host.
  auto impostor = secureCamera("second");
  auto refused = pair(*impostor);
  ASSERT_TRUE(isPairingError(refused)) << refused->description();
  EXPECT_TRUE(refused->data().isNull());
  ASSERT_TRUE(refused->error()->underlyingError());
  EXPECT_TRUE(refused->error()->underlyingError()->is(platform::kURLErrorDomain,
                                                     platform::kURLErrorServerCertificateUntrusted))
      << platform::describeError(refused->error());
  EXPECT_EQ(impostor->requestCount(), 0u);
  // Another camera pins its own certificate, whatever the first one's pin.
  EXPECT_FALSE(pair(*impostor, "04:41:69:0A:BC:0E")->error());

  // A reset camera is forgotten, then pinned anew.
  EXPECT_FALSE(ZVCameraCertificatePinStore::forgetPinForCamera(kCameraIdentity));
  EXPECT_FALSE(ZVCameraCertificatePinStore::hasPinForCamera(kCameraIdentity));
  auto again = pair(*impostor);
  ASSERT_FALSE(again->error()) << again->description();
  EXPECT_EQ(impostor->requestCount(), 2u);
  // And the first certificate is now the stranger.
  EXPECT_TRUE(isPairingError(pair(*camera)));
}

TEST_F(PairToCameraTest, ACameraWithoutIdentityIsRefusedBeforeAnythingIsSent) {
  if (!makeCertificate("first")) GTEST_SKIP() << "openssl is not available";
  auto camera = secureCamera("first");
  for (const std::string mac : {"", "not-a-mac", "04:41:69:0A:BC"}) {
    SCOPED_TRACE(mac);
    EXPECT_TRUE(isPairingError(pair(*camera, mac)));
  }
  EXPECT_EQ(camera->requestCount(), 0u);
  EXPECT_EQ(ZVCameraCertificatePinStore::identityForMACAddress("04-41-69-0A-BC-0D"), kCameraIdentity);
}

TEST_F(PairToCameraTest, RepliesThatAreNoObjectAreError9AndUnreachableCamerasError18) {
  if (!makeCertificate("first")) GTEST_SKIP() << "openssl is not available";
  auto camera = secureCamera("first");
  camera->respond("/zvPair", SimulatedResponse::json("[1, 2]"));
  auto array = pair(*camera);
  ASSERT_TRUE(array->error());
  EXPECT_TRUE(array->error()->is(ZVSDKErrorDomain, ZVSDKErrorCodeInvalidData));
  const platform::Value* kept = array->error()->userInfoValue(kZVSDKErrorDeveloperDataKey);
  ASSERT_TRUE(kept) << platform::describeError(array->error());
  EXPECT_TRUE(kept->arrayPtr());
  camera->respond("/zvPair", SimulatedResponse::json("{}"));
  auto empty = pair(*camera);
  EXPECT_FALSE(empty->error());
  EXPECT_TRUE(empty->data().isNull());

  const uint16_t port = camera->port();
  camera.reset();
  auto sender = ZVControlCommandSender::create(client, "127.0.0.1", 80, kCameraMAC);
  sender->setSecurePort(port);
  CompletionRecorder done;
  ZVPairToCameraCommand(0, kPinCode).executeWithZVControlCommandSender(sender, done.block());
  ASSERT_TRUE(waitMain([&] { return done.calls() == 1; }));
  EXPECT_TRUE(isPairingError(done.last()));
  EXPECT_TRUE(done.last()->error()->underlyingError());
}

// Every line the SDK logs at its most verbose level, while secrets travel: neither the PIN code,
// the camera's password, nor an access-point password (over the control API or the legacy
// protocol) shows, as text or as hexadecimal.
TEST_F(PairToCameraTest, SecretsNeverReachALogLine) {
  if (!makeCertificate("first")) GTEST_SKIP() << "openssl is not available";
  auto camera = secureCamera("first");
  const uint64_t pin = 918273;
  auto sender = ZVControlCommandSender::create(client, "127.0.0.1", 80, kCameraMAC);
  sender->setSecurePort(camera->port());
  CompletionRecorder paired;
  ZVPairToCameraCommand(1, pin).executeWithZVControlCommandSender(sender, paired.block());
  ASSERT_TRUE(waitMain([&] { return paired.calls() == 1; }));

  // The new access-point password over the HTTP control API, with a reply that fails so that the
  // error is logged too.
  const std::string apPassword = "Wif1-Secret_pw";
  CameraHTTPSimulator plain;
  plain.respond("/zv/zvControl/command/wireless/ap/ssid", SimulatedResponse::empty(500));
  auto http = ZVControlCommandSender::create(client, "127.0.0.1", plain.port(), kCameraMAC);
  CompletionRecorder configured;
  ZVWifiConfigureV1Command("My_Camera1", apPassword).executeWithZVControlCommandSender(http, configured.block());
  ASSERT_TRUE(waitMain([&] { return configured.calls() == 1; }));
  EXPECT_TRUE(configured.last()->error());
  ASSERT_EQ(plain.requestCount(), 1u);
  EXPECT_EQ(plain.requests()[0].queryValue("pw"), apPassword);

  // The first generation's legacy write carries the new password and SSID in "p"; the camera
  // drops the connection, so that the failing URL is logged and kept in the error too.
  const std::string legacyPassword = "Old-Gen_Secret9";
  CameraHTTPSimulator legacyCamera;
  legacyCamera.respond("/morvek/WP", SimulatedResponse::empty(200).with(SimulatedResponse::Delivery::DropConnection));
  auto legacy = ZVLegacyCommandSender::create(client, "127.0.0.1", legacyCamera.port(), legacyCamera.port());
  CompletionRecorder written;
  ZVWifiConfigureV1Command("My_Camera1", legacyPassword).executeWithLegacyCommandSender(legacy, written.block());
  ASSERT_TRUE(waitMain([&] { return written.calls() == 1; }));
  ASSERT_TRUE(written.last()->error());
  EXPECT_EQ(written.last()->error()->description().find(legacyPassword), std::string::npos);
  bool wrote = false;
  for (const auto& request : legacyCamera.requests()) {
    if (request.path == "/morvek/WP") wrote = request.queryValue("p").value_or("").find(legacyPassword) != std::string::npos;
  }
  EXPECT_TRUE(wrote) << "the camera got the real value";

  for (const std::string& secret : {std::to_string(pin), std::string(kCameraPassword), apPassword, legacyPassword}) {
    SCOPED_TRACE(secret);
    http_test::expectNoLogLineHolds(secret);
  }
}

}  // namespace
