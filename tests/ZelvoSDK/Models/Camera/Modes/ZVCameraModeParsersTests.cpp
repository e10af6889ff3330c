/*
 * Checks the parsers that turn a camera description into mode and group objects, for two document
 * forms. In the flat form one parser reads a plain list of modes and a second builds groups by
 * picking from that list, so the modes must be parsed first and passed along. In the grouped form
 * each group describes its modes in its own settings and a single parser does all the work. Both
 * forms have a shared sample document with odd entries mixed in, and results are compared as short
 * summaries of value, type and name.
 */
#include <gtest/gtest.h>

#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraModeGroupsJSONParserV1.h"
#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraModeGroupsJSONParserV2.h"
#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraModesJSONParser.h"
#include "ZelvoSDK/Utilities/JSONTestSupport.h"

namespace {

using platform::Value;

// The group is left out, so the same summary serves flat modes that have no group yet. The
// defaulted comparison is what lets whole vectors be compared in one expectation.
struct ModeSummary {
  uint64_t value;
  uint64_t type;
  std::string displayName;
  bool operator==(const ModeSummary&) const = default;
};

// GoogleTest finds this through the type's own namespace and prints readable modes on a failure,
// where it would otherwise show raw bytes.
std::ostream& operator<<(std::ostream& out, const ModeSummary& mode) {
  return out << "{" << mode.value << ", " << mode.type << ", " << mode.displayName << "}";
}

std::vector<ModeSummary> summary(const std::vector<std::shared_ptr<ZVCameraMode>>& modes) {
  std::vector<ModeSummary> result;
  for (const auto& mode : modes) result.push_back({mode->value(), mode->type(), mode->displayName()});
  return result;
}

// One id is given as text and one mode has no id. The first group also lists an id that no mode
// has, a repeat of 12 as text, a negative number and null, and the last group has no mode list.
constexpr std::string_view kFlatDocument = R"({
  "schema_version": 5,
  "modes": [{"id": 12, "display_name": "Video"}, {"id": "13", "display_name": "Time Lapse Video"},
            {"id": 19, "display_name": "Burst"}, {"id": 25, "display_name": "Trillowen"},
            {"id": 4, "display_name": "Playback"}, {"display_name": "Nameless"}],
  "ui_mode_groups": [
    {"id": 1000, "display_name": "Video", "modes": [13, 12, 99, "12", -12, null]},
    {"id": 1002, "display_name": "Multi Shot", "modes": [19, 12]},
    {"id": 1001, "display_name": "Photo"}]})";

TEST(ZVCameraModesJSONParserTests, FlatModesInDocumentOrderWithoutGroups) {
  const auto modes = ZVCameraModesJSONParser().modesWithJSONObject(json(kFlatDocument));
  // The id "13" reads as a number like the others. The entry without an id is kept, with value 0
  // and type 0.
  EXPECT_EQ(summary(modes), (std::vector<ModeSummary>{{12, 1, "Video"},
                                                      {13, 2, "Time Lapse Video"},
                                                      {19, 9, "Burst"},
                                                      {25, 16, "Trillowen"},
                                                      {4, 13, "Playback"},
                                                      {0, 0, "Nameless"}}));
  // Modes from this parser stand alone; they get a group when the group parser lists them.
  for (const auto& mode : modes) EXPECT_EQ(mode->modeGroup(), nullptr);
  EXPECT_TRUE(ZVCameraModesJSONParser().modesWithJSONObject(json("{}")).empty());
  // Something other than a list under "modes" gives the same empty result as a missing key.
  EXPECT_TRUE(ZVCameraModesJSONParser().modesWithJSONObject(json(R"({"modes": "all"})")).empty());
}

