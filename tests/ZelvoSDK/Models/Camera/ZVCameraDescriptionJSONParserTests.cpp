/*
 * Exercises the way from a camera's JSON description to a descriptor: reading its commands,
 * choosing parsers by schema version, checking the required keys and swapping in a newer shipped
 * description. The parser tests feed inline JSON and inspect the result. The ShippedDescriptions
 * tests first write files into a temporary folder, then ask checkForUpdatedCameraDescription
 * whether one of them replaces the camera's own document. A "marker" field in the documents tells
 * which one was chosen.
 */
#include "ZelvoSDK/classes/Models/Camera/ZVCameraDescriptionJSONParser.h"

#include <gtest/gtest.h>

#include <fstream>

#include "ZelvoSDK/Utilities/JSONTestSupport.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Models/Camera/ZVCameraCommandsJSONParser.h"
#include "ZelvoSDK/classes/Models/Camera/ZVJSONParsersProvider.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "platform/foundation/FileManager.h"

namespace {

namespace fs = std::filesystem;
using platform::Value;

// A missing command answers a list holding ZVNetworkTypeNone, so it cannot be mistaken for a
// command that is present with an empty network list, as ZVCAMERA_B is below.
std::vector<ZVNetworkType> networksOf(const ZVCameraCommandInfoDictionary& commands, std::string_view key) {
  const auto found = commands.find(key);
  return found == commands.end() ? std::vector<ZVNetworkType>{ZVNetworkTypeNone} : found->second.networkTypes();
}

TEST(ZVCameraCommandsJSONParser, ServicesAndCommands) {
  // Services and commands end in one dictionary. A service counts by its name alone: {}, 1 and
  // null as its value all produce an entry. Network names match after trimming and without regard
  // to case, so " ble " is BLE and "WIFI" is Wi-Fi.
  const auto commands = ZVCameraCommandsJSONParser().commandsWithJSONObject(json(R"({
      "services": {"media_list": {}, "live_stream_start_v2": 1, "my_service": null},
      "commands": [
        {"key": "ZVCAMERA_A", "network_types": [" ble ", "WIFI"]},
        {"key": "ZVCAMERA_B", "network_types": ["Carrier pigeon"]},
        {"key": "ZVCAMERA_C"},
        {"key": "ZVCAMERA_D", "network_types": ["BLE"]},
        {"key": "ZVCAMERA_D", "network_types": ["WiFi"]},
        {"network_types": ["BLE"]},
        {"key": "ZVCAMERA_PREVIEW_V2", "network_types": ["BLE"]}]})"));
  EXPECT_EQ(networksOf(commands, kZVCameraCommand_MediaList), (std::vector<ZVNetworkType>{ZVNetworkTypeWiFi}));
  // A service is stored under its upper-case name and gets Wi-Fi, although the document gives it
  // no networks.
  EXPECT_EQ(networksOf(commands, "MY_SERVICE"), (std::vector<ZVNetworkType>{ZVNetworkTypeWiFi}));
  EXPECT_EQ(networksOf(commands, "ZVCAMERA_A"), (std::vector<ZVNetworkType>{ZVNetworkTypeBLE, ZVNetworkTypeWiFi}));
  // Only unknown names: an empty list; no list: Wi-Fi.
  EXPECT_TRUE(networksOf(commands, "ZVCAMERA_B").empty());
  EXPECT_EQ(networksOf(commands, "ZVCAMERA_C"), (std::vector<ZVNetworkType>{ZVNetworkTypeWiFi}));
  // The later entry wins, also over a service.
  EXPECT_EQ(networksOf(commands, "ZVCAMERA_D"), (std::vector<ZVNetworkType>{ZVNetworkTypeWiFi}));
  EXPECT_EQ(networksOf(commands, kZVCameraCommand_PreviewV2), (std::vector<ZVNetworkType>{ZVNetworkTypeBLE}));
  // Three services plus A to D make seven: the entry without a key adds nothing, D counts once,
  // and the preview command replaces the entry that live_stream_start_v2 had made.
  EXPECT_EQ(commands.size(), 7u);
}

// The camera_roll flag drops the media list only when it comes from the commands array; the same
// command announced as a service stays.
TEST(ZVCameraCommandsJSONParser, CameraRollGatesTheMediaListCommandOnly) {
  const ZVCameraCommandsJSONParser parser;
  const auto without = parser.commandsWithJSONObject(
      json(R"({"info": {"camera_roll": false}, "commands": [{"key": "ZVCAMERA_MEDIA_LIST"}, {"key": "ZVCAMERA_X"}]})"));
  EXPECT_EQ(without.count(kZVCameraCommand_MediaList), 0u);
  EXPECT_EQ(without.count("ZVCAMERA_X"), 1u);
  // The text "0" counts as false here. The Wi-Fi answer proves that the BLE entry was dropped and
  // the service's entry remained, since a later command entry would otherwise have won.
  const auto service = parser.commandsWithJSONObject(json(
      R"({"info": {"camera_roll": "0"}, "services": {"media_list": 1}, "commands": [{"key": "ZVCAMERA_MEDIA_LIST", "network_types": ["BLE"]}]})"));
  EXPECT_EQ(networksOf(service, kZVCameraCommand_MediaList), (std::vector<ZVNetworkType>{ZVNetworkTypeWiFi}));
  // A null flag is treated as not given, and only an explicit false removes the command.
  const auto absent = parser.commandsWithJSONObject(json(R"({"info": {"camera_roll": null}, "commands": [{"key": "ZVCAMERA_MEDIA_LIST"}]})"));
  EXPECT_EQ(absent.count(kZVCameraCommand_MediaList), 1u);
}

// A provider answers null for a parser its generation does not have, so callers must check before
// use. No version means the first generation, with mode maps; version 5 means the second, with
// modes and display group categories.
TEST(ZVJSONParsersProvider, ChoosesBySchemaGeneration) {
  ZVJSONParsersProvider first(std::nullopt);
  EXPECT_EQ(first.modesParser(), nullptr);
  EXPECT_NE(first.modeMapsParser(), nullptr);
  EXPECT_NE(first.mappedModeGroupsParser(), nullptr);
  EXPECT_EQ(first.settingsDisplayGroupCategoriesParser(), nullptr);
  // Repeated calls hand out the same parser object.
  EXPECT_EQ(first.settingsParser(), first.settingsParser());
  ZVJSONParsersProvider second(5);
  EXPECT_NE(second.modesParser(), nullptr);
  EXPECT_EQ(second.modeMapsParser(), nullptr);
  EXPECT_EQ(second.mappedModeGroupsParser(), nullptr);
  EXPECT_NE(second.settingsDisplayGroupCategoriesParser(), nullptr);
}

// A version that is missing or not a number falls back to 1, which selects the first generation's
// parsers.
TEST(ZVCameraDescriptionJSONParser, SchemaVersion) {
  EXPECT_EQ(ZVCameraDescriptionJSONParser::parseSchemaVersion(json(R"({"schema_version": 5})")), 5);
  // A version given as text is no number.
  EXPECT_EQ(ZVCameraDescriptionJSONParser::parseSchemaVersion(json(R"({"schema_version": "5"})")), 1);
  EXPECT_EQ(ZVCameraDescriptionJSONParser::parseSchemaVersion(json("{}")), 1);
}

TEST(ZVCameraDescriptionJSONParser, RequiredKeys) {
  // JSON null counts as present.
  platform::ErrorPtr error = ZVSDKError::unknownErrorWithMessage("stale");
  const auto descriptor = ZVCameraDescriptionJSONParser::parse(
      json(R"({"display_hints": [], "filters": [], "modes": null, "commands": [], "schema_version": "5"})"), &error);
  ASSERT_TRUE(descriptor);
  // Success also clears the error a caller passed in, so a reused variable does not go on
  // reporting an earlier failure.
  EXPECT_EQ(error, nullptr);
  EXPECT_EQ(descriptor->schemaVersion(), 1);

  // The first document lacks only display_hints; the other two are valid JSON but no objects. All
  // three must fail with null, the invalid-data code and the developer data entry.
  for (const char* document : {R"({"filters": [], "modes": [], "commands": []})", "[]", "7"}) {
    EXPECT_EQ(ZVCameraDescriptionJSONParser::parse(json(document), &error), nullptr);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ZVSDKErrorCodeInvalidData);
    EXPECT_EQ(error->userInfo().find(kZVSDKErrorDeveloperDataKey) != nullptr, true) << document;
  }
}

