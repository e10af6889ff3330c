// The handshake: the HTTP control form with its cache write, the BLE form with the settings cache
// (miss, hit, a broken file), the legacy form with its three requests and the family descriptor,
// and firmware versions that must never name a path outside the cache folder.

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>

#include "CommandTestSupport.h"
#include "ZelvoSDK/Utilities/JSONTestSupport.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Init/ZVInitCommand.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVLegacyProtocolFields.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraStatusKeys.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "ZelvoSDK/classes/Utilities/ZelvoSDKConfiguration.h"
#include "platform/foundation/FileManager.h"

namespace fs = std::filesystem;
using platform::Bytes;
using platform::Dictionary;
using platform::Value;

namespace cmdtest {
namespace {

// These ids open the written command and are repeated as the first byte of the reply, before a
// status byte in which 0 means success.
constexpr uint8_t kInfoCommand = 60;
constexpr uint8_t kSettingsCommand = 59;
const char* kFirmware = "KN3.21.01.40";

// The camera info reply's fields: model number 58, name, a skipped field, firmware, serial.
Bytes infoReply(const std::string& firmware) {
  Bytes reply{kInfoCommand, 0x00};
  // The explicit length of 2 is needed: built from the literal alone, the string would end at its
  // leading zero byte. The two bytes 0x00 0x3A read as 58 with the high byte first.
  const Bytes fields = lengthPrefixed({std::string("\x00\x3A", 2), "Zelvo", "x", firmware, "SERIAL1"});
  reply.insert(reply.end(), fields.begin(), fields.end());
  return reply;
}

Bytes settingsReply(const std::string& json) {
  // The bound is the worst case for the compressed size. On input to compress2 it gives the room
  // in the buffer, and on return it holds the bytes really written, so the resize below cuts off
  // the unused tail that would otherwise follow the stream.
  uLongf size = compressBound(json.size());
  Bytes compressed(size);
  EXPECT_EQ(compress2(compressed.data(), &size, reinterpret_cast<const Bytef*>(json.data()), json.size(), 9), Z_OK);
  compressed.resize(size);
  Bytes reply{kSettingsCommand, 0x00};
  reply.insert(reply.end(), compressed.begin(), compressed.end());
  return reply;
}

class ZVInitCommandTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    // The configuration is one shared instance for the whole process, so its old folder is kept
    // here and put back in TearDown; otherwise later tests would write into a deleted folder.
    previousCache = ZelvoSDKConfiguration::sharedInstance().settingsCacheURL();
    // The counter is shared by the tests of the process, so each gets a folder of its own: init-0,
    // init-1 and so on.
    root = platform::FileManager::temporaryDirectory() / ("init-" + std::to_string(counter++));
    // The cache sits one level below the root, so a file that climbs out of it by a single "../"
    // still lands where files() looks.
    cache = root / "cache";
    ZelvoSDKConfiguration::sharedInstance().setSettingsCacheURL(cache);
    bleReplies = [this](const Bytes& written) {
      ++bleCommands[written.empty() ? 0 : written[0]];
      // The member is read when the command arrives, so a test can change the reported version
      // between two handshakes without installing new replies.
      if (written[0] == kInfoCommand) return infoReply(firmware);
      if (written[0] == kSettingsCommand) return settingsReply(R"({"version": "2.0", "modes": [], "info": "old"})");
      // Any other command is answered with status 1, a failure.
      return Bytes{written[0], 0x01};
    };
  }
  void TearDown() override {
    ZelvoSDKConfiguration::sharedInstance().setSettingsCacheURL(previousCache);
    fs::remove_all(root);
    CommandTest::TearDown();
  }

