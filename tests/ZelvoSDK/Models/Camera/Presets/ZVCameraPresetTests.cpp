// The preset model: the title, icon and text tables, the conversion of a reported preset, its
// captions, the merge with a later report, and equality.

#include <gtest/gtest.h>

#include "PresetTestSupport.h"
#include "ZelvoSDK/classes/Models/Camera/Presets/ZVCameraPreset.h"
#include "ZelvoSDK/classes/Models/Camera/Presets/ZVCameraPresetGroup.h"

using namespace presettest;

namespace {

// Builds new camera settings on each call, so presets that compare equal in these tests share no
// setting objects.
std::shared_ptr<const ZVCameraPreset> convert(const VORP_Preset& preset) {
  return ZVCameraPreset::presetWithPBPreset(preset, cameraSettings());
}

TEST(ZVCameraPresetTitleTest, ProtocolTitlesBecomeTheSDKsIdentifiersAndTexts) {
  struct Case {
    uint32_t protocol;
    int64_t identifier;
    const char* text;
  };
  // Two protocol titles fold into others: 13 becomes 3 and 16 becomes 7. Numbers without a
  // counterpart give -1, and 51 is known although 50 and 52 around it are not.
  const Case cases[] = {
      {0, 0, "Activity"},    {3, 3, "Photo"},       {8, 8, "Time Lapse"},
      {12, 12, "360 Video"}, {13, 3, "Photo"},      {14, 14, "Panorama"},
      {15, 15, "360 Photo"}, {16, 7, "Zipflow"},    {17, 17, "360 Zipflow"},
      {18, 18, "Custom"},    {26, 26, "POV"},       {33, 33, "Looping"},
      {34, -1, "Unknown"},   {50, -1, "Unknown"},   {51, 51, "360 Time Lapse"},
      {52, -1, "Unknown"},   {1000, -1, "Unknown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.protocol);
    const int64_t identifier = ZVCameraPreset::presetTitleId(c.protocol);
    EXPECT_EQ(identifier, c.identifier);
    EXPECT_EQ(ZVCameraPresetTitle(identifier, std::nullopt).text(), c.text);
  }
}

TEST(ZVCameraPresetTitleTest, IdentifiersWithoutATextAndNumbers) {
  // 13 and 16 are protocol numbers that presetTitleId folds away, so as identifiers they have no
  // text. An identifier without a text gives an empty string, while -1 gives "Unknown".
  EXPECT_EQ(ZVCameraPresetTitle(13, std::nullopt).text(), "");
  EXPECT_EQ(ZVCameraPresetTitle(16, std::nullopt).text(), "");
  EXPECT_EQ(ZVCameraPresetTitle(40, std::nullopt).text(), "");
  EXPECT_EQ(ZVCameraPresetTitle(-5, std::nullopt).text(), "");
  EXPECT_EQ(ZVCameraPresetTitle(18, 2).text(), "Custom 2");
  EXPECT_EQ(ZVCameraPresetTitle().text(), "Unknown");

  VORP_Preset photo2 = preset(1);
  photo2.set_title_id(VORP_EnumPresetTitleVorpPresetTitlePhoto2);
  // The 2 in the expected text comes from this number. The title itself contributes just "Photo".
  photo2.set_title_number(2);
  EXPECT_EQ(convert(photo2)->title().text(), "Photo 2");
  VORP_Preset numbered = preset(1);
  // A number can arrive without a title and is still kept, which lets a later merge combine it
  // with a known title.
  numbered.set_title_number(3);
  EXPECT_EQ(convert(numbered)->title().identifier(), -1);
  EXPECT_EQ(convert(numbered)->title().text(), "Unknown 3");
}

TEST(ZVCameraPresetTitleTest, AMergeTakesWhatTheNewerTitleKnows) {
  const ZVCameraPresetTitle previous(18, 2);
  EXPECT_EQ(previous.mergeTitle(ZVCameraPresetTitle()), previous);
  // Identifier and number merge separately. The newer title 10 has no number, so it takes over the
  // old 2, and in the next check the newer number 4 joins the old title 18.
  EXPECT_EQ(previous.mergeTitle(ZVCameraPresetTitle(10, std::nullopt)), ZVCameraPresetTitle(10, 2));
  EXPECT_EQ(previous.mergeTitle(ZVCameraPresetTitle(-1, 4)), ZVCameraPresetTitle(18, 4));
  EXPECT_NE(ZVCameraPresetTitle(18, 2), ZVCameraPresetTitle(18, std::nullopt));
}

TEST(ZVCameraPresetTest, ProtocolIconsBecomeTheSDKsIcons) {
  // Icons have their own mapping, which differs from that of the titles: 15 stays 15 as a title
  // but becomes icon 5, and 12 becomes icon 11.
  const std::pair<int64_t, int64_t> cases[] = {
      {0, 0},  {5, 5},   {10, 10}, {11, 0},  {12, 11},     {13, 3},      {14, 12},   {15, 5},  {16, 7},
      {17, 8}, {18, 18}, {33, 33}, {34, -1}, {1000, 1000}, {1001, 1001}, {1002, -1}, {-1, -1},
  };
  for (const auto& [protocol, icon] : cases) EXPECT_EQ(ZVCameraPreset::presetIcon(protocol), icon) << protocol;
  // An icon that was not reported is -1, because 0 is a real icon.
  EXPECT_EQ(convert(preset(1))->icon(), -1);
}

TEST(ZVCameraPresetTest, AReportedPresetIsConverted) {
  VORP_Preset reported = fullPreset(7, 18, 11, 25);
  reported.set_title_number(2);
  reported.set_user_defined(true);
  addSetting(reported, 3, 5, true);
  // Same setting and value as the line before, so the count of two captions below shows that the
  // caption flag decides.
  addSetting(reported, 3, 5, false);  // not a caption
  const auto converted = convert(reported);
  EXPECT_EQ(converted->identifier(), 7u);
  EXPECT_EQ(converted->title(), ZVCameraPresetTitle(18, 2));
  EXPECT_EQ(converted->icon(), 0);
  EXPECT_EQ(converted->modeType(), ZVCameraModeType_Trillowen);
  EXPECT_TRUE(converted->isUserDefined());
  EXPECT_FALSE(converted->isModified());
  const auto settings = cameraSettings();
  ASSERT_EQ(converted->settingCaptions().size(), 2u);
  // The caption is the option found in the camera's settings, with its key and display name. The
  // report carries just the numbers 2 and 1.
  EXPECT_EQ(converted->settingCaptions()[0].key(), settings.at("2")->optionWithValue(1)->key());
  EXPECT_EQ(converted->settingCaptions()[0].displayName(), "4K");
  EXPECT_EQ(converted->settingCaptions()[1].displayName(), "60");
  EXPECT_EQ(converted->description().find("captions: \"4K|60\""), converted->description().find("captions"));

  const auto bare = convert(preset(8));
  EXPECT_EQ(bare->modeType(), ZVCameraModeType_Unknown);
  EXPECT_FALSE(bare->isUserDefined());
  // The internal view tells "not reported" from "reported as false", which the public getter shows
  // as the same false. A merge needs the difference to know whether to keep the older flag.
  EXPECT_FALSE(bare->internal()->userDefined().has_value());
  VORP_Preset unmapped = preset(9);
  // Flat mode 14 has no mode type, so a reported mode can end up unknown just like a missing one.
  unmapped.set_mode(static_cast<VORP_EnumFlatMode>(14));
  EXPECT_EQ(convert(unmapped)->modeType(), ZVCameraModeType_Unknown);
}

TEST(ZVCameraPresetTest, CaptionsTheCameraSettingsDoNotKnowAreLeftOut) {
  VORP_Preset reported = preset(1);
  // Setting 2 exists but has options 1 and 9 alone, so the option lookup fails here, and on the
  // next line the setting lookup does. Either way the caption is dropped and the conversion goes
  // on.
  addSetting(reported, 2, 4, true);   // no option with value 4
  addSetting(reported, 99, 1, true);  // no setting 99
  EXPECT_TRUE(convert(reported)->settingCaptions().empty());
  EXPECT_TRUE(ZVCameraPreset::presetWithPBPreset(fullPreset(1, 0, 0, 12), {})->settingCaptions().empty());
}

TEST(ZVCameraPresetTest, AMergeKeepsWhatTheNewerReportLeftOut) {
  const auto previous = convert(fullPreset(7, 18, 1, 25));
  VORP_Preset update = preset(7);
  update.set_is_modified(true);
  // The older preset is the receiver and the newer one the argument. Swapping them would let old
  // values win.
  const auto merged = previous->mergePreset(*convert(update));
  EXPECT_EQ(merged->identifier(), 7u);
  EXPECT_EQ(merged->title(), previous->title());
  EXPECT_EQ(merged->icon(), 1);
  EXPECT_EQ(merged->modeType(), ZVCameraModeType_Trillowen);
  EXPECT_EQ(merged->settingCaptions(), previous->settingCaptions());
  EXPECT_TRUE(merged->isModified());
  EXPECT_FALSE(merged->isUserDefined());

  VORP_Preset replacing = fullPreset(7, 10, 2, 12);
  addSetting(replacing, 3, 5, true);
  const auto replaced = previous->mergePreset(*convert(replacing));
  EXPECT_EQ(replaced->title().identifier(), 10);
  EXPECT_EQ(replaced->icon(), 2);
  // Reported captions replace the older list as a whole. The previous preset had one and the new
  // one has two, so appending would give three.
  EXPECT_EQ(replaced->settingCaptions().size(), 2u);
}

TEST(ZVCameraPresetTest, EveryShownFieldTakesPartInEquality) {
  const auto base = convert(fullPreset(7, 18, 1, 25));
  EXPECT_EQ(*base, *convert(fullPreset(7, 18, 1, 25)));
  // Title, icon and mode differ here while the identifier is the same, so the hash must not depend
  // on those three. Unequal presets may share a hash, but equal ones have to.
  EXPECT_EQ(base->hash(), convert(fullPreset(7, 10, 2, 12))->hash());

  VORP_Preset modified = fullPreset(7, 18, 1, 25);
  modified.set_is_modified(true);
  VORP_Preset userDefined = fullPreset(7, 18, 1, 25);
  userDefined.set_user_defined(true);
  VORP_Preset otherCaption = fullPreset(7, 18, 1, 25);
  // Option 9 exists in setting 2, so the caption changes from "4K" to "1080" instead of being
  // dropped.
  otherCaption.mutable_setting_array(0)->set_value(9);
  // Each entry departs from the base in a single field, so a field left out of the comparison
  // makes exactly its own entry fail.
  const VORP_Preset differing[] = {fullPreset(8, 18, 1, 25),
                                   fullPreset(7, 19, 1, 25),
                                   fullPreset(7, 18, 2, 25),
                                   fullPreset(7, 18, 1, 12),
                                   modified,
                                   userDefined,
                                   otherCaption};
  for (const VORP_Preset& other : differing) EXPECT_NE(*base, *convert(other)) << convert(other)->description();
}

TEST(ZVCameraPresetGroupTest, GroupsAreEqualWhenIdentifierAndPresetsAre) {
  const ZVCameraPresetGroup group(1000, {convert(fullPreset(1, 0, 0, 12)), convert(fullPreset(2, 1, 1, 12))});
  const ZVCameraPresetGroup same(1000, {convert(fullPreset(1, 0, 0, 12)), convert(fullPreset(2, 1, 1, 12))});
  // The same presets in another order make an unequal group, yet the hash check below expects the
  // same hash for both.
  const ZVCameraPresetGroup reordered(1000, {convert(fullPreset(2, 1, 1, 12)), convert(fullPreset(1, 0, 0, 12))});
  const ZVCameraPresetGroup otherGroup(1001, {convert(fullPreset(1, 0, 0, 12)), convert(fullPreset(2, 1, 1, 12))});
  EXPECT_EQ(group, same);
  EXPECT_NE(group, reordered);
  EXPECT_NE(group, otherGroup);
  EXPECT_EQ(group.hash(), reordered.hash());
  EXPECT_NE(group.description().find("id: 1000"), std::string::npos);
}

}  // namespace