// Without a schema version the settings are read from inside the modes, and a filter's blacklist
// is a single object. The filter is kept although its activating setting 3 is not described
// anywhere in the document.
TEST(ZVCameraDescriptionJSONParser, FirstGenerationDocument) {
  const auto descriptor = ZVCameraDescriptionJSONParser::parse(json(R"({
      "info": {"firmware_version": "KN3.01.02.03", "model_number": 11},
      "modes": [{"value": 0, "path_segment": "video", "settings": [{"id": 2, "options": [{"value": 1}]}]}],
      "filters": [{"blacklist": {"setting_id": 2, "values": [1]}, "activated_by": [{"setting_id": 3, "values": [1]}]}],
      "commands": [{"key": "ZVCAMERA_X", "display_name": "X"}],
      "display_hints": [{"key": "G", "commands": [{"command_key": "ZVCAMERA_X", "precedence": 3}]}],
      "display_hints_categories": [{"key": "ZVCAMERA_CATEGORY_GENERAL", "groups": ["G"]}]})"),
                                                               nullptr);
  ASSERT_TRUE(descriptor);
  EXPECT_EQ(descriptor->info()->model(), 11u);
  // The one entry under "modes" shows up as a mode group, because this generation has no modes
  // parser.
  EXPECT_TRUE(descriptor->modes().empty());
  EXPECT_EQ(descriptor->modeGroups().size(), 1u);
  EXPECT_EQ(descriptor->mappedModeGroups().size(), 1u);
  EXPECT_EQ(descriptor->settings().size(), 1u);
  EXPECT_EQ(descriptor->filters().size(), 1u);
  EXPECT_EQ(descriptor->commands().count("ZVCAMERA_X"), 1u);
  ASSERT_EQ(descriptor->settingsDisplayGroups().size(), 1u);
  // The precedence belongs to the reference in display_hints, not to the command's own entry.
  EXPECT_EQ(descriptor->settingsDisplayGroups()[0]->allDisplayItems()[0]->precedence(), 3u);
  // Categories belong to the second generation.
  EXPECT_TRUE(descriptor->settingsDisplayGroupCategories().empty());
}