  ZVCommandResponsePtr runBLE() {
    auto& done = newRecorder();
    ZVInitCommand().executeWithBLECommandSender(ble, done.block());
    // The BLE completion may come after the call has returned, so it is waited for. The control
    // and legacy helpers below do not wait and rely on a completion within the call.
    waitFor(done);
    EXPECT_EQ(done.calls(), 1);
    return done.last();
  }
  ZVCommandResponsePtr runControl() {
    zvtest::CompletionRecorder done;
    ZVInitCommand().executeWithZVControlCommandSender(control, done.block());
    EXPECT_EQ(done.calls(), 1);
    return done.last();
  }
  ZVCommandResponsePtr runLegacy() {
    zvtest::CompletionRecorder done;
    ZVInitCommand().executeWithLegacyCommandSender(legacy, done.block());
    EXPECT_EQ(done.calls(), 1);
    return done.last();
  }
  // The cache holds one folder for each firmware version, with the document under a fixed name
  // inside it.
  fs::path cacheFile(const std::string& version) const { return cache / version / ZVInitCommand::kSettingsCacheFileName; }
  // Text that does not parse gives a null value, so a caller can't tell a broken file from a
  // missing one here.
  Value cachedDocument(const std::string& version) const {
    std::ifstream in(cacheFile(version));
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return Value::fromJSON(text).value_or(Value());
  }
  // Every file below the test's folder, relative to it.
  std::vector<std::string> files() const {
    std::vector<std::string> out;
    // The walk starts at the root and not at the cache, so that files written beside the cache are
    // found too.
    for (const auto& path : platform::FileManager::subpaths(root)) {
      if (fs::is_regular_file(root / path)) out.push_back(path.string());
    }
    return out;
  }
  void answerControl(Value document) {
    // The document is captured by value because the responder is kept after this helper returns.
    client->setResponder([document](const platform::URLRequest&, bool) { return ScriptedReply{document}; });
  }

  static inline int counter = 0;
  fs::path previousCache;
  fs::path root;
  fs::path cache;
  std::string firmware = kFirmware;
  std::map<uint8_t, int> bleCommands;
};

TEST_F(ZVInitCommandTest, BLEMissFillsTheCacheAndAHitSendsOnlyTheInfoCommand) {
  auto response = runBLE();
  ASSERT_TRUE(response);
  ASSERT_FALSE(response->error()) << response->error()->localizedDescription();
  EXPECT_EQ(bleCommands[kInfoCommand], 1);
  EXPECT_EQ(bleCommands[kSettingsCommand], 1);
  // The fresh info replaces the settings' own entry.
  const Value* info = response->data().find("info");
  ASSERT_TRUE(info && info->isDictionary());
  EXPECT_EQ(*info->find("firmware_version"), Value(kFirmware));
  EXPECT_EQ(*response->data().find("version"), Value("2.0"));
  // The cache holds the settings as received.
  EXPECT_EQ(*cachedDocument(kFirmware).find("info"), Value("old"));
  // The mask drops bits outside the ordinary permissions. What remains must be exactly read, write
  // and search for the owner, with nothing for group or others.
  EXPECT_EQ(fs::status(cache / kFirmware).permissions() & fs::perms::all, fs::perms::owner_all);

  // A second camera of the same firmware.
  firmware = kFirmware;
  response = runBLE();
  ASSERT_FALSE(response->error());
  // The info command goes out on a hit as well, since its reply names the version under which the
  // cache is looked up. The settings count stays at 1.
  EXPECT_EQ(bleCommands[kInfoCommand], 2);
  EXPECT_EQ(bleCommands[kSettingsCommand], 1);
  EXPECT_EQ(*response->data().find("version"), Value("2.0"));
  // The cached settings still hold "old" as their info, so the serial number proves that the fresh
  // info was merged in on a hit too.
  EXPECT_EQ(*response->data().find("info")->find("serial_number"), Value("SERIAL1"));
}

TEST_F(ZVInitCommandTest, BLEBrokenCacheFileIsFetchedAgainAndReplaced) {
  fs::create_directories(cache / kFirmware);
  // The temporary stream closes at the end of the statement, so the broken text is on disk before
  // the handshake reads it.
  std::ofstream(cacheFile(kFirmware)) << "{ not json";
  const auto response = runBLE();
  ASSERT_FALSE(response->error());
  EXPECT_EQ(bleCommands[kSettingsCommand], 1);
  EXPECT_EQ(*cachedDocument(kFirmware).find("version"), Value("2.0"));
}

