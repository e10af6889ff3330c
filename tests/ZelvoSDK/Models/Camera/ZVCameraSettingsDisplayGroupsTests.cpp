/*
 * Tests what a settings screen is built from: display groups read by the two parser generations,
 * their categories, visibility, and the options of the default-preset setting. The generations
 * differ in where a command's details come from: the top-level commands in V1, the group's own
 * entry in V2. Both can add a Bluetooth devices item that no group has to list. The last test
 * attaches an options provider that joins the description's options with the presets stored on a
 * camera.
 */
#include <gtest/gtest.h>

#include "ZelvoSDK/Models/Camera/SettingsTestSupport.h"
#include "ZelvoSDK/Utilities/JSONTestSupport.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Models/Camera/DisplayGroups/ZVCameraSettingDisplay.h"
#include "ZelvoSDK/classes/Models/Camera/DisplayGroups/ZVCameraSettingsDisplayGroupCategoriesJSONParser.h"
#include "ZelvoSDK/classes/Models/Camera/DisplayGroups/ZVCameraSettingsDisplayGroupsJSONParserV1.h"
#include "ZelvoSDK/classes/Models/Camera/DisplayGroups/ZVCameraSettingsDisplayGroupsJSONParserV2.h"
#include "ZelvoSDK/classes/Models/Camera/Settings/ZVCameraSettingDefaultPresetOptionsProvider.h"
#include "ZelvoSDK/classes/Models/Camera/ZVCameraDescriptionJSONParser.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraSettingKeys.h"

namespace {

using platform::Value;

// Lists the items in the order they were added, not by precedence, and includes those that are
// currently not visible.
std::vector<std::string> keysOf(const ZVCameraSettingsDisplayGroup& group) {
  std::vector<std::string> keys;
  for (const auto& item : group.allDisplayItems()) keys.push_back(item->key());
  return keys;
}

TEST(ZVCameraSettingsDisplayGroupsJSONParserV1, CommandsComeFromTheTopLevel) {
  // The parser does not read settings itself but looks setting_id up in this map. Only 2 is in it,
  // so the reference to 77 ends as an item with an empty key.
  ZVCameraSettingsJSONParser::Settings settings{
      {"2", ZVCameraSetting::settingWithJSONObject(json(R"({"id": 2, "display_name": "Res"})"))}};
  const auto document = json(R"({
      "commands": [{"key": "ZVCAMERA_A", "display_name": "A", "widget_type": "button"},
                   {"key": "ZVCAMERA_NETWORK_NAME_ID", "widget_type": "text"},
                   {"key": "zvcamera_sensor_scan_v2"}],
      "display_hints": [
        {"key": "ZVCAMERA_GROUP_CONNECTIONS", "display_name": "Connections",
         "settings": [{"setting_id": 2, "widget_type": "select", "precedence": 4}, {"setting_id": 77}],
         "commands": [{"command_key": "ZVCAMERA_A", "precedence": 1}, {"command_key": "ZVCAMERA_MISSING"},
                      {"command_key": "ZVCAMERA_NETWORK_NAME_ID"}]},
        {"key": "OTHER", "commands": [{"command_key": "ZVCAMERA_A", "precedence": 9}]}]})");
  // The lower-case "zvcamera_sensor_scan_v2" at the top level is enough to bring in the Bluetooth
  // devices item, which then carries the key ZVCAMERA_SENSOR_SCAN.
  const auto groups = ZVCameraSettingsDisplayGroupsJSONParserV1().displayGroupsWithJSONObject(document, settings);
  ASSERT_EQ(groups.size(), 2u);
  const auto& connections = *groups[0];
  EXPECT_EQ(connections.displayName(), "Connections");
  // Settings, then commands, then the Bluetooth devices; an unknown setting still shows, an
  // unknown command does not.
  EXPECT_EQ(keysOf(connections), (std::vector<std::string>{"video/resolution", "", "ZVCAMERA_A",
                                                           "ZVCAMERA_NETWORK_NAME_ID", "ZVCAMERA_SENSOR_SCAN"}));
  const auto& items = connections.allDisplayItems();
  EXPECT_EQ(items[0]->type(), "select");
  EXPECT_EQ(items[0]->precedence(), 4u);
  // The document says "text"; the network name command gets its own type regardless.
  EXPECT_EQ(items[3]->type(), "network");
  EXPECT_EQ(items[4]->displayName(), "Bluetooth Devices");
  EXPECT_EQ(items[4]->type(), "blesensor");
  // The added item has fixed values, as no entry in the group describes it.
  EXPECT_EQ(items[4]->precedence(), 99u);
  // One display object per command: the last reference's group and precedence.
  EXPECT_EQ(items[2], groups[1]->allDisplayItems()[0]);
  // The first group asked for precedence 1, but the second group's 9 is written to the same object
  // later. Reading item->group() from the first group's list therefore leads to the second group.
  EXPECT_EQ(items[2]->precedence(), 9u);
  EXPECT_EQ(items[2]->group(), groups[1]);
}