TEST(ZVCameraModeGroupsJSONParserV2Tests, GroupsTakeTheListedModesInListedOrder) {
  const auto document = json(kFlatDocument);
  const auto modes = ZVCameraModesJSONParser().modesWithJSONObject(document);
  // The groups take the very objects in this list and not copies, so the call also changes the
  // modes by setting their group.
  const auto groups = ZVCameraModeGroupsJSONParserV2().modeGroupsWithJSONObject(document, &modes);
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0]->value(), 1000u);
  EXPECT_EQ(groups[0]->type(), ZVCameraModeGroupType_Video);
  // Flat groups carry no path segment, and it reads as absent.
  EXPECT_EQ(groups[0]->pathSegment(), std::nullopt);
  // The group lists 13 before 12, the reverse of the mode list, and its order is the one kept. The
  // other four entries add nothing; null in particular does not pick the mode without an id,
  // though that one has value 0.
  EXPECT_EQ(summary(groups[0]->modes()), (std::vector<ModeSummary>{{13, 2, "Time Lapse Video"}, {12, 1, "Video"}}));
  EXPECT_EQ(groups[1]->type(), ZVCameraModeGroupType_MultiShot);
  EXPECT_EQ(summary(groups[1]->modes()), (std::vector<ModeSummary>{{19, 9, "Burst"}, {12, 1, "Video"}}));
  EXPECT_EQ(groups[2]->type(), ZVCameraModeGroupType_Photo);
  EXPECT_TRUE(groups[2]->modes().empty());
  // A mode listed twice is one object in both lists and refers to the later group.
  EXPECT_EQ(groups[0]->modes()[1], groups[1]->modes()[1]);
  // The groups are built in document order and each sets the reference of the modes it takes, so
  // the second group overwrites the first for mode 12. Mode 13 is listed once and keeps the first
  // group.
  EXPECT_EQ(modes[0]->modeGroup(), groups[1]);
  EXPECT_EQ(modes[1]->modeGroup(), groups[0]);

  // Groups come from ui_mode_groups, so a document without that key gives none even when modes are
  // passed.
  EXPECT_TRUE(ZVCameraModeGroupsJSONParserV2().modeGroupsWithJSONObject(json(R"({"modes": []})"), &modes).empty());
  // A null mode list is allowed: the groups are still made, but their ids find nothing.
  const auto withoutModes = ZVCameraModeGroupsJSONParserV2().modeGroupsWithJSONObject(document, nullptr);
  ASSERT_EQ(withoutModes.size(), 3u);
  EXPECT_TRUE(withoutModes[0]->modes().empty());
}

// Modes may sit under default_sub_mode or default_legacy_mode, which number them differently. The
// resolution setting, the second video group, the two setup groups and the audio group each add a
// case that the expectations below rely on.
constexpr std::string_view kGroupedDocument = R"({
  "modes": [
    {"value": 0, "display_name": "Video", "path_segment": "video", "settings": [
      {"path_segment": "default_sub_mode",
       "options": [{"value": 0, "display_name": "Video"}, {"value": 4, "display_name": "Zipflow"},
                   {"value": 9, "display_name": "Future"}]},
      {"path_segment": "resolution", "options": [{"value": 1, "display_name": "4K"}]}]},
    {"value": 1, "display_name": "Photo", "path_segment": "photo", "settings": [
      {"path_segment": "default_legacy_mode",
       "options": [{"value": 1, "display_name": "Single"}, {"value": 4, "display_name": "Self Timer"}]}]},
    {"value": "3", "display_name": "Legacy Video", "path_segment": "video", "settings": [
      {"path_segment": "default_legacy_mode",
       "options": [{"value": 0, "display_name": "Video"}, {"value": 2, "display_name": "Burst"}]}]},
    {"value": 5, "display_name": "Settings", "path_segment": "setup", "settings": []},
    {"value": 4, "display_name": "Playback", "path_segment": "playback", "settings": [
      {"path_segment": "default_sub_mode", "options": [{"value": 0, "display_name": "Media"}]}]},
    {"value": 6, "display_name": "Setup Shortcuts", "path_segment": "setup", "settings": [
      {"path_segment": "default_sub_mode", "options": [{"value": 1, "display_name": "Unnumbered"}]}]},
    {"value": 7, "display_name": "Audio", "path_segment": "audio"}]})";

