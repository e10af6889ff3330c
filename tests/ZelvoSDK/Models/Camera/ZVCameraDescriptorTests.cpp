/*
 * Checks how a parsed descriptor answers questions that depend on the camera's present values. One
 * shared JSON document defines settings, filters, commands and display groups; the fixture parses
 * it and attaches a fake camera. The tests then change that camera's values and ask which options,
 * display items and commands are valid, or which settings a change would affect. Filters link
 * these answers: an applying filter takes options away, and a setting left without options is
 * neither valid nor visible.
 */
#include "ZelvoSDK/classes/Models/Camera/ZVCameraDescriptor.h"

#include <gtest/gtest.h>

#include <set>

#include "ZelvoSDK/Models/Camera/SettingsTestSupport.h"
#include "ZelvoSDK/Utilities/JSONTestSupport.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Models/Camera/Settings/ZVCameraSettingFilterV1.h"
#include "ZelvoSDK/classes/Models/Camera/ZVCameraDescriptionJSONParser.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraSettingKeys.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraStatusKeys.h"
#include "ZelvoSDK/classes/Utilities/ZelvoSDKConfiguration.h"

namespace {

using platform::Value;

// Turns "no answer" into an empty set as well. Tests that must tell nullopt from an empty list
// therefore compare the raw result instead.
std::set<std::string> keyPathsOf(const std::optional<ZVCameraDescriptor::SettingList>& settings) {
  std::set<std::string> keyPaths;
  for (const auto& setting : settings.value_or(ZVCameraDescriptor::SettingList{})) keyPaths.insert(setting->keyPath());
  return keyPaths;
}

// Resolution (2) with options 1, 4, 7; fps (3) with 5 and 8; fov (4) with 0 and 1; Cadrix (video)
// (10) with 0 and 1. Filters: fps 8 takes resolution 1 away; resolution 4 with the
// busy status 0 takes it away too; fov is limited to 0 while fps is 5 and resolution 7.
const char* kDocument = R"({
  "schema_version": 5,
  "info": {"firmware_version": "KR4.12.01.02.03", "model_name": "Test"},
  "modes": [], "commands": [{"key": "ZVCAMERA_SET_PRESET"}],
  "settings": [
    {"id": 2, "options": [{"value": 1}, {"value": 4}, {"value": 7}]},
    {"id": 3, "options": [{"value": 5}, {"value": 8}]},
    {"id": 4, "options": [{"value": 0}, {"value": 1}]},
    {"id": 10, "options": [{"value": 0}, {"value": 1}]},
    {"id": 5, "options": []}],
  "filters": [
    {"blacklist": [{"setting_id": 2, "values": [1, 7]}], "activated_by": [{"setting_id": 3, "values": [8]}]},
    {"blacklist": [{"setting_id": 2, "values": [1, 4]}],
     "activated_by": [{"setting_id": 2, "values": [4]}, {"status_id": "8", "values": [0]}]},
    {"blacklist": [{"setting_id": 4, "values": [1]}],
     "activated_by": [{"setting_id": 3, "values": [5]}, {"setting_id": 2, "values": [7]}]}],
  "display_hints": [
    {"key": "ZVCAMERA_GROUP_VIDEO", "settings": [{"setting_id": 2}, {"setting_id": 5}],
     "commands": [{"command_key": "ZVCAMERA_VIDEO_CADRIX_RESET_TO_DEFAULT"}]},
    {"key": "ZVCAMERA_GROUP_MANAGE_PRESET"},
    {"key": "ZVCAMERA_GROUP_SETUP"}],
  "display_hints_categories": [
    {"key": "ZVCAMERA_CATEGORY_GENERAL", "groups": ["ZVCAMERA_GROUP_SETUP", "ZVCAMERA_GROUP_MANAGE_PRESET", "ZVCAMERA_GROUP_VIDEO"]}]
})";

// Each test gets a freshly parsed descriptor and a camera without any values. A value not set
// reads as 0, so tests set only what their filters need.
class ZVCameraDescriptorTest : public testing::Test {
 protected:
  void SetUp() override {
    platform::ErrorPtr error;
    descriptor = ZVCameraDescriptionJSONParser::parse(json(kDocument), &error);
    // ASSERT stops SetUp here, so the lines below never dereference a null descriptor.
    ASSERT_TRUE(descriptor) << (error ? error->localizedDescription() : "");
    camera = std::make_shared<FakeCameraValues>();
    // The link goes both ways: the camera knows its descriptor, and the descriptor asks the camera
    // for current values.
    camera->descriptor = descriptor;
    descriptor->setCamera(camera);
  }
  // The configuration is a shared instance that outlives the test, so the flag is put back;
  // otherwise preset management would appear in the groups of later tests.
  void TearDown() override { ZelvoSDKConfiguration::sharedInstance().setShouldIncludePresetManagementDisplayGroup(false); }