// A resource folder of shipped descriptions in a private temporary directory.
class ShippedDescriptions : public testing::Test {
 protected:
  void SetUp() override {
    // GoogleTest builds a new fixture object for each test, so the number has to come from the
    // static counter to give every test a folder of its own.
    root = platform::FileManager::temporaryDirectory() / ("shipped-" + std::to_string(counter++));
    fs::create_directories(root);
  }
  void TearDown() override { fs::remove_all(root); }

  // Writes below root/settings, the folder the lookup searches, and creates the parent folders
  // first because ofstream does not.
  void ship(const fs::path& relative, const std::string& content) {
    const fs::path path = root / "settings" / relative;
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of the statement, so the content is on disk before
    // pick() reads it.
    std::ofstream(path) << content;
  }
  // The display name of the replacement's marker, or "camera" when the camera's own stays.
  std::string pick(const std::string& firmware, const std::string& version) {
    // The camera's own document carries the marker "camera"; any other answer means a shipped file
    // took its place.
    const auto document = json(R"({"marker": "camera", "version": ")" + version +
                               R"(", "info": {"firmware_version": ")" + firmware + R"(", "serial_number": "S1"}})");
    // The info object must come from the camera even when the rest is replaced. The shipped files
    // here contain no info, so a plain swap would lose the firmware version and serial number.
    const auto result = ZVCameraDescriptionJSONParser::checkForUpdatedCameraDescription(document, root);
    // The camera's identity always survives.
    EXPECT_EQ(*result.find("info"), *document.find("info"));
    const auto* marker = result.find("marker");
    return marker && marker->isString() ? marker->string() : "none";
  }

  static inline int counter = 0;
  fs::path root;
};