TEST(ZVCameraModeGroupsJSONParserV1Tests, GroupsBuildTheirModesFromTheirSettings) {
  const auto groups = ZVCameraModeGroupsJSONParserV1().modeGroupsWithJSONObject(json(kGroupedDocument), nullptr);
  ASSERT_EQ(groups.size(), 7u);
  // The type follows the path segment and not the value: groups 0 and 3 are both video, and groups
  // 5 and 6 are both setup.
  const uint64_t types[] = {1, 2, 1, 4, 5, 4, 0};
  const uint64_t values[] = {0, 1, 3, 5, 4, 6, 7};
  for (size_t i = 0; i < groups.size(); ++i) {
    EXPECT_EQ(groups[i]->type(), types[i]) << i;
    EXPECT_EQ(groups[i]->value(), values[i]) << i;
    for (const auto& mode : groups[i]->modes()) EXPECT_EQ(mode->modeGroup(), groups[i]) << i;
  }
  EXPECT_EQ(groups[0]->pathSegment(), "video");
  // The unknown value 9 keeps its mode with type 0, and the resolution option adds no mode.
  EXPECT_EQ(summary(groups[0]->modes()), (std::vector<ModeSummary>{{0, 1, "Video"}, {4, 15, "Zipflow"}, {9, 0, "Future"}}));
  EXPECT_EQ(summary(groups[1]->modes()), (std::vector<ModeSummary>{{1, 5, "Single"}, {4, 8, "Self Timer"}}));
  // Under the legacy setting value 2 means burst even inside a video group, whereas under
  // default_sub_mode a video group's value 2 has type 3.
  EXPECT_EQ(summary(groups[2]->modes()), (std::vector<ModeSummary>{{0, 1, "Video"}, {2, 9, "Burst"}}));
  // Setup without a settings mode gets one, named like the group; playback already has its own.
  EXPECT_EQ(summary(groups[3]->modes()), (std::vector<ModeSummary>{{0, 12, "Settings"}}));
  // Value 0 has type 13 here and type 1 in the video group, so a mode's type depends on its group
  // as well as its value.
  EXPECT_EQ(summary(groups[4]->modes()), (std::vector<ModeSummary>{{0, 13, "Media"}}));
  // The group's own mode has type 0 and does not count as a settings mode, so one with value 0 is
  // added after it.
  EXPECT_EQ(summary(groups[5]->modes()), (std::vector<ModeSummary>{{1, 0, "Unnumbered"}, {0, 12, "Setup Shortcuts"}}));
  EXPECT_TRUE(groups[6]->modes().empty());
}

TEST(ZVCameraModeGroupsJSONParserV1Tests, EachParseGivesNewEqualObjects) {
  const auto document = json(kGroupedDocument);
  const auto first = ZVCameraModeGroupsJSONParserV1().modeGroupsWithJSONObject(document, nullptr);
  const auto second = ZVCameraModeGroupsJSONParserV1().modeGroupsWithJSONObject(document, nullptr);
  ASSERT_EQ(first.size(), second.size());
  for (size_t i = 0; i < first.size(); ++i) {
    // Different pointers with equal content are what the mapper needs: it reshapes one parse while
    // the other must stay as it was.
    EXPECT_NE(first[i], second[i]);
    EXPECT_TRUE(first[i]->isEqual(*second[i]));
    ASSERT_EQ(first[i]->modes().size(), second[i]->modes().size());
    for (size_t j = 0; j < first[i]->modes().size(); ++j) {
      EXPECT_NE(first[i]->modes()[j], second[i]->modes()[j]);
      // Modes compare equal although they belong to different group objects.
      EXPECT_TRUE(first[i]->modes()[j]->isEqual(*second[i]->modes()[j]));
    }
  }
}

TEST(ZVCameraModeGroupsJSONParserV1Tests, MalformedEntriesReadAsDefaults) {
  // Two entries are not objects at all, and the third has an object where the settings list
  // belongs and a text where the options belong.
  const auto groups = ZVCameraModeGroupsJSONParserV1().modeGroupsWithJSONObject(
      json(R"({"modes": [null, 5, {"path_segment": "setup", "settings": {"0": {"path_segment": "default_sub_mode",
               "options": "none"}}}]})"),
      nullptr);
  // Bad entries still give a group, so positions in the result match those in the document.
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0]->type(), ZVCameraModeGroupType_Unknown);
  EXPECT_TRUE(groups[0]->modes().empty());
  // The added settings mode takes the group's name, which is empty because the entry gives none.
  EXPECT_EQ(summary(groups[2]->modes()), (std::vector<ModeSummary>{{0, 12, ""}}));
}

}  // namespace