TEST_F(ZVInitCommandTest, BLEFailuresCompleteWithTheError) {
  // The info command gets status 1 here and fails first; the success status for settings is there
  // to show that it does not rescue the handshake.
  bleReplies = [](const Bytes& written) { return Bytes{written[0], written[0] == kSettingsCommand ? uint8_t{0} : uint8_t{1}}; };
  auto response = runBLE();
  ASSERT_TRUE(response->error());
  EXPECT_TRUE(response->data().isNull());
  // The settings reply does not inflate: error 9, nothing cached.
  bleReplies = [this](const Bytes& written) {
    if (written[0] == kInfoCommand) return infoReply(kFirmware);
    return Bytes{kSettingsCommand, 0x00, 0x01, 0x02, 0x03};
  };
  response = runBLE();
  ASSERT_TRUE(response->error());
  EXPECT_EQ(response->error()->code(), ZVSDKErrorCodeInvalidData);
  EXPECT_TRUE(files().empty());
}

TEST_F(ZVInitCommandTest, ControlFetchesTheDocumentAndCachesItOnce) {
  answerControl(json(R"({"info": {"firmware_version": "KN3.21.01.40"}, "modes": [1], "commands": []})"));
  auto response = runControl();
  ASSERT_FALSE(response->error());
  EXPECT_NE(response->data().find("info"), nullptr);
  EXPECT_EQ(client->urls(), std::vector<std::string>{"http://172.20.110.51:80/zv/zvControl"});
  const Value cached = cachedDocument(kFirmware);
  // This form stores the document without its info entry, whereas the BLE form stores the settings
  // as received.
  EXPECT_EQ(cached.find("info"), nullptr);
  EXPECT_EQ(*cached.find("modes"), json("[1]"));

  // Fetched again, and the cache left as it was.
  answerControl(json(R"({"info": {"firmware_version": "KN3.21.01.40"}, "modes": [2]})"));
  response = runControl();
  // The response comes from the new reply, [2], while the file keeps [1]: this form fetches each
  // time and writes the cache only when the version has no document yet.
  EXPECT_EQ(*response->data().find("modes"), json("[2]"));
  EXPECT_EQ(client->urls().size(), 2u);
  EXPECT_EQ(*cachedDocument(kFirmware).find("modes"), json("[1]"));
}

TEST_F(ZVInitCommandTest, ControlReplyThatIsNoDictionaryIsError9) {
  // An array is valid JSON, so the refusal comes from the type of the document and not from
  // parsing.
  answerControl(json("[1, 2]"));
  const auto response = runControl();
  ASSERT_TRUE(response->error());
  EXPECT_EQ(response->error()->code(), ZVSDKErrorCodeInvalidData);
  EXPECT_TRUE(files().empty());
}

TEST_F(ZVInitCommandTest, HostileFirmwareVersionsNeverNameAPath) {
  // This one is shaped like a version, with letters, digits and dots alone, but has 309 characters
  // (7 + 300 + 2), more than common file systems accept in one name. A check for separators would
  // let it through.
  const std::string longVersion = "KN3.21." + std::string(300, '1') + ".2";
  // Joined to the cache folder, "../x" would name the root's own "x", and "KN3.21/../../x.1" would
  // step into one folder and out of two, again ending beside the cache.
  for (const std::string& hostile : {std::string("../x"), std::string("a/b"), std::string("KN3.21/../../x.1"),
                                     std::string("../../../../tmp.1.2"), std::string(300, 'a'), longVersion}) {
    answerControl(Value::dictionary(
        {{Value("info"), Value::dictionary({{Value("firmware_version"), Value(hostile)}})}, {Value("modes"), Value(1)}}));
    const auto control = runControl();
    // A refused version costs just the caching; the handshake itself must still succeed with the
    // document it received.
    EXPECT_FALSE(control->error()) << hostile;
    firmware = hostile;
    const auto viaBLE = runBLE();
    EXPECT_FALSE(viaBLE->error()) << hostile;
    EXPECT_TRUE(files().empty()) << hostile;
  }
  // Each BLE handshake fetched the whole document, as nothing could be cached.
  EXPECT_EQ(bleCommands[kSettingsCommand], 6);
}