  // Covers one key changing from one number to another. Changes of several keys at once call
  // settingsAffectedByChange directly, with keys and values matched by position.
  std::optional<ZVCameraDescriptor::SettingList> change(const std::string& key, int from, int to) {
    return descriptor->settingsAffectedByChange({key}, {Value(from)}, {Value(to)});
  }

  std::shared_ptr<ZVCameraDescriptor> descriptor;
  std::shared_ptr<FakeCameraValues> camera;
  const std::string resolution{kZVCameraSetting_VideoResolution};
  const std::string fps{kZVCameraSetting_VideoFps};
};

TEST_F(ZVCameraDescriptorTest, IndexesSettingsAndFilters) {
  EXPECT_EQ(descriptor->schemaVersion(), 5);
  // Identifier and key path are two ways to the same setting object.
  EXPECT_EQ(descriptor->settingForIdentifier("2"), descriptor->settingForKeyPath(resolution));
  EXPECT_EQ(descriptor->settingForKeyPath(resolution)->cameraDescriptor(), descriptor);
  // Indexed by the setting whose options a filter limits: the first two filters limit resolution,
  // the third limits fov.
  EXPECT_EQ(descriptor->filtersByKeyPath().at(resolution).size(), 2u);
  // Every key an expression names lists the filter.
  EXPECT_EQ(descriptor->filtersByActivationKeyPath().at(fps).size(), 2u);
  // Resolution activates the second and third filters. The second thus stands under resolution in
  // both indexes, since it limits the very setting that helps to activate it.
  EXPECT_EQ(descriptor->filtersByActivationKeyPath().at(resolution).size(), 2u);
  EXPECT_EQ(descriptor->statusKeyForIdentifier("8"), std::optional<std::string_view>(kZVCameraStatus_SystemBusy));
  EXPECT_EQ(descriptor->statusKeyForIdentifier("nope"), std::nullopt);
  EXPECT_NE(descriptor->description().find("schemaVersion:5"), std::string::npos);
}

TEST_F(ZVCameraDescriptorTest, CurrentlyValidOptionsFollowApplyingFilters) {
  // An unknown key path answers nullopt, which differs from a known setting whose options are all
  // taken away; that one answers an empty list.
  EXPECT_EQ(descriptor->currentlyValidOptionsForSettingWithKeyPath("no/such"), std::nullopt);
  // Nothing applies (absent values read 0).
  EXPECT_EQ(valuesOf(*descriptor->currentlyValidOptionsForSettingWithKeyPath(resolution)),
            (std::vector<int64_t>{1, 4, 7}));
  camera->values[fps] = Value(8);
  // The filter for fps 8 lists 1 and 7, so only 4 is left. The second filter does not apply, as
  // the resolution still reads 0.
  EXPECT_EQ(valuesOf(*descriptor->currentlyValidOptionsForSettingWithKeyPath(resolution)), (std::vector<int64_t>{4}));
  // Both filters apply: only what both allow remains.
  camera->values[resolution] = Value("4");
  // The text "4" set above counts as the number 4, so the second filter applies and leaves only 7.
  // The first still leaves only 4, and the two have nothing in common.
  camera->values[std::string(kZVCameraStatus_SystemBusy)] = Value(0);
  EXPECT_TRUE(descriptor->currentlyValidOptionsForSettingWithKeyPath(resolution)->empty());
  EXPECT_FALSE(descriptor->settingForKeyPath(resolution)->isCurrentlyValid());
  // No options: not valid.
  EXPECT_FALSE(descriptor->settingForIdentifier("5")->isEnabled());
  // No filter limits fps, so having options is enough.
  EXPECT_TRUE(descriptor->settingForKeyPath(fps)->isEnabled());
}

TEST_F(ZVCameraDescriptorTest, SettingsAffectedBySingleConditionChanges) {
  // Going to 8 starts the first filter. Fov is not reported although its filter names fps 5,
  // because that filter also needs resolution 7 and the resolution reads 0.
  EXPECT_EQ(keyPathsOf(change(fps, 5, 8)), std::set<std::string>{resolution});
  // A filter that stops applying affects its setting just as one that starts.
  EXPECT_EQ(keyPathsOf(change(fps, 8, 5)), std::set<std::string>{resolution});
  // 8 to 8 stays applied; 3 to 6 never applies.
  EXPECT_EQ(change(fps, 8, 8), std::nullopt);
  EXPECT_EQ(change(fps, 3, 6), std::nullopt);
}

