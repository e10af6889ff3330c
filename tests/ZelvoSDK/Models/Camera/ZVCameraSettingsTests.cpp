/*
 * Covers settings, their options and the filters that limit them, from JSON to the lists of
 * remaining options. Settings are read first, because the filter parsers need them to resolve the
 * setting a blacklist names. A helper turns a filter's activation conditions into expressions such
 * as "video/fps==1", and the parsers make a filter for each expression. The V1 filter class
 * compares option values, the V2 class option identifiers; option 7 of the sample resolution
 * setting, with identifier 70, keeps the two apart.
 */
#include <gtest/gtest.h>

#include "ZelvoSDK/classes/Models/Camera/Settings/ZVCameraFiltersJSONHelper.h"
#include "ZelvoSDK/classes/Models/Camera/Settings/ZVCameraFiltersJSONParserV2.h"
#include "ZelvoSDK/classes/Models/Camera/Settings/ZVCameraSetting.h"
#include "ZelvoSDK/classes/Models/Camera/Settings/ZVCameraSettingFilterV1.h"
#include "ZelvoSDK/classes/Models/Camera/Settings/ZVCameraSettingFilterV2.h"
#include "ZelvoSDK/classes/Models/Camera/Settings/ZVCameraSettingsJSONParserV1.h"
#include "ZelvoSDK/classes/Models/Camera/Settings/ZVCameraSettingsJSONParserV2.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraSettingKeys.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraStatusKeys.h"
#include "ZelvoSDK/Models/Camera/SettingsTestSupport.h"
#include "ZelvoSDK/Utilities/JSONTestSupport.h"

namespace {

using platform::Value;

// The resolution setting (identifier 2) with the options 1, 4 and 7; option 7 has identifier 70.
std::shared_ptr<ZVCameraSetting> resolution() {
  // Only the last option has an "id" that differs from its value. A mix-up of value and identifier
  // would go unnoticed with the other two.
  return ZVCameraSetting::settingWithJSONObject(json(R"({"id": 2, "display_name": "Resolution", "options": [
      {"display_name": "4K", "value": 1}, {"display_name": "2.7K", "value": 4},
      {"display_name": "1080", "value": 7, "id": 70}]})"));
}

// Knows one setting and one option by key path. Answering nullopt for the rest makes the setting
// fall back to the names in the document.
class FixedNames : public ZVCameraSettingsDisplayNameProvider {
 public:
  std::optional<std::string> displayNameForSettingKey(std::string_view key) const override {
    if (key == kZVCameraSetting_VideoResolution) return "Auflösung";
    return std::nullopt;
  }
  std::optional<std::string> displayNameForSettingOptionKey(std::string_view key) const override {
    if (key == "video/resolution/4") return "2,7K";
    return std::nullopt;
  }
};

TEST(ZVCameraSetting, ReadsItsObjectWithKeyPathOptionsAndIdentifiers) {
  const auto setting = resolution();
  EXPECT_EQ(setting->identifier(), "2");
  // The key path is looked up from identifier 2; the document does not contain it.
  EXPECT_EQ(setting->keyPath(), kZVCameraSetting_VideoResolution);
  EXPECT_EQ(setting->displayName(), "Resolution");
  const auto options = setting->allOptions();
  ASSERT_EQ(options.size(), 3u);
  // Without "id" the identifier is the value, so the key path ends in the value.
  EXPECT_EQ(options[1]->identifier(), 4);
  EXPECT_EQ(options[1]->keyPath(), "video/resolution/4");
  EXPECT_EQ(options[2]->identifier(), 70);
  EXPECT_EQ(options[2]->keyPath(), "video/resolution/70");
  // Lookup by value takes 7 and lookup by key path takes the identifier 70. Asking for the value
  // 70 finds nothing, as the null below confirms.
  EXPECT_EQ(setting->optionWithValue(7), options[2]);
  EXPECT_EQ(setting->optionWithKeyPath("video/resolution/70"), options[2]);
  EXPECT_EQ(setting->optionWithValue(70), nullptr);
  EXPECT_EQ(setting->description().find("\"video/resolution\">") != std::string::npos, true);
}

TEST(ZVCameraSetting, UnmappedIdentifierIsItsOwnKeyPathAndBadValuesDefault) {
  // Malformed options are kept rather than skipped, so the list has as many entries as the
  // document.
  const auto setting = ZVCameraSetting::settingWithJSONObject(
      json(R"({"id": "9999", "options": [{"value": "x"}, {"display_name": 5, "value": -1}, 7]})"));
  EXPECT_EQ(setting->keyPath(), "9999");
  const auto options = setting->allOptions();
  ASSERT_EQ(options.size(), 3u);
  // A text that is no number reads as 0, as does the bare 7 that is not even an object.
  EXPECT_EQ(options[0]->value(), 0);
  // A number given as the name is turned into text.
  EXPECT_EQ(options[1]->displayName(), "5");
  EXPECT_EQ(options[2]->value(), 0);
}