TEST_F(ShippedDescriptions, TheHighestNewerMinorWins) {
  for (const char* name : {"1", "4", "10"}) ship(fs::path("KN3.21/2") / (std::string(name) + ".json"), R"({"marker": ")" + std::string(name) + "\"}");
  EXPECT_EQ(pick("KN3.21.01.40", "2.3"), "10");
  // The shipped minor 10 equals the camera's own, and equal is not newer.
  EXPECT_EQ(pick("KN3.21.01.40", "2.10"), "camera");
  // A version without a minor still finds the newer files, while 3.0 finds none because there is
  // no folder for major 3.
  EXPECT_EQ(pick("KN3.21.01.40", "2"), "10");
  EXPECT_EQ(pick("KN3.21.01.40", "3.0"), "camera");
  // Fewer than three firmware components, or no description version: unchanged.
  EXPECT_EQ(pick("KN3.21", "2.3"), "camera");
  const auto unversioned = json(R"({"marker": "camera", "info": {"firmware_version": "KN3.21.01.40"}})");
  EXPECT_EQ(ZVCameraDescriptionJSONParser::checkForUpdatedCameraDescription(unversioned, root), unversioned);
}

TEST_F(ShippedDescriptions, OlderOnlyOrBrokenKeepsTheCamerasDocument) {
  ship("KN3.21/2/3.json", R"({"marker": "3"})");
  // Minor 3 is on both sides, so the camera's document stays.
  EXPECT_EQ(pick("KN3.21.01.40", "2.3"), "camera");
  // The newest is broken: no other file is tried.
  ship("KN3.21/2/5.json", R"({"marker": "5")");
  ship("KN3.21/2/4.json", R"({"marker": "4"})");
  EXPECT_EQ(pick("KN3.21.01.40", "2.3"), "camera");
  // Parses as JSON but is no object, which counts as broken just like the unclosed brace in
  // 5.json.
  ship("KN3.21/2/9.json", R"(["not", "an", "object"])");
  EXPECT_EQ(pick("KN3.21.01.40", "2.3"), "camera");
}

TEST_F(ShippedDescriptions, ZandorMajorFourFilesByFirmwareMajor) {
  ship("KR4.12/5/1.json", R"({"marker": "zandor"})");
  ship("KR4.12/4/1.json", R"({"marker": "major"})");
  EXPECT_EQ(pick("KR4.12.05.01", "4.0"), "zandor");
  EXPECT_EQ(pick("KR4.12.04.01", "4.0"), "major");
  ship("KN3.21/4/1.json", R"({"marker": "other"})");
  EXPECT_EQ(pick("KN3.21.05.01", "4.0"), "other");
}

TEST_F(ShippedDescriptions, HostileModelCodesNeverLeaveTheFolder) {
  // A file outside the settings folder that a crafted model code would reach.
  std::ofstream(root / "7.json") << R"({"marker": "escaped"})";
  fs::create_directories(root / "settings" / "x");
  ship("KN3.21/1/7.json", R"({"marker": "inside"})");
  // Model codes with path separators or dots in odd places, an absolute path and a lower-case code
  // all leave the camera's document unchanged.
  for (const char* firmware : {"../...1", "K/3.21.01", "KN3/../...1", "/tmp.x.1", "kn3.21.01"}) {
    EXPECT_EQ(pick(firmware, "1.0"), "camera") << firmware;
  }
  // The counter-check: a well-formed code with just three components finds 7.json, so the refusals
  // above are due to the codes and not to a missing file.
  EXPECT_EQ(pick("KN3.21.01", "1.0"), "inside");
}

}  // namespace
