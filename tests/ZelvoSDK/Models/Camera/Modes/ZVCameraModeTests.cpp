/*
 * Pins down how camera modes and mode groups get their types from numbers or path segments, and
 * how the two link to each other. A mode's type comes from its place in a group, from a legacy
 * value or from a flat value, and a number outside these tables gives type 0, the unknown type. A
 * group lists the modes added to it, while a mode points back to one group, set at creation or by
 * the latest addMode. Equality of modes depends on that link, so the order of addMode calls
 * matters in the later tests.
 */
#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraMode.h"

#include <gtest/gtest.h>

#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraModeGroup.h"
#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraModeTypeMap.h"

namespace {

// The type is looked up by group and place, and the numbers are not contiguous: place 4 in row 1
// gives 15, because 5 already belongs to place 0 of row 2.
TEST(ZVCameraModeTests, GroupedNumbering) {
  // Rows by group type; each row indexed by the mode's place in its group.
  const std::vector<std::vector<uint64_t>> rows = {
      {},
      {1, 2, 3, 4, 15},
      {5, 6, 7, 8},
      {9, 10, 11},
      {12},
      {13},
  };
  // Runs two groups past the table and two places past its longest row, so that unknown groups 6
  // and 7 and places 5 and 6 are checked to give 0 as well.
  for (uint64_t group = 0; group < rows.size() + 2; ++group) {
    for (uint64_t value = 0; value < 7; ++value) {
      // The group is tested first because rows[group] would read past the end of the table for
      // groups 6 and 7.
      const uint64_t expected = group < rows.size() && value < rows[group].size() ? rows[group][value] : 0;
      EXPECT_EQ(ZVCameraMode::modeTypeWithModeGroupType(static_cast<ZVCameraModeGroupType>(group), value), expected)
          << group << "/" << value;
    }
  }
  // The largest value must count as out of range too. Narrowed to a signed type it would become -1
  // and could slip under an upper bound check.
  EXPECT_EQ(ZVCameraMode::modeTypeWithModeGroupType(ZVCameraModeGroupType_Video, UINT64_MAX), 0u);
}

// The array index is the legacy value. There is a gap inside the range, since 5 gives 13, 6 gives
// 0 and 7 gives 12, so a check of the upper bound alone does not find the unknown values.
TEST(ZVCameraModeTests, LegacyNumbering) {
  const uint64_t expected[] = {1, 5, 9, 10, 8, 13, 0, 12, 0, 0};
  for (uint64_t value = 0; value < std::size(expected); ++value) {
    EXPECT_EQ(ZVCameraMode::modeTypeByLegacyValue(value), expected[value]) << value;
  }
  EXPECT_EQ(ZVCameraMode::modeTypeByLegacyValue(UINT64_MAX), 0u);
}

TEST(ZVCameraModeTests, FlatNumbering) {
  // Flat values 0 to 29.
  const uint64_t expected[] = {0, 0, 0, 0, 13, 12, 0, 0, 0, 0, 0, 0, 1, 2, 0,
                               4, 0, 5, 7, 9, 10, 11, 0, 14, 15, 16, 17, 18, 0, 0};
  // The flat lookup takes a signed number, so the array size is cast to keep both sides of the
  // comparison signed.
  for (int32_t value = 0; value < static_cast<int32_t>(std::size(expected)); ++value) {
    EXPECT_EQ(ZVCameraModeTypeMap::modeTypeByFlatValue(value), expected[value]) << value;
  }
  // Negative values have to give 0 instead of reaching in front of a table.
  EXPECT_EQ(ZVCameraModeTypeMap::modeTypeByFlatValue(-1), 0u);
  EXPECT_EQ(ZVCameraModeTypeMap::modeTypeByFlatValue(INT32_MIN), 0u);
  EXPECT_EQ(ZVCameraModeTypeMap::modeTypeByFlatValue(INT32_MAX), 0u);
  EXPECT_EQ(ZVCameraMode::cameraModeWithFlatValue(25, "Trillowen")->type(), ZVCameraModeType_Trillowen);
  // The low 32 bits of this value are 12, which on its own is type 1. The factory takes a wider
  // number than the flat lookup, so it has to reject large values before narrowing them.
  EXPECT_EQ(ZVCameraMode::cameraModeWithFlatValue(uint64_t{1} << 32 | 12, "")->type(), ZVCameraModeType_Unknown);
}

TEST(ZVCameraModeTests, TypeNames) {
  EXPECT_EQ(ZVCameraMode::stringForModeType(ZVCameraModeType_Unknown), "ZVCameraModeType_Unknown");
  EXPECT_EQ(ZVCameraMode::stringForModeType(ZVCameraModeType_Video), "ZVCameraModeType_Video");
  EXPECT_EQ(ZVCameraMode::stringForModeType(ZVCameraModeType_PhotoNightLapse), "ZVCameraModeType_PhotoNightLapse");
  EXPECT_EQ(ZVCameraMode::stringForModeType(ZVCameraModeType_SlomoVideo), "ZVCameraModeType_SlomoVideo");
  // 19 is one above 18, the highest type in the tables above. A number without a name falls back
  // to the name of the unknown type, so the result is never empty here.
  EXPECT_EQ(ZVCameraMode::stringForModeType(static_cast<ZVCameraModeType>(19)), "ZVCameraModeType_Unknown");
  EXPECT_EQ(ZVCameraMode::stringForModeType(static_cast<ZVCameraModeType>(UINT64_MAX)), "ZVCameraModeType_Unknown");
}

TEST(ZVCameraModeGroupTests, GroupTypesByPathSegmentAndValue) {
  // Segments match exactly: a missing underscore or a capital letter is enough to give the unknown
  // type.
  const std::pair<const char*, ZVCameraModeGroupType> segments[] = {
      {"video", ZVCameraModeGroupType_Video},       {"photo", ZVCameraModeGroupType_Photo},
      {"multi_shot", ZVCameraModeGroupType_MultiShot}, {"setup", ZVCameraModeGroupType_Setup},
      {"playback", ZVCameraModeGroupType_Playback},  {"multishot", ZVCameraModeGroupType_Unknown},
      {"Video", ZVCameraModeGroupType_Unknown},      {"audio", ZVCameraModeGroupType_Unknown},
  };
  for (const auto& [segment, type] : segments) EXPECT_EQ(ZVCameraModeGroup::modeGroupTypeByPathSegment(segment), type);
  EXPECT_EQ(ZVCameraModeGroup::modeGroupTypesByValue(1000), ZVCameraModeGroupType_Video);
  EXPECT_EQ(ZVCameraModeGroup::modeGroupTypesByValue(1001), ZVCameraModeGroupType_Photo);
  EXPECT_EQ(ZVCameraModeGroup::modeGroupTypesByValue(1002), ZVCameraModeGroupType_MultiShot);
  EXPECT_EQ(ZVCameraModeGroup::modeGroupTypesByValue(1003), ZVCameraModeGroupType_Unknown);
  EXPECT_EQ(ZVCameraModeGroup::modeGroupTypesByValue(1), ZVCameraModeGroupType_Unknown);

  EXPECT_EQ(ZVCameraModeGroup::cameraModeGroupWithValue(1001, "Photo")->type(), ZVCameraModeGroupType_Photo);
  // With value 2 the segment decides the type. The same value with no segment stays unknown, as
  // the last check shows.
  const auto bySegment = ZVCameraModeGroup::cameraModeGroupWithValue(2, "Multi", std::string("multi_shot"));
  EXPECT_EQ(bySegment->type(), ZVCameraModeGroupType_MultiShot);
  EXPECT_EQ(bySegment->pathSegment(), "multi_shot");
  EXPECT_EQ(ZVCameraModeGroup::cameraModeGroupWithValue(2, "None", std::nullopt)->type(), ZVCameraModeGroupType_Unknown);
}

TEST(ZVCameraModeGroupTests, AddRemoveAndFind) {
  const auto group = ZVCameraModeGroup::cameraModeGroupWithValue(0, "Video", std::string("video"));
  const auto video = ZVCameraMode::cameraModeWithValue(0, "Video", group);
  const auto looping = ZVCameraMode::cameraModeWithValue(3, "Looping", group);
  EXPECT_TRUE(group->modes().empty());  // creating a mode with a group does not add it
  group->addMode(video);
  group->addMode(looping);
  group->addMode(nullptr);
  ASSERT_EQ(group->modes().size(), 2u);
  // The type comes from the group passed at creation: place 3 in the video row is type 4.
  EXPECT_EQ(looping->type(), ZVCameraModeType_VideoLooping);
  EXPECT_EQ(group->modeWithType(ZVCameraModeType_VideoLooping), looping);
  EXPECT_EQ(group->modeWithType(ZVCameraModeType_PhotoBurst), nullptr);

  const auto other = ZVCameraModeGroup::cameraModeGroupWithValue(2, "Multi", std::string("multi_shot"));
  const auto flat = ZVCameraMode::cameraModeWithFlatValue(12, "Video");
  EXPECT_EQ(flat->modeGroup(), nullptr);
  // Adding a mode to a second group moves its back link but leaves it in the first group's list,
  // so one mode can be listed by two groups. That is why the first group still counts three.
  group->addMode(flat);
  other->addMode(flat);
  EXPECT_EQ(flat->modeGroup(), other);  // the last group that added it
  EXPECT_EQ(group->modes().size(), 3u);

  // Removal clears the mode's back link and keeps the order of the remaining modes.
  group->removeMode(looping);
  EXPECT_EQ(looping->modeGroup(), nullptr);
  EXPECT_EQ(group->modes(), (ZVCameraModeGroup::Modes{video, flat}));
  group->removeMode(nullptr);
  EXPECT_EQ(group->modes().size(), 2u);
}

TEST(ZVCameraModeGroupTests, EqualityByTypeAndValue) {
  const auto a = ZVCameraModeGroup::cameraModeGroupWithValue(1000, "Video");
  // The display name differs on purpose: it takes no part in equality or in the hash.
  const auto b = ZVCameraModeGroup::cameraModeGroupWithValue(1000, "Videos");
  const auto c = ZVCameraModeGroup::cameraModeGroupWithValue(1000, "Video", ZVCameraModeGroupType_Photo, std::nullopt);
  EXPECT_TRUE(a->isEqual(*b));
  EXPECT_EQ(a->hash(), b->hash());
  EXPECT_FALSE(a->isEqual(*c));

  const auto modeA = ZVCameraMode::cameraModeWithValue(12, "Video", ZVCameraModeType_Video, nullptr);
  const auto modeB = ZVCameraMode::cameraModeWithValue(12, "Video", ZVCameraModeType_Video, nullptr);
  // Without a group no mode equals another, not even an identical one.
  EXPECT_FALSE(modeA->isEqual(*modeB));
  EXPECT_FALSE(modeA->isEqual(*modeA));
  // The two modes sit in different group objects that are equal by type and value, which is
  // enough. Group identity is not compared.
  a->addMode(modeA);
  b->addMode(modeB);
  EXPECT_TRUE(modeA->isEqual(*modeB));
  EXPECT_EQ(modeA->hash(), modeB->hash());
  // This moves modeB's link to a group of another type, so two modes that were equal a moment ago
  // no longer are. A mode's equality is not fixed at creation.
  c->addMode(modeB);
  EXPECT_FALSE(modeA->isEqual(*modeB));
}

TEST(ZVCameraModeGroupTests, Descriptions) {
  const auto group = ZVCameraModeGroup::cameraModeGroupWithValue(1000, "Video");
  const auto mode = ZVCameraMode::cameraModeWithFlatValue(12, "Video");
  // The object's address changes from run to run, so the text is checked in two pieces around it.
  // A match of rfind at position 0 means "starts with".
  EXPECT_EQ(group->description().rfind("<ZVCameraModeGroup: 0x", 0), 0u);
  EXPECT_NE(group->description().find(" 1000 Video>"), std::string::npos);
  EXPECT_NE(mode->description().find(", value: 12, type: 1 (ZVCameraModeType_Video)>"), std::string::npos);
}

}  // namespace
