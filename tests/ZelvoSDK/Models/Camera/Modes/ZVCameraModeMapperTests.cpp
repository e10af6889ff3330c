/*
 * Builds small camera descriptions as JSON text, parses them and checks how the mapper rearranges
 * the mode groups and translates modes between the camera side and the SDK side. makeCamera joins
 * group and map entries into one document, parses it twice and hands both results to the mapper,
 * which leaves the first as parsed and reshapes the second. layout reduces the groups to value and
 * type pairs, so a test can state the expected arrangement as plain numbers. The tests before the
 * mapper's own pin down what it depends on: the name tables, the map parser and the precedence
 * order.
 */
#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraModeMapper.h"

#include <gtest/gtest.h>

#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraDefaultModePrecedenceProvider.h"
#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraModeGroupsJSONParserV1.h"
#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraModeMapsJSONParser.h"
#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraMoskelModePrecedenceProvider.h"
#include "ZelvoSDK/Utilities/JSONTestSupport.h"

namespace {

using platform::Value;
using Mode = ZVCameraModeMapper::Mode;

// A grouped-numbering group entry whose sub-modes have the values 0, 1, ….
std::string groupEntry(int value, const std::string& segment, int modeCount) {
  // The comma goes before every option but the first, so a count of 2 for "video" gives the
  // options video0 and video1, and a count of 0 gives an empty list.
  std::string options;
  for (int i = 0; i < modeCount; ++i) {
    options += (i ? "," : "") + std::string(R"({"value": )") + std::to_string(i) + R"(, "display_name": ")" + segment +
               std::to_string(i) + "\"}";
  }
  // The parser finds the modes in the setting called default_sub_mode and takes the group's type
  // from the path segment, so both texts must be spelt as the parser expects. The segment is
  // inserted without escaping and must not contain quotes or backslashes.
  return R"({"value": )" + std::to_string(value) + R"(, "display_name": ")" + segment + R"(", "path_segment": ")" +
         segment + R"(", "settings": [{"path_segment": "default_sub_mode", "options": [)" + options + "]}]}";
}

// The two numbers name a mode as the camera counts it, group value first, and the two texts name
// the group and mode type it should have in the SDK. For example ("read_write", 0, 1, "multishot",
// "video_time_lapse") takes mode 1 of camera group 0 to the time-lapse type in the multi-shot
// group. The texts are not checked here, which lets tests pass misspelt names on purpose.
std::string mapEntry(const std::string& type, int mode, int subMode, const std::string& group, const std::string& key) {
  return R"({"mapping_type": ")" + type + R"(", "mode_value": )" + std::to_string(mode) + R"(, "sub_mode_value": )" +
         std::to_string(subMode) + R"(, "vorp_mode_group_key": ")" + group + R"(", "vorp_mode_key": ")" + key + "\"}";
}

// The two lists come from separate parses and share no mode objects. Comparing pointers therefore
// tells which side a translated mode came from, even where value and type are equal.
struct Camera {
  ZVCameraModeGroupsJSONParser::ModeGroups original;
  ZVCameraModeGroupsJSONParser::ModeGroups mapped;
  std::shared_ptr<ZVCameraModeMapper> mapper;

  // The original (camera-side) mode of group value and mode value.
  Mode originalMode(uint64_t group, uint64_t value) const {
    // A group with the right value but without the wanted mode does not end the search, so a later
    // group of the same value can still supply it.
    for (const auto& g : this->original) {
      if (g->value() != group) continue;
      for (const auto& mode : g->modes()) {
        if (mode->value() == value) return mode;
      }
    }
    // Null means the document has no such pair, so callers pass values that they put into the
    // document themselves.
    return nullptr;
  }
};

// The description parser's way: two independent parses of one document, then the mapper.
Camera makeCamera(const std::vector<std::string>& groups, const std::vector<std::string>& maps,
                  std::shared_ptr<const ZVCameraModePrecedenceProvider> precedence =
                      std::make_shared<ZVCameraDefaultModePrecedenceProvider>()) {
  // An empty list of maps still writes the camera_mode_map key, with an empty array as its value.
  std::string text = R"({"modes": [)";
  for (size_t i = 0; i < groups.size(); ++i) text += (i ? "," : "") + groups[i];
  text += R"(], "camera_mode_map": [)";
  for (size_t i = 0; i < maps.size(); ++i) text += (i ? "," : "") + maps[i];
  text += "]}";
  const auto document = json(text);
  Camera camera;
  // These groups describe their modes in their own settings, so there is no separate mode list to
  // pass and the second argument is null.
  camera.original = ZVCameraModeGroupsJSONParserV1().modeGroupsWithJSONObject(document, nullptr);
  camera.mapped = ZVCameraModeGroupsJSONParserV1().modeGroupsWithJSONObject(document, nullptr);
  // The map entries come from the same document as the groups. The mapper moves and drops modes
  // inside the group objects that camera.mapped refers to, so the list shows the new arrangement
  // once this call returns.
  camera.mapper = ZVCameraModeMapper::modeMapperWithMaps(ZVCameraModeMapsJSONParser().modeMapsWithJSONObject(document),
                                                         camera.original, camera.mapped, std::move(precedence));
  return camera;
}

