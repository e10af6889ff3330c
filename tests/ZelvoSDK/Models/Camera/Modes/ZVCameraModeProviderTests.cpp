/*
 * Checks how the mode providers find the current mode from stored status values, choose the groups
 * to offer and turn a request to switch into a camera command. A fake camera supplies the status
 * values, and a capturing processor stands in for the command channel. The flat and default
 * providers are built by hand from small lists, while the mapped provider and the factory are
 * reached through a parsed description. Two tests give the same description and status values to
 * different providers, which shows where their answers part.
 */
#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraModeProvider.h"

#include <gtest/gtest.h>

#include "ZelvoSDK/Models/Camera/SettingsTestSupport.h"
#include "ZelvoSDK/Utilities/JSONTestSupport.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Mode/ZVSetModeCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Mode/ZVSetModeGroupCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Mode/ZVSetModeV2Command.h"
#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraDefaultModeProvider.h"
#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraFlatModeProvider.h"
#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraMappedModeProvider.h"
#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraModeProviderFactory.h"
#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraMoskelModePrecedenceProvider.h"
#include "ZelvoSDK/classes/Models/Camera/ZVCameraDescriptionJSONParser.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraStatusKeys.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

namespace {

using platform::Value;
using Groups = ZVCameraModeProvider::ModeGroups;

// Takes every command and answers with `error`.
class CapturingProcessor : public ZVCommandProcessor {
 public:
  // The command is stored first and the completion then runs before this returns, so a test can
  // look at both straight after the provider's call. A caller may pass no completion.
  void processCommand(const std::shared_ptr<ZVCommand>& command, ZVCommandCompletionBlock completion) override {
    commands.push_back(command);
    if (completion) completion(ZVCommandResponse::commandResponseWithData({}, error));
  }
  std::vector<std::shared_ptr<ZVCommand>> commands;
  // Null unless a test sets it, so commands are answered without an error by default.
  platform::ErrorPtr error;
};

// A description with the required lists empty unless the text gives them.
std::shared_ptr<ZVCameraDescriptor> parse(std::string_view text) {
  // The text must be a JSON object, because missing keys are added to its dictionary.
  platform::Value document = json(text);
  for (std::string_view key : {"display_hints", "filters", "modes", "commands"}) {
    // The lists are added only where the key is missing, so a test's own modes stay as written.
    // This lets a test's text hold just the keys it is about.
    if (!document.find(key)) document.dictionaryPtr()->set(Value(key), Value(Value::Array{}));
  }
  platform::ErrorPtr error;
  auto descriptor = ZVCameraDescriptionJSONParser::parse(document, &error);
  EXPECT_TRUE(descriptor);
  return descriptor;
}

// Order and repeats are kept, so comparing the result also checks the order of the groups and
// shows groups that share a value.
std::vector<uint64_t> valuesOf(const Groups& groups) {
  std::vector<uint64_t> values;
  for (const auto& group : groups) values.push_back(group->value());
  return values;
}

std::shared_ptr<ZVCameraModeGroup> group(uint64_t value, ZVCameraModeGroupType type, std::optional<std::string> segment,
                                         std::vector<uint64_t> modes) {
  // The group has to exist before its modes, since each mode is given its group when it is made
  // and is then added to that group's list. Both links are needed: the lookup goes from group to
  // mode, and a set request starts from the mode.
  auto result = ZVCameraModeGroup::cameraModeGroupWithValue(value, "g", type, std::move(segment));
  for (uint64_t mode : modes) result->addMode(ZVCameraMode::cameraModeWithValue(mode, "m", result));
  return result;
}

// ---- Flat ---------------------------------------------------------------------------------

TEST(ZVCameraFlatModeProviderTest, TheCurrentModeIsTheOneWithTheStoredValue) {
  // The groups come first and the modes second; finding the current mode needs no groups here.
  ZVCameraFlatModeProvider provider({}, {ZVCameraMode::cameraModeWithFlatValue(12, "Video"),
                                         ZVCameraMode::cameraModeWithFlatValue(13, "Time Lapse")});
  FakeCameraValues camera;
  camera.values[std::string(kZVCameraStatus_AppCurrentMode)] = Value(12);
  ASSERT_TRUE(provider.cameraCurrentMode(camera));
  EXPECT_EQ(provider.cameraCurrentMode(camera)->value(), 12u);
  camera.values.clear();
  EXPECT_FALSE(provider.cameraCurrentMode(camera)) << "nothing stored reads 0, which no mode has";
  // A missing status counts as the number 0 and not as no answer, so a mode with the value 0 is
  // found although nothing is stored.
  ZVCameraFlatModeProvider withZero({}, {ZVCameraMode::cameraModeWithFlatValue(0, "Zero")});
  EXPECT_TRUE(withZero.cameraCurrentMode(camera));
}

TEST(ZVCameraFlatModeProviderTest, TheGroupsAreThoseWithPresetGroupsInTheProvidersOrder) {
  ZVCameraFlatModeProvider provider({ZVCameraModeGroup::cameraModeGroupWithValue(1000, "Video"),
                                     ZVCameraModeGroup::cameraModeGroupWithValue(1001, "Photo"),
                                     ZVCameraModeGroup::cameraModeGroupWithValue(1002, "Multi")},
                                    {});
  FakeCameraValues camera;
  EXPECT_TRUE(provider.supportedModeGroups(camera).empty()) << "no preset feature or data";
  // The camera names 1002 before 1000, yet the answer follows the provider's own list and leaves
  // out 1001, which the camera does not name.
  camera.presetGroups = std::vector<uint64_t>{1002, 1000};
  EXPECT_EQ(valuesOf(provider.supportedModeGroups(camera)), (std::vector<uint64_t>{1000, 1002}));
}

TEST(ZVCameraFlatModeProviderTest, OneCommandSetsGroupAndModeAlike) {
  // Both lists are empty, so a group or mode need not be known to the provider to be set.
  ZVCameraFlatModeProvider provider({}, {});
  CapturingProcessor camera;
  camera.error = ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidState, std::string("busy"));
  platform::ErrorPtr result;
  provider.setModeGroup(ZVCameraModeGroup::cameraModeGroupWithValue(1001, "Photo"), camera,
                        [&](platform::ErrorPtr error) { result = error; });
  // Passing no completion is allowed; the command is still sent.
  provider.setMode(ZVCameraMode::cameraModeWithFlatValue(13, "Time Lapse"), camera, nullptr);
  ASSERT_EQ(camera.commands.size(), 2u);
  // Group and mode use the same command class and differ only in the number sent, 1001 for the
  // group and 13 for the mode.
  EXPECT_EQ(std::dynamic_pointer_cast<ZVSetModeV2Command>(camera.commands[0])->value(), 1001u);
  EXPECT_EQ(std::dynamic_pointer_cast<ZVSetModeV2Command>(camera.commands[1])->value(), 13u);
  EXPECT_EQ(result, camera.error) << "the response's error, unchanged";
}

