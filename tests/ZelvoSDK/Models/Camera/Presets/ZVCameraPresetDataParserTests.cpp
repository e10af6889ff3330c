// The preset report parser: groups and presets in report order, the merge with the previous
// report, and a report that does not parse, which changes nothing.

#include <gtest/gtest.h>

#include "PresetTestSupport.h"
#include "ZelvoSDK/classes/Models/Camera/Presets/ZVCameraPresetDataParser.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

using namespace presettest;

namespace {

// The parser remembers the last report it parsed, and each test gets a new fixture. Several parse
// calls in one test therefore build on each other, while nothing carries over to the next test.
class ZVCameraPresetDataParserTest : public ::testing::Test {
 protected:
  // Sends the report through its serialized bytes, the same entry point the malformed input uses.
  // A failed parse is recorded and gives an empty list, so a test that indexes the result relies
  // on the parse having worked.
  ZVCameraPresetGroups parse(const VORP_NotifyPresetStatus& report) {
    platform::ErrorPtr error;
    auto groups = parser.presetGroupsWithData(bytes(report), settings, &error);
    EXPECT_FALSE(error);
    return groups.value_or(ZVCameraPresetGroups{});
  }

  ZVCameraSettingDictionary settings = cameraSettings();
  ZVCameraPresetDataParser parser;
};

TEST_F(ZVCameraPresetDataParserTest, AReportGivesItsGroupsAndPresetsInOrder) {
  VORP_NotifyPresetStatus report;
  // Preset 3 is put before preset 1 so that sorting by identifier would be noticed.
  auto* video = addGroup(report, 1000, true);
  *video->add_preset_array() = fullPreset(3, 1, 1, 12);
  *video->add_preset_array() = fullPreset(1, 18, 18, 12);
  addGroup(report, 1001);
  const auto groups = parse(report);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0]->identifier(), 1000u);
  EXPECT_TRUE(groups[0]->canAddPreset());
  ASSERT_EQ(groups[0]->presets().size(), 2u);
  EXPECT_EQ(groups[0]->presets()[0]->identifier(), 3u);
  EXPECT_EQ(groups[0]->presets()[1]->identifier(), 1u);
  EXPECT_EQ(groups[1]->identifier(), 1001u);
  EXPECT_FALSE(groups[1]->canAddPreset());
  EXPECT_TRUE(ZVCameraPresetGroup::sameGroups(parser.presetGroups(), groups));

  // The group is built by hand because addGroup sets the flag in every case. An absent flag has to
  // read as false.
  VORP_NotifyPresetStatus noFlag;
  noFlag.add_preset_group_array()->set_id(VORP_EnumPresetGroupVorpPresetGroupIdPhoto);
  EXPECT_FALSE(parse(noFlag)[0]->canAddPreset());
}

TEST_F(ZVCameraPresetDataParserTest, AReportWithOnlyIdAndModifiedFlagKeepsTheRest) {
  VORP_NotifyPresetStatus first;
  *addGroup(first, 1000)->add_preset_array() = fullPreset(3, 18, 1, 25);
  const auto before = parse(first)[0]->presets()[0];

  VORP_NotifyPresetStatus update;
  VORP_Preset changed = preset(3);
  // Title, icon, mode and captions are left unset. The parser finds preset 3 in the previous group
  // 1000 and fills them from there, while the flag that was reported replaces the old one.
  changed.set_is_modified(true);
  *addGroup(update, 1000)->add_preset_array() = changed;
  const auto after = parse(update)[0]->presets()[0];
  EXPECT_EQ(after->title(), before->title());
  EXPECT_EQ(after->icon(), before->icon());
  EXPECT_EQ(after->modeType(), before->modeType());
  EXPECT_EQ(after->settingCaptions(), before->settingCaptions());
  EXPECT_TRUE(after->isModified());
}

TEST_F(ZVCameraPresetDataParserTest, WhatAReportLeavesOutIsGone) {
  VORP_NotifyPresetStatus first;
  auto* video = addGroup(first, 1000);
  *video->add_preset_array() = fullPreset(1, 0, 0, 12);
  *video->add_preset_array() = fullPreset(2, 1, 1, 12);
  *addGroup(first, 1001)->add_preset_array() = fullPreset(5, 3, 3, 17);
  parse(first);

  // Preset 1 and group 1001 are missing here and disappear, whereas preset 2 keeps title 1 from
  // the first report although only its identifier was sent.
  VORP_NotifyPresetStatus second;
  *addGroup(second, 1000)->add_preset_array() = preset(2);
  const auto groups = parse(second);
  ASSERT_EQ(groups.size(), 1u);
  ASSERT_EQ(groups[0]->presets().size(), 1u);
  EXPECT_EQ(groups[0]->presets()[0]->title().identifier(), 1);

  // A preset that moved to another group starts afresh there.
  VORP_NotifyPresetStatus third;
  *addGroup(third, 1001)->add_preset_array() = preset(2);
  // The merge looks for the previous preset inside the group with the same identifier. Preset 2
  // was last seen in group 1000, so it has no title to inherit in 1001 and gets -1, the identifier
  // of an unreported title.
  EXPECT_EQ(parse(third)[0]->presets()[0]->title().identifier(), -1);
}