TEST(ZVCameraSetting, DisplayNameProviderWinsAndReachesOptions) {
  const auto setting = resolution();
  // Set after the options were read, yet it reaches them too, since names are resolved when asked
  // for.
  setting->setSettingsDisplayNameProvider(std::make_shared<FixedNames>());
  EXPECT_EQ(setting->displayName(), "Auflösung");
  const auto options = setting->allOptions();
  EXPECT_EQ(options[1]->displayName(), "2,7K");
  EXPECT_EQ(options[0]->displayName(), "4K");
}

// Validity depends on the filters a descriptor holds, so a setting with no descriptor answers
// false even though it has options.
TEST(ZVCameraSetting, WithoutDescriptorIsNotCurrentlyValid) {
  EXPECT_FALSE(resolution()->isCurrentlyValid());
  EXPECT_FALSE(resolution()->isEnabled());
}

TEST(ZVCameraSettingsJSONParser, FirstGenerationReadsModesAndTheLastWins) {
  const auto document = json(R"({"modes": [
      {"settings": [{"id": 2, "display_name": "first"}, {"display_name": "no id"}]},
      {"settings": [{"id": "2", "display_name": "second"}, {"id": 3}]}]})");
  // The number 2 and the text "2" are the same identifier, so the second mode's setting replaces
  // the first. The entry without an identifier is skipped, which leaves 2 and 3.
  const auto settings = ZVCameraSettingsJSONParserV1().settingsWithJSONObject(document);
  ASSERT_EQ(settings.size(), 2u);
  EXPECT_EQ(settings.at("2")->displayName(), "second");
  EXPECT_EQ(settings.at("3")->keyPath(), kZVCameraSetting_VideoFps);
  // The same document gives V2 nothing, because it does not look inside modes.
  EXPECT_TRUE(ZVCameraSettingsJSONParserV2().settingsWithJSONObject(document).empty());
}

TEST(ZVCameraSettingsJSONParser, SecondGenerationReadsTheTopLevel) {
  const auto settings =
      ZVCameraSettingsJSONParserV2().settingsWithJSONObject(json(R"({"settings": [{"id": 4}, "junk", {"id": 3}]})"));
  // The entry that is no object is skipped, unlike a malformed option, which is kept.
  ASSERT_EQ(settings.size(), 2u);
  EXPECT_EQ(settings.at("4")->keyPath(), kZVCameraSetting_VideoFov);
}

TEST(ZVCameraFiltersJSONHelper, ExpressionsAreTheCartesianProductInDocumentOrder) {
  // Two values for the setting times one for the status give two expressions. The conditions in
  // each are joined by && in the order of activated_by.
  const auto expressions = ZVCameraFiltersJSONHelper::filterExpressionsWithJSONObject(json(R"({"activated_by": [
      {"setting_id": 2, "values": [1, 4]}, {"status_id": "8", "values": [0]}]})"));
  const std::string busy(kZVCameraStatus_SystemBusy);
  EXPECT_EQ(expressions, (std::vector<std::string>{"video/resolution==1&&" + busy + "==0",
                                                   "video/resolution==4&&" + busy + "==0"}));
}

TEST(ZVCameraFiltersJSONHelper, ActivationCases) {
  struct Case {
    const char* filter;
    std::vector<std::string> expressions;
  };
  // Two results must not be confused: an empty list means no filter can come of it, while a list
  // with one empty expression is what a filter without usable activations gives. A setting without
  // values falls back to 0, but a status without values has no such default and empties the
  // result.
  const Case cases[] = {
      // Neither values nor a setting value: the default setting value 0.
      {R"({"activated_by": [{"setting_id": 3}]})", {"video/fps==0"}},
      {R"({"activated_by": [{"setting_id": 3, "setting_value": 8}]})", {"video/fps==8"}},
      // The setting wins over the status; unknown ids stay as they are.
      {R"({"activated_by": [{"setting_id": 3, "status_id": "8", "values": [5]}]})", {"video/fps==5"}},
      {R"({"activated_by": [{"status_id": "777", "values": [1, "2"]}]})", {"777==1", "777==2"}},
      // An empty value list empties everything; no activations give the empty expression.
      {R"({"activated_by": [{"setting_id": 3, "values": [1]}, {"status_id": "8", "values": []}]})", {}},
      {R"({"activated_by": [{"status_id": "8"}]})", {}},
      {R"({})", {""}},
      {R"({"activated_by": [{"other": 1}]})", {""}},
  };
  for (const auto& c : cases) {
    // The filter's text is added to a failure message, since the cases share this one line.
    EXPECT_EQ(ZVCameraFiltersJSONHelper::filterExpressionsWithJSONObject(json(c.filter)), c.expressions) << c.filter;
  }
}