// ---- Default ------------------------------------------------------------------------------

TEST(ZVCameraDefaultModeProviderTest, TheCurrentModeByGroupAndModeValue) {
  // The setup group's modes are 5 and 6, so the mode value 1 stored below matches neither of them.
  ZVCameraDefaultModeProvider provider({group(0, ZVCameraModeGroupType_Video, "video", {0, 1}),
                                        group(3, ZVCameraModeGroupType_Setup, "setup", {5, 6})});
  FakeCameraValues camera;
  camera.values[std::string(kZVCameraStatus_AppModeGroup)] = Value(0);
  camera.values[std::string(kZVCameraStatus_AppMode)] = Value(1);
  EXPECT_EQ(provider.cameraCurrentMode(camera)->value(), 1u);
  // The stored mode value is still 1 and is not used for a setup group.
  camera.values[std::string(kZVCameraStatus_AppModeGroup)] = Value(3);
  EXPECT_EQ(provider.cameraCurrentMode(camera)->value(), 5u) << "a setup group answers its first mode";
  // No group has the value 7, which gives no mode at all, not a mode from another group.
  camera.values[std::string(kZVCameraStatus_AppModeGroup)] = Value(7);
  EXPECT_FALSE(provider.cameraCurrentMode(camera));
}

TEST(ZVCameraDefaultModeProviderTest, HiddenGroupsAreNotOffered) {
  ZVCameraDefaultModeProvider provider({group(0, ZVCameraModeGroupType_Video, "video", {0}),
                                        group(1, ZVCameraModeGroupType_Unknown, "audio", {0}),
                                        group(2, ZVCameraModeGroupType_Unknown, "broadcast", {0}),
                                        group(3, ZVCameraModeGroupType_Setup, "setup", {0}),
                                        group(4, ZVCameraModeGroupType_Playback, "playback", {0}),
                                        group(5, ZVCameraModeGroupType_Unknown, std::nullopt, {0})});
  // Groups 1, 2 and 5 have the same unknown type, so the type alone does not hide a group: the
  // segments audio and broadcast do, and a group without a segment is offered.
  EXPECT_EQ(valuesOf(provider.supportedModeGroups(FakeCameraValues())), (std::vector<uint64_t>{0, 5}));
}