TEST_F(ZVCameraPresetDataParserTest, TwoGroupsWithOneIdentifierBothMergeWithTheFirstPreviousOne) {
  VORP_NotifyPresetStatus first;
  *addGroup(first, 1000)->add_preset_array() = fullPreset(1, 18, 18, 12);
  *addGroup(first, 1000)->add_preset_array() = fullPreset(1, 10, 0, 12);
  parse(first);

  VORP_NotifyPresetStatus second;
  *addGroup(second, 1000)->add_preset_array() = preset(1);
  *addGroup(second, 1000)->add_preset_array() = preset(1);
  const auto groups = parse(second);
  ASSERT_EQ(groups.size(), 2u);
  // The previous groups held titles 18 and 10 in that order. Matching by position would give the
  // second group 10, but the lookup by identifier stops at the first match, so both get 18.
  EXPECT_EQ(groups[0]->presets()[0]->title().identifier(), 18);
  EXPECT_EQ(groups[1]->presets()[0]->title().identifier(), 18);
}

TEST_F(ZVCameraPresetDataParserTest, AReportThatDoesNotParseKeepsThePreviousGroupsAndMergeMemory) {
  VORP_NotifyPresetStatus first;
  *addGroup(first, 1000)->add_preset_array() = fullPreset(3, 18, 1, 25);
  const auto kept = parse(first);

  const platform::Bytes malformed[] = {{0x0A, 0x05, 0x01}, {0xFF}, {0x0B}};
  for (const platform::Bytes& bytes : malformed) {
    platform::ErrorPtr error;
    // Failure is an absent result, which differs from the present but empty list that a report
    // without groups gives.
    EXPECT_FALSE(parser.presetGroupsWithData(bytes, settings, &error));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->is(ZVSDKErrorDomain, ZVSDKErrorCodeInvalidData));
    // Checked after each input, so a failure that had already cleared or changed the stored groups
    // would show at once.
    EXPECT_TRUE(ZVCameraPresetGroup::sameGroups(parser.presetGroups(), kept));
  }

  // An update with nothing but the identifier shows that the merge memory survived the failures:
  // title 18 can only come from the first report.
  VORP_NotifyPresetStatus update;
  *addGroup(update, 1000)->add_preset_array() = preset(3);
  EXPECT_EQ(parse(update)[0]->presets()[0]->title().identifier(), 18);
}

TEST_F(ZVCameraPresetDataParserTest, AnUnchangedGroupIsTheSameObjectAgain) {
  VORP_NotifyPresetStatus report;
  *addGroup(report, 1000)->add_preset_array() = fullPreset(3, 18, 1, 25);
  *addGroup(report, 1001)->add_preset_array() = fullPreset(4, 3, 3, 17);
  const auto first = parse(report);
  // Changes one preset in the second group and leaves the first group alone, so just the second
  // may become a new object.
  report.mutable_preset_group_array(1)->mutable_preset_array(0)->set_title_id(VORP_EnumPresetTitleVorpPresetTitleNight);
  const auto second = parse(report);
  // These compare shared pointers, so they test for the same object and not merely for equal
  // content.
  EXPECT_EQ(second[0], first[0]);
  EXPECT_NE(second[1], first[1]);
  // The flag alone counts as a change, even with identical presets.
  report.mutable_preset_group_array(0)->set_can_add_preset(true);
  EXPECT_NE(parse(report)[0], first[0]);
}

TEST_F(ZVCameraPresetDataParserTest, AnEmptyReportHasNoGroups) {
  // Fills the parser first, since otherwise the checks below would pass on a parser that ignored
  // the empty report.
  parse([] {
    VORP_NotifyPresetStatus report;
    addGroup(report, 1000);
    return report;
  }());
  // A message with no fields serializes to zero bytes, which is valid input: it succeeds and
  // replaces the stored groups with none.
  EXPECT_TRUE(parse(VORP_NotifyPresetStatus()).empty());
  EXPECT_TRUE(parser.presetGroups().empty());
}

}  // namespace