TEST_F(ZVCameraDescriptorTest, SettingsAffectedByMultiConditionChanges) {
  // fov's filter wants fps 5 and resolution 7; resolution stays at 7 while fps becomes 5.
  camera->values[resolution] = Value(7);
  // The key that does not change is read from the camera, so resolution 7 completes the condition.
  EXPECT_EQ(keyPathsOf(change(fps, 0, 5)), std::set<std::string>{std::string(kZVCameraSetting_VideoFov)});
  // With resolution elsewhere the change touches nothing.
  camera->values[resolution] = Value(1);
  EXPECT_EQ(change(fps, 0, 5), std::nullopt);
  // Old and new both fail to apply although each matches one condition: not affected.
  camera->values[fps] = Value(5);
  // The values passed in take the place of the camera's own. Old is fps 5 with resolution 1, new
  // is fps 0 with resolution 7, and neither fulfils both conditions. Mixing the camera's fps 5
  // with the new resolution 7 would report fov by mistake.
  EXPECT_EQ(descriptor->settingsAffectedByChange({fps, resolution}, {Value(5), Value(1)}, {Value(0), Value(7)}),
            std::nullopt);
  // Both keys change together into fov's applying state; resolution 4 with the busy status
  // absent (0) starts resolution's own second filter.
  EXPECT_EQ(keyPathsOf(descriptor->settingsAffectedByChange({fps, resolution}, {Value(0), Value(1)},
                                                            {Value(5), Value(7)})),
            (std::set<std::string>{std::string(kZVCameraSetting_VideoFov)}));
  // The affected setting can itself be among the changed keys. Fov stays out, because its filter
  // wants resolution 7 and not 4.
  EXPECT_EQ(keyPathsOf(descriptor->settingsAffectedByChange({fps, resolution}, {Value(0), Value(1)},
                                                            {Value(5), Value(4)})),
            (std::set<std::string>{resolution}));
}

// When no filter's state changes the answer is nullopt, not an empty list.
TEST_F(ZVCameraDescriptorTest, NoFilterNamingAChangedKeyAnswersNone) {
  const auto affected = descriptor->settingsAffectedByChange({"status/unrelated"}, {Value(0)}, {Value(1)});
  EXPECT_FALSE(affected.has_value());
  // Fewer values than keys read as 0 rather than out of bounds.
  EXPECT_EQ(keyPathsOf(descriptor->settingsAffectedByChange({fps}, {}, {Value(8)})), std::set<std::string>{resolution});
}

TEST_F(ZVCameraDescriptorTest, DisplayGroupsLeaveOutPresetManagementUnlessConfigured) {
  const auto keys = [](const ZVCameraDescriptor::Groups& groups) {
    std::vector<std::string> out;
    for (const auto& group : groups) out.push_back(group->key());
    return out;
  };
  // These come in the order of display_hints. The document lists the preset management group
  // between the two, but it is left out by default.
  EXPECT_EQ(keys(descriptor->settingsDisplayGroups()),
            (std::vector<std::string>{"ZVCAMERA_GROUP_VIDEO", "ZVCAMERA_GROUP_SETUP"}));
  // The category's order, not the document's.
  EXPECT_EQ(keys(descriptor->settingsDisplayGroupsByCategory(kZVCameraSettingsDisplayGroupCategory_General)),
            (std::vector<std::string>{"ZVCAMERA_GROUP_SETUP", "ZVCAMERA_GROUP_VIDEO"}));
  EXPECT_TRUE(descriptor->settingsDisplayGroupsByCategory("ZVCAMERA_CATEGORY_NONE").empty());
  // Set after parsing and still effective: the group was kept in the descriptor and is left out
  // only when groups are asked for.
  ZelvoSDKConfiguration::sharedInstance().setShouldIncludePresetManagementDisplayGroup(true);
  EXPECT_EQ(keys(descriptor->settingsDisplayGroupsByCategory(kZVCameraSettingsDisplayGroupCategory_General)),
            (std::vector<std::string>{"ZVCAMERA_GROUP_SETUP", "ZVCAMERA_GROUP_MANAGE_PRESET", "ZVCAMERA_GROUP_VIDEO"}));
}