TEST(ZVCameraDefaultModeProviderTest, SetCommandsCarryGroupAndModeValues) {
  // Group and mode values differ here, 2 and 4, so a mix-up of the two would show in the commands.
  const auto video = group(2, ZVCameraModeGroupType_Video, "video", {0, 4});
  ZVCameraDefaultModeProvider provider({video});
  CapturingProcessor camera;
  provider.setModeGroup(video, camera, nullptr);
  // Only the mode is passed, yet the command must also carry the value of its group, 2.
  provider.setMode(video->modes()[1], camera, nullptr);
  ASSERT_EQ(camera.commands.size(), 2u);
  EXPECT_EQ(std::dynamic_pointer_cast<ZVSetModeGroupCommand>(camera.commands[0])->modeGroupValue(), 2u);
  const auto setMode = std::dynamic_pointer_cast<ZVSetModeCommand>(camera.commands[1]);
  // Stops the test if the command is of another class, since the cast would then give null and the
  // next lines use it.
  ASSERT_TRUE(setMode);
  EXPECT_EQ(setMode->modeGroupValue(), 2u);
  EXPECT_EQ(setMode->modeValue(), 4u);
}

// ---- Mapped and the factory ---------------------------------------------------------------

constexpr std::string_view kGrouped = R"({
  "info": {"model_number": 12},
  "modes": [
    {"value": 1, "display_name": "A", "path_segment": "video", "settings": [{"path_segment": "default_sub_mode",
      "options": [{"value": 0, "display_name": "A0"}, {"value": 1, "display_name": "A1"}]}]},
    {"value": 1, "display_name": "B", "path_segment": "video", "settings": [{"path_segment": "default_sub_mode",
      "options": [{"value": 1, "display_name": "B1"}]}]},
    {"value": 2, "display_name": "Audio", "path_segment": "audio", "settings": []}]
})";

TEST(ZVCameraMappedModeProviderTest, OfGroupsSharingAValueTheLaterMatchWins) {
  const auto descriptor = parse(kGrouped);
  const auto provider =
      std::dynamic_pointer_cast<ZVCameraMappedModeProvider>(ZVCameraModeProviderFactory::modeProviderWithCameraDescriptor(*descriptor));
  ASSERT_TRUE(provider) << "a grouped description takes the mapped provider";
  FakeCameraValues camera;
  // Groups A and B both have the value 1 and both hold a mode with the value 1, so the status fits
  // A1 and B1 alike.
  camera.values[std::string(kZVCameraStatus_AppModeGroup)] = Value(1);
  camera.values[std::string(kZVCameraStatus_AppMode)] = Value(1);
  ASSERT_TRUE(provider->cameraOriginalMode(camera));
  EXPECT_EQ(provider->cameraOriginalMode(camera)->displayName(), "B1");
  EXPECT_EQ(provider->cameraCurrentMode(camera)->displayName(), "B1") << "no maps: a mode reads as itself";
  // Sharing a value does not merge groups: both are offered.
  EXPECT_EQ(valuesOf(provider->supportedModeGroups(camera)), (std::vector<uint64_t>{1, 1})) << "audio is hidden";
}