TEST(ZVCameraSettingsDisplayGroupsJSONParserV2, EntriesDescribeTheirCommands) {
  // The top-level entry for the scan has only a key. Its name and type must come from the group's
  // entry, and its presence decides whether Bluetooth devices are offered at all.
  const auto document = json(R"({
      "commands": [{"key": "ZVCAMERA_SENSOR_SCAN"}],
      "display_hints": [
        {"key": "ZVCAMERA_GROUP_WIRELESS_CONTROLS",
         "commands": [{"command_key": "ZVCAMERA_SENSOR_SCAN", "display_name": "Sensors", "widget_type": "list"}]},
        {"key": "ZVCAMERA_GROUP_CONNECTIONS", "commands": [{"display_name": "nameless", "precedence": "0x10"}]},
        {"key": "ZVCAMERA_GROUP_OTHER"}]})");
  const auto groups = ZVCameraSettingsDisplayGroupsJSONParserV2().displayGroupsWithJSONObject(document, {});
  ASSERT_EQ(groups.size(), 3u);
  // Listed already: no second entry.
  ASSERT_EQ(groups[0]->allDisplayItems().size(), 1u);
  EXPECT_EQ(groups[0]->allDisplayItems()[0]->displayName(), "Sensors");
  // An entry without a command key is kept here with an empty key, whereas V1 drops a command it
  // cannot find. The scan is added after the group's own entries.
  EXPECT_EQ(keysOf(*groups[1]), (std::vector<std::string>{"", "ZVCAMERA_SENSOR_SCAN"}));
  // Precedence may be given as text, and hexadecimal "0x10" reads as 16.
  EXPECT_EQ(groups[1]->allDisplayItems()[0]->precedence(), 16u);
  EXPECT_TRUE(groups[2]->allDisplayItems().empty());

  // No top-level command mentions the scan: no Bluetooth devices at all.
  const auto plain = ZVCameraSettingsDisplayGroupsJSONParserV2().displayGroupsWithJSONObject(
      json(R"({"display_hints": [{"key": "ZVCAMERA_GROUP_CONNECTIONS"}]})"), {});
  EXPECT_TRUE(plain[0]->allDisplayItems().empty());
}

TEST(ZVCameraSettingsDisplayGroupCategoriesJSONParser, KeepsTheDocumentsOrder) {
  // Group keys are kept as text, so the number 3 becomes "3". An object without key and groups
  // still makes a category, with no group keys, rather than being skipped.
  const auto categories = ZVCameraSettingsDisplayGroupCategoriesJSONParser().categoriesWithJSONObject(
      json(R"({"display_hints_categories": [{"key": "ZVCAMERA_CATEGORY_MODE", "groups": ["B", "A", 3]}, {}]})"));
  ASSERT_EQ(categories.size(), 2u);
  EXPECT_EQ(categories[0].key(), kZVCameraSettingsDisplayGroupCategory_Mode);
  EXPECT_EQ(categories[0].displayGroupKeys(), (std::vector<std::string>{"B", "A", "3"}));
  EXPECT_TRUE(categories[1].displayGroupKeys().empty());
}