// Each group's modes as (value, type) pairs.
std::vector<std::vector<std::pair<uint64_t, uint64_t>>> layout(const ZVCameraModeGroupsJSONParser::ModeGroups& groups) {
  std::vector<std::vector<std::pair<uint64_t, uint64_t>>> result;
  for (const auto& group : groups) {
    // A group without modes still adds an empty inner list, which keeps the positions in the
    // result equal to those of the groups. The reference is used only until the next group is
    // added, since growing the outer vector may move its elements.
    auto& modes = result.emplace_back();
    for (const auto& mode : group->modes()) {
      modes.emplace_back(mode->value(), mode->type());
      // A moved mode must refer to the group that now lists it. Checking this here covers both
      // sides in every test that compares layouts.
      EXPECT_EQ(mode->modeGroup(), group);
    }
  }
  return result;
}

using Layout = std::vector<std::vector<std::pair<uint64_t, uint64_t>>>;

// The later tests write mode types as bare numbers, and this table is the key to them: 9 is burst,
// 10 is photo time lapse, 12 is settings. No name stands for 14, and "unknown" shares 0 with names
// that are not recognised.
TEST(ZVCameraModeMapTests, NameTables) {
  using Table = ZVCameraModeMap::NameTable;
  EXPECT_EQ(ZVCameraModeMap::modeMapTypes(), (Table{{"read", 1}, {"write", 2}, {"read_write", 3}}));
  EXPECT_EQ(ZVCameraModeMap::cameraModeGroups(),
            (Table{{"video", 1}, {"photo", 2}, {"multishot", 3}, {"setup", 4}, {"playback", 5}, {"unknown", 0}}));
  EXPECT_EQ(ZVCameraModeMap::cameraModes(),
            (Table{{"video", 1}, {"video_time_lapse", 2}, {"video_plus_photo", 3}, {"looping", 4}, {"photo", 5},
                   {"photo_continuous", 6}, {"night", 7}, {"self_timer", 8}, {"burst", 9}, {"photo_time_lapse", 10},
                   {"photo_night_lapse", 11}, {"settings", 12}, {"playback", 13}, {"video_zipflow", 15},
                   {"unknown", 0}}));
}

TEST(ZVCameraModeMapsJSONParserTests, MapsInDocumentOrder) {
  // The first entry gives its sub-mode value as the text "1", which must read as the number 1. The
  // second has misspelt names and the third has no keys.
  const auto maps = ZVCameraModeMapsJSONParser().modeMapsWithJSONObject(json(R"({"camera_mode_map": [
      {"mapping_type": "read_write", "mode_value": 2, "sub_mode_value": "1", "vorp_mode_group_key": "multishot",
       "vorp_mode_key": "photo_time_lapse"},
      {"mapping_type": "reed", "mode_value": 0, "sub_mode_value": 0, "vorp_mode_group_key": "multi_shot",
       "vorp_mode_key": "Video"},
      {}]})"));
  // An entry is not dropped for bad or missing content, so three entries give three maps.
  ASSERT_EQ(maps.size(), 3u);
  EXPECT_EQ(maps[0].modeMappingtype(), ZVCameraModeMappingType_ReadWrite);
  EXPECT_EQ(maps[0].cameraModeValue(), 2u);
  EXPECT_EQ(maps[0].cameraSubModeValue(), 1u);
  EXPECT_EQ(maps[0].VORPModeGroupKey(), ZVCameraModeGroupType_MultiShot);
  EXPECT_EQ(maps[0].VORPModeKey(), ZVCameraModeType_PhotoTimeLapse);
  // A description that the entry does not give reads as absent, not as empty text.
  EXPECT_EQ(maps[0].mapDescription(), std::nullopt);
  // Misspelt or unknown texts give 0; so does "multi_shot" with its underscore.
  EXPECT_EQ(maps[1].modeMappingtype(), 0u);
  EXPECT_EQ(maps[1].VORPModeGroupKey(), 0u);
  EXPECT_EQ(maps[1].VORPModeKey(), 0u);
  EXPECT_EQ(maps[2].modeMappingtype(), 0u);
  // Without the camera_mode_map key the result is an empty list, which the mapper treats as
  // nothing to rearrange.
  EXPECT_TRUE(ZVCameraModeMapsJSONParser().modeMapsWithJSONObject(json("{}")).empty());
}