// ---- Legacy ----

class ZVInitLegacyTest : public ZVInitCommandTest {
 protected:
  // The base goes first, as it creates the client that receives the responder. A test can call
  // answerLegacy again to replace these default replies.
  void SetUp() override {
    ZVInitCommandTest::SetUp();
    answerLegacy();
  }
  // Answers the three requests; `capabilities` none fails "/camera/cc".
  void answerLegacy(Bytes morvek = morvekInformation(), Bytes camera = cameraInformation(2, 11, "KN3.31.01.25"),
                    std::optional<Bytes> capabilities = Bytes{0x00, 0x03}) {
    // The parameters are captured by copy because the requests arrive after this helper has
    // returned. Replies are picked by a part of the URL, and whatever matches neither version
    // request gets the capabilities answer.
    client->setResponder([=](const platform::URLRequest& request, bool) {
      const std::string url = request.url().absoluteString();
      if (url.find("/morvek/cv") != std::string::npos) return ScriptedReply{Value(morvek)};
      if (url.find("/camera/cv") != std::string::npos) return ScriptedReply{Value(camera)};
      if (capabilities) return ScriptedReply{Value(*capabilities)};
      return ScriptedReply{Value(), ZVSDKError::errorWithCode(ZVSDKErrorCodeNetwork, "no")};
    });
  }
  // The reference points into the response, so the response has to outlive it, and it must hold an
  // info entry.
  static const Value& infoOf(const ZVCommandResponsePtr& response) { return *response->data().find("info"); }
};

TEST_F(ZVInitLegacyTest, BuildsTheInfoFromThreeRepliesAndMergesTheDescriptor) {
  const auto response = runLegacy();
  ASSERT_FALSE(response->error()) << response->error()->localizedDescription();
  const Value& info = infoOf(response);
  EXPECT_EQ(*info.find("ap_ssid"), Value("MORVEK-1"));
  EXPECT_EQ(*info.find("firmware_version"), Value("KN3.31.01.25"));
  EXPECT_EQ(*info.find(kFieldCameraRollCapability), Value(true));
  EXPECT_EQ(*info.find("ap_has_default_credentials"), Value(""));
  // The shipped phase-2 descriptor's entries.
  EXPECT_NE(response->data().find("display_hints"), nullptr);
  const auto urls = client->urls();
  ASSERT_EQ(urls.size(), 3u);
  // The capabilities are asked last, after the camera information has told which protocol and
  // model is in use.
  EXPECT_NE(urls[2].find("/camera/cc"), std::string::npos);
  EXPECT_EQ(client->requests()[1].retryCount, 5u);
}

TEST_F(ZVInitLegacyTest, UnparsableMorvekInformationFailsWithError9) {
  answerLegacy(Bytes{0x01, 0x02});
  const auto response = runLegacy();
  ASSERT_TRUE(response->error());
  EXPECT_EQ(response->error()->code(), ZVSDKErrorCodeInvalidData);
  // One request was sent: the handshake ends at the first bad reply and does not go on to ask for
  // the camera information.
  EXPECT_EQ(client->urls().size(), 1u);
}