TEST_F(ZVCameraDescriptorTest, VisibilityFollowsValidity) {
  const auto video = descriptor->settingsDisplayGroups()[0];
  // Settings 2 and 5 plus the reset command. The command is shown although the document's
  // top-level commands do not list it, since the second generation describes commands in the
  // display hints themselves.
  ASSERT_EQ(video->allDisplayItems().size(), 3u);
  // Resolution is visible, the setting without options is not, nor is the Cadrix reset while
  // Cadrix is off.
  auto visible = video->currentlyVisibleDisplayItems();
  ASSERT_EQ(visible.size(), 1u);
  EXPECT_EQ(visible[0]->key(), resolution);
  camera->values[std::string(kZVCameraSetting_VideoCadrix)] = Value(1);
  // Asked again because the list is worked out from the values at the time of the call; the
  // earlier one does not follow the camera.
  visible = video->currentlyVisibleDisplayItems();
  ASSERT_EQ(visible.size(), 2u);
  EXPECT_EQ(visible[1]->key(), kZVCameraCommand_VideoCadrixResetToDefault);
}

TEST_F(ZVCameraDescriptorTest, CommandValidity) {
  const std::string cadrix(kZVCameraSetting_VideoCadrix);
  // Cadrix has no value yet and reads 0, which is off, so there is nothing to reset.
  EXPECT_FALSE(descriptor->isCommandCurrentlyValid(kZVCameraCommand_VideoCadrixResetToDefault));
  camera->values[cadrix] = Value(1);
  EXPECT_TRUE(descriptor->isCommandCurrentlyValid(kZVCameraCommand_VideoCadrixResetToDefault));
  // The legacy command key follows the same rule.
  EXPECT_TRUE(descriptor->isCommandCurrentlyValid(kZVCameraCommandLegacy_ResetCadrix));
  // The general Cadrix setting does not exist here.
  EXPECT_FALSE(descriptor->isCommandCurrentlyValid(kZVCameraCommand_CadrixResetToDefault));
  // A value that is no option is not "on".
  camera->values[cadrix] = Value(3);
  EXPECT_FALSE(descriptor->isCommandCurrentlyValid(kZVCameraCommand_VideoCadrixResetToDefault));

  // Removing a preset needs a user-defined one; resetting needs a modified one that is not
  // user-defined. Neither command is in the document's command list, so validity does not depend
  // on being listed there.
  EXPECT_FALSE(descriptor->isCommandCurrentlyValid(kZVCameraCommand_RemovePreset));
  EXPECT_FALSE(descriptor->isCommandCurrentlyValid(kZVCameraCommand_ResetPreset));
  camera->presetModified = true;
  EXPECT_TRUE(descriptor->isCommandCurrentlyValid(kZVCameraCommand_ResetPreset));
  camera->presetUserDefined = true;
  EXPECT_TRUE(descriptor->isCommandCurrentlyValid(kZVCameraCommand_RemovePreset));
  // The preset is still modified, but being user-defined now rules out the reset.
  EXPECT_FALSE(descriptor->isCommandCurrentlyValid(kZVCameraCommand_ResetPreset));
  // Setting a preset stays valid although the present one is both modified and user-defined.
  EXPECT_TRUE(descriptor->isCommandCurrentlyValid(kZVCameraCommand_SetPreset));
}

TEST_F(ZVCameraDescriptorTest, CadrixNeedsValidOptionsWhateverItsValue) {
  // A filter that takes every Cadrix option away while fps is 8.
  const auto cadrix = descriptor->settingForKeyPath(kZVCameraSetting_VideoCadrix);
  // This is a copy, so adding to it does not touch the descriptor until setFilters hands the new
  // list over.
  auto filters = descriptor->filters();
  filters.push_back(ZVCameraSettingFilterV1::filterWithSetting(cadrix, fps + "==8", {Value(0), Value(1)}));
  descriptor->setFilters(filters);
  // Value 1 alone would make the command valid, as CommandValidity shows. Here the added filter
  // applies at fps 8 and leaves Cadrix without options, which outweighs the value.
  camera->values[std::string(kZVCameraSetting_VideoCadrix)] = Value(1);
  camera->values[fps] = Value(8);
  EXPECT_FALSE(descriptor->isCommandCurrentlyValid(kZVCameraCommand_VideoCadrixResetToDefault));
}

TEST(ZVCameraDescriptor, WithoutCameraValuesReadAsZero) {
  // No camera is attached here, and the null error pointer shows that a caller may do without the
  // reason for a failure.
  const auto descriptor = ZVCameraDescriptionJSONParser::parse(json(kDocument), nullptr);
  ASSERT_TRUE(descriptor);
  // No filter applies: fov's needs fps 5 and resolution 7.
  EXPECT_EQ(valuesOf(*descriptor->currentlyValidOptionsForSettingWithKeyPath(kZVCameraSetting_VideoFov)),
            (std::vector<int64_t>{0, 1}));
  // Without a camera there is no user-defined preset to remove.
  EXPECT_FALSE(descriptor->isCommandCurrentlyValid(kZVCameraCommand_RemovePreset));
}

}  // namespace