TEST(ZVCameraModeProviderFactoryTest, SchemaFiveTakesTheFlatProviderEvenWithoutGroups) {
  // The text has no ui_mode_groups, so the schema version alone must lead to the flat provider.
  const auto descriptor = parse(R"({"schema_version": 5, "modes": [{"id": 12, "display_name": "Video"}]})");
  const auto provider =
      std::dynamic_pointer_cast<ZVCameraFlatModeProvider>(ZVCameraModeProviderFactory::modeProviderWithCameraDescriptor(*descriptor));
  ASSERT_TRUE(provider);
  EXPECT_TRUE(provider->modeGroups().empty());
  EXPECT_EQ(provider->modes().size(), 1u);
  // Asked for directly, the flat provider is refused for a grouped description and the result is
  // null.
  EXPECT_FALSE(ZVCameraModeProviderFactory::flatModeProviderWithCameraDescriptor(*parse(kGrouped)));
}

TEST(ZVCameraModeProviderFactoryTest, ModelThirtySwapsNightPhotoAndBurst) {
  auto precedenceOf = [](uint64_t model) {
    // The model number is all that matters here. The mode list that parse adds is empty, so the
    // mapper is built with nothing to map.
    const auto descriptor = parse(R"({"info": {"model_number": )" + std::to_string(model) + "}}");
    const auto provider = std::dynamic_pointer_cast<ZVCameraMappedModeProvider>(
        ZVCameraModeProviderFactory::mappedModeProviderWithCameraDescriptor(*descriptor));
    EXPECT_TRUE(provider);
    // The mapper shares its precedence provider, so the returned pointer stays valid after the
    // descriptor and the mode provider go out of scope.
    return provider->modeMapper()->precedenceProvider();
  };
  const auto moskel = precedenceOf(30);
  const auto other = precedenceOf(31);
  EXPECT_TRUE(std::dynamic_pointer_cast<const ZVCameraMoskelModePrecedenceProvider>(moskel));
  // A lower number sorts first. Model 30 ranks burst 2 and night 3, and model 31 takes the default
  // order with night 2 and burst 3.
  EXPECT_LT(moskel->precedenceForModeType(ZVCameraModeType_PhotoBurst),
            moskel->precedenceForModeType(ZVCameraModeType_PhotoNight));
  EXPECT_LT(other->precedenceForModeType(ZVCameraModeType_PhotoNight),
            other->precedenceForModeType(ZVCameraModeType_PhotoBurst));
}

TEST(ZVCameraModeProviderFactoryTest, TheDefaultProviderServesAnyDescriptor) {
  const auto descriptor = parse(kGrouped);
  // The factory's general entry picks the mapped provider for this same description, but the
  // default one can still be asked for by name.
  const auto provider = ZVCameraModeProviderFactory::defaultModeProviderWithCameraDescriptor(*descriptor);
  FakeCameraValues camera;
  // The same status values give B1 through the mapped provider, so exchanging the two providers
  // changes the answer wherever groups share a value.
  camera.values[std::string(kZVCameraStatus_AppModeGroup)] = Value(1);
  camera.values[std::string(kZVCameraStatus_AppMode)] = Value(1);
  EXPECT_EQ(provider->cameraCurrentMode(camera)->displayName(), "A1") << "the first match wins here";
}

}  // namespace