TEST(ZVCameraModePrecedenceProviderTests, DefaultAndModel30Orders) {
  // The index is the mode type. The two orders differ in two places: night (7) ranks 2 by default
  // and 3 in the other order, and burst (9) ranks 3 by default and 2 in the other.
  const uint64_t byDefault[] = {0, 1, 1, 2, 3, 1, 1, 2, 0, 3, 2, 3, 0, 0, 0, 1, 0, 0, 0, 0};
  const uint64_t moskel[] = {0, 1, 1, 2, 3, 1, 1, 3, 0, 2, 2, 3, 0, 0, 0, 1, 0, 0, 0, 0};
  ZVCameraDefaultModePrecedenceProvider defaultProvider;
  ZVCameraMoskelModePrecedenceProvider moskelProvider;
  for (uint64_t type = 0; type < std::size(byDefault); ++type) {
    EXPECT_EQ(defaultProvider.precedenceForModeType(static_cast<ZVCameraModeType>(type)), byDefault[type]) << type;
    EXPECT_EQ(moskelProvider.precedenceForModeType(static_cast<ZVCameraModeType>(type)), moskel[type]) << type;
  }
  // A number far outside the known types also ranks 0, so callers may pass a type that the parser
  // did not recognise.
  EXPECT_EQ(defaultProvider.precedenceForModeType(static_cast<ZVCameraModeType>(UINT64_MAX)), 0u);
}

TEST(ZVCameraModeMapperTests, WorkedExample) {
  // The path segment is spelt "multi_shot" but the map key "multishot"; each spelling works only
  // in its own place. Camera group 0 starts with four modes and group 2 with three, while the maps
  // cover just modes 0 and 1 of the first and mode 0 of the second.
  const auto camera = makeCamera({groupEntry(0, "video", 4), groupEntry(2, "multi_shot", 3), groupEntry(5, "setup", 1)},
                                 {mapEntry("read_write", 0, 0, "video", "video"),
                                  mapEntry("read_write", 0, 1, "multishot", "video_time_lapse"),
                                  mapEntry("read_write", 2, 0, "multishot", "burst")});
  // The camera side stays as described.
  EXPECT_EQ(layout(camera.original), (Layout{{{0, 1}, {1, 2}, {2, 3}, {3, 4}}, {{0, 9}, {1, 10}, {2, 11}}, {{0, 12}}}));
  // The SDK side: time-lapse video moved to multi-shot and sorted before burst.
  ASSERT_EQ(layout(camera.mapped), (Layout{{{0, 1}}, {{1, 2}, {0, 9}}, {{0, 12}}}));
  // Video modes 2 and 3 and multi-shot modes 1 and 2 have no map and are gone, while setup stays
  // without one. In the multi-shot group time lapse ranks 1 and burst 3, which puts value 1 ahead
  // of value 0.
  EXPECT_EQ(camera.mapper->mappedModeGroups(), camera.mapped);

  // These positions hold only for the layout just checked, which is why that check stops the test
  // when it fails.
  const Mode sdkVideo = camera.mapped[0]->modes()[0];
  const Mode sdkTimeLapse = camera.mapped[1]->modes()[0];
  const Mode sdkBurst = camera.mapped[1]->modes()[1];
  // Camera to SDK goes through the read table and SDK to camera through the write table. A
  // read_write map fills both, so these three modes translate in both directions.
  EXPECT_EQ(camera.mapper->sdkModeForOriginalMode(camera.originalMode(0, 0)), sdkVideo);
  EXPECT_EQ(camera.mapper->sdkModeForOriginalMode(camera.originalMode(0, 1)), sdkTimeLapse);
  EXPECT_EQ(camera.mapper->sdkModeForOriginalMode(camera.originalMode(2, 0)), sdkBurst);
  EXPECT_EQ(camera.mapper->originalModeForSdkMode(sdkTimeLapse), camera.originalMode(0, 1));
  EXPECT_EQ(camera.mapper->originalModeForSdkMode(sdkBurst), camera.originalMode(2, 0));
  // Modes without an entry translate to themselves.
  EXPECT_EQ(camera.mapper->sdkModeForOriginalMode(camera.originalMode(0, 2)), camera.originalMode(0, 2));
  const Mode setup = camera.mapped[2]->modes()[0];
  // With no table entry the argument itself comes back. The result is thus the object from the
  // mapped list and not its equal in the original list.
  EXPECT_EQ(camera.mapper->originalModeForSdkMode(setup), setup);
  EXPECT_EQ(camera.mapper->readMapTable().size(), 3u);
  EXPECT_EQ(camera.mapper->writeMapTable().size(), 3u);

  const std::string description = camera.mapper->description();
  // Searching backwards from position 0 can match only at the very start, so this checks that the
  // text begins with the read table's heading.
  EXPECT_EQ(description.rfind("\n\n------- ------- ------- ReadMapTable -------- ------- -------\n", 0), 0u);
  EXPECT_NE(description.find("\n\n------- ------- ------- WriteMapTable -------- ------- -------\n"),
            std::string::npos);
  EXPECT_NE(description.find(camera.mapped[1]->description() + " : " + sdkTimeLapse->description() + "\n"),
            std::string::npos);
  // A table row has the camera side on the left and the SDK side on the right, with the group
  // before the mode on each side.
  EXPECT_NE(description.find(camera.original[0]->description() + " : " + camera.originalMode(0, 1)->description() +
                             "  | " + camera.mapped[1]->description() + " : " + sdkTimeLapse->description()),
            std::string::npos);
}