TEST(ZVCameraSettingsDisplayItems, WithoutGroupOrDescriptorNothingIsVisible) {
  const auto group = ZVCameraSettingsDisplayGroup::cameraSettingsDisplayGroupWithKey("G", "G");
  const auto command = ZVCameraCommandDisplay::cameraCommandDisplayWithGroup(group, "ZVCAMERA_X", "X", "", 0);
  group->addDisplayItem(command);
  // A null item is ignored, so the group still holds a single item.
  group->addDisplayItem(nullptr);
  EXPECT_EQ(group->allDisplayItems().size(), 1u);
  // The command has a group, but the group belongs to no descriptor that could tell whether the
  // command is valid. The setting display below lacks even the group.
  EXPECT_FALSE(command->isCurrentlyVisible());
  EXPECT_FALSE(ZVCameraSettingDisplay::cameraSettingDisplayWithGroup(nullptr, nullptr, "", 0)->isCurrentlyVisible());
}

// Setting 127 is the one this provider serves. Setting 2 is in the document so that the last check
// can look up another setting and show that the provider has no options for it.
TEST(ZVCameraSettingDefaultPresetOptionsProvider, AddsUserPresetsAfterTheDescriptionsOptions) {
  const auto descriptor = ZVCameraDescriptionJSONParser::parse(json(R"({
      "schema_version": 5, "display_hints": [], "filters": [], "modes": [], "commands": [],
      "settings": [{"id": 127, "options": [{"value": 0, "display_name": "Standard"}, {"value": 1}]}, {"id": 2}]})"),
                                                               nullptr);
  ASSERT_TRUE(descriptor);
  auto camera = std::make_shared<FakeCameraValues>();
  camera->descriptor = descriptor;
  descriptor->setCamera(camera);
  const auto setting = descriptor->settingForKeyPath(kZVCameraSetting_SetupDefaultPreset);
  ASSERT_TRUE(setting) << "the default-preset setting's identifier";
  const auto provider = std::make_shared<ZVCameraSettingDefaultPresetOptionsProvider>(camera);
  // From here on allOptions() includes what the provider supplies; before that the setting has
  // only the options of its description.
  setting->setSettingOptionsProvider(provider);
  // The description's own options, before the camera has any presets.
  EXPECT_EQ(provider->defaultOptions().size(), 2u);

  camera->presets = {{0x10000, "Mine"}, {0x10001, "Also mine"}};
  const auto options = setting->allOptions();
  ASSERT_EQ(options.size(), 4u);
  EXPECT_EQ(options[0]->displayName(), "Standard");
  // The key path ends in the preset's number in decimal, so 0x10000 gives 65536.
  EXPECT_EQ(options[2]->keyPath(), "setup/default_preset/user_defined/65536");
  EXPECT_EQ(options[3]->value(), 0x10001);
  // A preset keeps its first option, title and all.
  camera->presets = {{0x10001, "Renamed"}};
  const auto again = setting->allOptions();
  // The two described options plus the one remaining preset. The removed preset 0x10000
  // disappears, so the list follows the camera on every call.
  ASSERT_EQ(again.size(), 3u);
  // Options are remembered by preset number: 0x10001 returns the very object made before. A new
  // title under the same number therefore does not show.
  EXPECT_EQ(again[2], options[3]);
  EXPECT_EQ(again[2]->displayName(), "Also mine");
  // Any other setting: nothing.
  EXPECT_TRUE(provider->optionsForSetting(*descriptor->settingForKeyPath(kZVCameraSetting_VideoResolution)).empty());
}

}  // namespace