TEST(ZVCameraFiltersJSONHelper, AnExplodingProductGivesNoExpressions) {
  std::string activations;
  // Twelve conditions with four values each would give 4^12, or 16,777,216 expressions. The helper
  // gives up with an empty list instead of returning a part of them.
  for (int i = 0; i < 12; ++i) activations += std::string(i ? "," : "") + R"({"setting_id": 3, "values": [1, 2, 3, 4]})";
  EXPECT_TRUE(
      ZVCameraFiltersJSONHelper::filterExpressionsWithJSONObject(json(R"({"activated_by": [)" + activations + "]}"))
          .empty());
}

TEST(ZVCameraSettingFilter, FilteredOptionsAreThoseNotListed) {
  const auto setting = resolution();
  // Values 4 and 7 are listed, so 1 remains. The floating-point 7.0 matches the whole number 7.
  const auto byValue = ZVCameraSettingFilterV1::filterWithSetting(setting, "video/fps==1", {Value(4), Value(7.0)});
  EXPECT_EQ(valuesOf(byValue->filteredOptions()), (std::vector<int64_t>{1}));
  // Compares identifiers: 70 takes away the option whose value is 7, while the listed 7 is no
  // option's identifier and has no effect.
  const auto byIdentifier = ZVCameraSettingFilterV2::filterWithSetting(setting, "", {Value(70), Value(7)});
  EXPECT_EQ(valuesOf(byIdentifier->filteredOptions()), (std::vector<int64_t>{1, 4}));
  // Texts never match.
  const auto texts = ZVCameraSettingFilterV1::filterWithSetting(setting, "", {Value("4"), Value("7")});
  EXPECT_EQ(valuesOf(texts->filteredOptions()), (std::vector<int64_t>{1, 4, 7}));
  EXPECT_EQ(byValue->settingKeyPath(), kZVCameraSetting_VideoResolution);
  EXPECT_NE(byValue->description().find("ZVCameraSettingFilterV1"), std::string::npos);
  EXPECT_NE(byValue->description().find("\"video/resolution\":\"video/fps==1\""), std::string::npos);
}

TEST(ZVCameraFiltersJSONParser, FirstGenerationNeedsAKnownSettingAndValues) {
  ZVCameraSettingsJSONParser::Settings settings{{"2", resolution()}};
  const auto document = json(R"({"filters": [
      {"blacklist": {"setting_id": 2, "values": [4]}, "activated_by": [{"setting_id": 3, "values": [1, 2]}]},
      {"blacklist": {"setting_id": 99, "values": [4]}, "activated_by": [{"setting_id": 3, "values": [1]}]},
      {"blacklist": {"setting_id": 2, "values": []}, "activated_by": [{"setting_id": 3, "values": [1]}]},
      {"blacklist": [{"setting_id": 2, "values": [1]}]}]})");
  // Only the first entry yields filters, one for each of its two fps values. The second names an
  // unknown setting, the third lists no values, and the fourth has its blacklist in an array and
  // no activations.
  const auto filters = ZVCameraFiltersJSONParser().filtersWithJSONObject(document, settings);
  ASSERT_EQ(filters.size(), 2u);
  EXPECT_EQ(filters[0]->expression(), "video/fps==1");
  EXPECT_EQ(filters[1]->expression(), "video/fps==2");
  // The blacklist names 4, so the options 1 and 7 remain.
  EXPECT_EQ(valuesOf(filters[0]->filteredOptions()), (std::vector<int64_t>{1, 7}));
}

TEST(ZVCameraFiltersJSONParser, SecondGenerationUsesValuesBeforeOptionIds) {
  ZVCameraSettingsJSONParser::Settings settings{{"2", resolution()}};
  const auto document = json(R"({"filters": [{"blacklist": [
        {"setting_id": 2, "values": [1], "opt_ids": [70]},
        {"setting_id": "2", "opt_ids": [70]},
        {"setting_id": 2, "values": [], "opt_ids": []}],
      "activated_by": [{"status_id": "8", "values": [1]}]}]})");
  // Here the blacklist is an array and each usable entry becomes a filter of its own under the
  // shared activation. The third entry has neither values nor option identifiers and yields none.
  const auto filters = ZVCameraFiltersJSONParserV2().filtersWithJSONObject(document, settings);
  ASSERT_EQ(filters.size(), 2u);
  EXPECT_NE(dynamic_cast<const ZVCameraSettingFilterV1*>(filters[0].get()), nullptr);
  // Option 7 is still there, which shows that the first entry's opt_ids were ignored once it had
  // values; identifier 70 would have removed it.
  EXPECT_EQ(valuesOf(filters[0]->filteredOptions()), (std::vector<int64_t>{4, 7}));
  // The type decides how the list is compared: as a V1 filter, 70 would match no option value and
  // nothing would be taken away.
  EXPECT_NE(dynamic_cast<const ZVCameraSettingFilterV2*>(filters[1].get()), nullptr);
  EXPECT_EQ(valuesOf(filters[1]->filteredOptions()), (std::vector<int64_t>{1, 4}));
}

}  // namespace