TEST(ZVCameraModeMapperTests, NoMapsLeaveEverythingAsParsed) {
  // With no maps at all the mapper keeps every mode, whereas a single map is enough to make it
  // drop the unmapped modes of ordinary groups.
  const auto camera = makeCamera({groupEntry(0, "video", 4), groupEntry(2, "multi_shot", 3)}, {});
  ASSERT_EQ(layout(camera.mapped), layout(camera.original));
  EXPECT_TRUE(camera.mapper->readMapTable().empty());
  EXPECT_TRUE(camera.mapper->writeMapTable().empty());
  const Mode mode = camera.mapped[0]->modes()[3];
  EXPECT_EQ(camera.mapper->sdkModeForOriginalMode(mode), mode);
  EXPECT_EQ(camera.mapper->originalModeForSdkMode(mode), mode);
}

TEST(ZVCameraModeMapperTests, ReadPassKeepsOnlyModesMappedToTheirOwnType) {
  // Video values 0 to 4; map 1 names another type, map 2 "unknown", map 4 the zipflow type it has.
  const auto camera = makeCamera({groupEntry(0, "video", 5), groupEntry(5, "setup", 1), groupEntry(4, "playback", 1)},
                                 {mapEntry("read", 0, 0, "video", "video"), mapEntry("read", 0, 1, "video", "looping"),
                                  mapEntry("read", 0, 2, "video", "unknown"),
                                  mapEntry("read", 0, 4, "video", "video_zipflow")});
  // Value 1 goes because its type 2 is not looping (4), value 2 because its type 3 is not 0, and
  // value 3 because no map names it. Setup and playback keep their modes without a map.
  EXPECT_EQ(layout(camera.mapped), (Layout{{{0, 1}, {4, 15}}, {{0, 12}}, {{0, 13}}}));
}

TEST(ZVCameraModeMapperTests, SettingsAndPlaybackElsewhereNeedAMap) {
  const auto document = R"({"value": 0, "display_name": "Video", "path_segment": "video", "settings": [
      {"path_segment": "default_legacy_mode", "options": [{"value": 0, "display_name": "Video"},
       {"value": 5, "display_name": "Playback"}, {"value": 7, "display_name": "Settings"}]}]})";
  // The one map covers value 0. The entries named Playback and Settings sit in a video group, so
  // they get none of the exemption that modes of a setup or playback group have, and both are
  // dropped.
  const auto camera = makeCamera({document}, {mapEntry("read_write", 0, 0, "video", "video")});
  EXPECT_EQ(layout(camera.mapped), (Layout{{{0, 1}}}));
}