TEST_F(ZVInitLegacyTest, CapabilitiesFailure) {
  // The earliest Wi-Fi model goes on without capabilities.
  answerLegacy(morvekInformation(), cameraInformation(1, 1, "KM2.01.01"), std::nullopt);
  auto response = runLegacy();
  ASSERT_FALSE(response->error());
  // Without capabilities the entries are present and false rather than missing, so readers of the
  // info need no special case.
  EXPECT_EQ(*infoOf(response).find(kFieldCameraRollCapability), Value(false));
  EXPECT_EQ(*infoOf(response).find(kFieldCameraOTACapability), Value(false));
  EXPECT_EQ(*infoOf(response).find(kZVCameraStatus_StreamSupported), Value(false));
  // Any other model fails.
  answerLegacy(morvekInformation(), cameraInformation(2, 4, "KN3.01.01"), std::nullopt);
  response = runLegacy();
  EXPECT_TRUE(response->error());
  // Protocol 1 asks no capabilities; model 12 has no descriptor.
  client->clear();
  // The arguments are protocol 1 and model 12. The failing capabilities answer is still installed
  // and would show if it were asked for.
  answerLegacy(morvekInformation(), cameraInformation(1, 12, "KN3.01.01"), std::nullopt);
  response = runLegacy();
  ASSERT_FALSE(response->error());
  EXPECT_EQ(client->urls().size(), 2u);
  // The one entry is the info itself, as there is no descriptor to add further ones.
  EXPECT_EQ(response->data().size(), 1u);
}

TEST_F(ZVInitLegacyTest, RepliesThatAreNotBytesAreError9) {
  // The same dictionary answers any request, so the handshake already fails on the first reply.
  client->setResponder([](const platform::URLRequest&, bool) { return ScriptedReply{json(R"({"a": 1})")}; });
  const auto response = runLegacy();
  ASSERT_TRUE(response->error());
  EXPECT_EQ(response->error()->code(), ZVSDKErrorCodeInvalidData);
}

TEST(ZVInitCommand, LegacyDescriptorFolders) {
  struct Case {
    uint64_t model;
    const char* firmware;
    std::optional<std::string_view> folder;
  };
  const Case cases[] = {
      {1, "KM2.01", "km2"},
      {10, "KN3.01.01", "kn3/ostraven"},
      {11, "KN3.31.01.24", "kn3/delmire"},
      {11, "KN3.31.01.25", "kn3/delmire_phase2"},
      {11, "KN3.31.02.01", "kn3/delmire_phase2"},
      {11, nullptr, "kn3/delmire"},
      {12, "KN3.31.02.01", std::nullopt},
      {0, "KN3.31.02.01", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ZVInitCommand::legacyDescriptorFolder(
                  c.model, c.firmware ? std::optional<ZVVersion>(ZVVersion(c.firmware)) : std::nullopt),
              c.folder)
        << c.model << " " << (c.firmware ? c.firmware : "-");
  }
}

TEST(ZVInitCommand, MergeLegacyJSON) {
  const fs::path resources = platform::FileManager::temporaryDirectory() / "legacy-resources";
  fs::create_directories(resources / "settings" / "kn3" / "torven");
  // The stream is a temporary that closes with this statement, so the descriptor is complete
  // before the merge reads it.
  std::ofstream(resources / "settings" / "kn3" / "torven" / "descriptor.json") << R"({"modes": [3], "info": "theirs"})";
  Dictionary description;
  // The model number inside the info picks the descriptor folder: 3 leads to kn3/torven below
  // "settings". No firmware version is given, and none is needed for this model.
  description.set(Value("info"), json(R"({"model_number": 3})"));
  description.set(Value("modes"), Value(1));
  ZVInitCommand::mergeLegacyJSON(description, resources);
  // The descriptor wins where both sides have a key: 1 becomes [3], and even the info that chose
  // the folder is replaced.
  EXPECT_EQ(*description.find("modes"), json("[3]"));
  EXPECT_EQ(*description.find("info"), Value("theirs"));

  // Not JSON: unchanged.
  std::ofstream(resources / "settings" / "kn3" / "torven" / "descriptor.json") << "{";
  Dictionary again;
  again.set(Value("info"), json(R"({"model_number": 3})"));
  ZVInitCommand::mergeLegacyJSON(again, resources);
  // The single entry is the info set above; a descriptor that does not parse adds nothing and
  // raises no error.
  EXPECT_EQ(again.size(), 1u);
  fs::remove_all(resources);
}

}  // namespace
}  // namespace cmdtest