TEST(ZVCameraModeMapperTests, WritePassDropsModesWithoutATargetGroup) {
  const auto camera = makeCamera(
      {groupEntry(0, "video", 2), groupEntry(2, "multi_shot", 1)},
      {mapEntry("read_write", 0, 0, "video", "video"), mapEntry("read_write", 0, 1, "photo", "video_time_lapse"),
       mapEntry("read_write", 2, 0, "multi_shot", "burst")});
  // No photo group, and "multi_shot" names group type 0, which no group has.
  EXPECT_EQ(layout(camera.mapped), (Layout{{{0, 1}}, {}}));
  // A dropped mode gets no table entry and translates to itself. Of the three read_write maps only
  // the first reaches the read table.
  EXPECT_EQ(camera.mapper->sdkModeForOriginalMode(camera.originalMode(0, 1)), camera.originalMode(0, 1));
  EXPECT_EQ(camera.mapper->readMapTable().size(), 1u);
}

TEST(ZVCameraModeMapperTests, MappingTypeDecidesTheTables) {
  // One map for each case: write fills the table from SDK to camera, read the one from camera to
  // SDK, and a misspelt type reads as 0 and fills neither.
  const auto camera = makeCamera({groupEntry(0, "video", 4)},
                                 {mapEntry("write", 0, 0, "video", "video"), mapEntry("read", 0, 1, "video", "video_time_lapse"),
                                  mapEntry("reed_write", 0, 2, "video", "video_plus_photo"),
                                  mapEntry("read", 0, 3, "video", "looping")});
  // The misspelt map still keeps its mode in the passes.
  ASSERT_EQ(layout(camera.mapped), (Layout{{{0, 1}, {1, 2}, {2, 3}, {3, 4}}}));
  const auto& sdk = camera.mapped[0]->modes();
  EXPECT_EQ(camera.mapper->sdkModeForOriginalMode(camera.originalMode(0, 0)), camera.originalMode(0, 0));  // write only
  EXPECT_EQ(camera.mapper->originalModeForSdkMode(sdk[0]), camera.originalMode(0, 0));
  EXPECT_EQ(camera.mapper->sdkModeForOriginalMode(camera.originalMode(0, 1)), sdk[1]);
  // The fallback returns the SDK-side object that was passed in, although an equal mode exists on
  // the camera side.
  EXPECT_EQ(camera.mapper->originalModeForSdkMode(sdk[1]), sdk[1]);  // read only
  EXPECT_EQ(camera.mapper->sdkModeForOriginalMode(camera.originalMode(0, 2)), camera.originalMode(0, 2));
  EXPECT_EQ(camera.mapper->originalModeForSdkMode(sdk[2]), sdk[2]);
}

TEST(ZVCameraModeMapperTests, LaterMapForTheSameModeWins) {
  const auto camera = makeCamera({groupEntry(0, "video", 2)}, {mapEntry("read", 0, 0, "video", "video"),
                                                              mapEntry("read", 0, 1, "video", "video_time_lapse"),
                                                              mapEntry("read", 0, 0, "video", "video_time_lapse")});
  // Mode 0 survives because the first map names its own type, even though the third names another
  // type for the same mode.
  ASSERT_EQ(layout(camera.mapped), (Layout{{{0, 1}, {1, 2}}}));
  const Mode timeLapse = camera.mapped[0]->modes()[1];
  EXPECT_EQ(camera.mapper->sdkModeForOriginalMode(camera.originalMode(0, 0)), timeLapse);
  // Three maps give two rows, because the third replaces the target of the first and does not add
  // a row.
  EXPECT_EQ(camera.mapper->readMapTable().size(), 2u);
}

TEST(ZVCameraModeMapperTests, Model30SortsBurstBeforeNightPhoto) {
  // Photo mode 1 has no map and drops out. Burst is sent from the multi-shot group to the photo
  // group, where it has to be ordered against night.
  const std::vector<std::string> groups = {groupEntry(1, "photo", 3), groupEntry(2, "multi_shot", 1)};
  const std::vector<std::string> maps = {mapEntry("read_write", 1, 0, "photo", "photo"),
                                         mapEntry("read_write", 1, 2, "photo", "night"),
                                         mapEntry("read_write", 2, 0, "photo", "burst")};
  const auto byDefault = makeCamera(groups, maps);
  // Burst keeps its camera value 0 after the move, so the photo group now holds two modes with the
  // value 0 that differ only in type. The multi-shot group stays in the list, empty.
  EXPECT_EQ(layout(byDefault.mapped), (Layout{{{0, 5}, {2, 7}, {0, 9}}, {}}));
  const auto moskel = makeCamera(groups, maps, std::make_shared<ZVCameraMoskelModePrecedenceProvider>());
  EXPECT_EQ(layout(moskel.mapped), (Layout{{{0, 5}, {0, 9}, {2, 7}}, {}}));
}

}  // namespace
