// The camera description parser over a whole document, and the descriptor's queries over what it
// gives, against a camera whose every current value is 1. Promises: a document is either refused
// with error 9 or gives a descriptor whose settings and groups point back at it; the currently
// valid options of a setting are some of its options, in order; a change of every filtered key
// answers only settings of the descriptor, and never an empty list.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ZelvoSDK/classes/Models/Camera/ZVCameraCurrentValues.h"
#include "ZelvoSDK/classes/Models/Camera/ZVCameraDescriptionJSONParser.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "fuzz/support/FuzzCheck.h"

namespace {

class OnesCamera : public ZVCameraCurrentValues {
 public:
  explicit OnesCamera(std::weak_ptr<ZVCameraDescriptor> descriptor) : descriptor_(std::move(descriptor)) {}
  std::optional<platform::Value> valueForSettingsKey(std::string_view) const override { return platform::Value(1); }
  std::shared_ptr<ZVCameraSetting> settingForKey(std::string_view keyPath) const override {
    const auto descriptor = descriptor_.lock();
    return descriptor ? descriptor->settingForKeyPath(keyPath) : nullptr;
  }

 private:
  std::weak_ptr<ZVCameraDescriptor> descriptor_;
};

void checkOptions(const ZVCameraSetting& setting, const ZVCameraSetting::Options& valid) {
  const auto all = setting.allOptions();
  size_t next = 0;
  for (const auto& option : valid) {
    while (next < all.size() && all[next] != option) ++next;
    FUZZ_CHECK(next < all.size());
    ++next;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto document = platform::Value::fromJSON(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!document) return 0;
  platform::ErrorPtr error;
  const auto descriptor = ZVCameraDescriptionJSONParser::parse(*document, &error);
  if (!descriptor) {
    FUZZ_CHECK(error && error->code() == ZVSDKErrorCodeInvalidData);
    return 0;
  }
  FUZZ_CHECK(!error);
  const auto camera = std::make_shared<OnesCamera>(descriptor);
  descriptor->setCamera(camera);

  for (const auto& [identifier, setting] : descriptor->settings()) {
    FUZZ_CHECK(setting->cameraDescriptor() == descriptor);
    FUZZ_CHECK(descriptor->settingForIdentifier(identifier) == setting);
    const auto indexed = descriptor->settingForKeyPath(setting->keyPath());
    FUZZ_CHECK(indexed);
    const auto valid = descriptor->currentlyValidOptionsForSettingWithKeyPath(setting->keyPath());
    FUZZ_CHECK(valid);
    checkOptions(*indexed, *valid);
    (void)setting->description();
  }

  std::vector<std::string> keys;
  std::vector<platform::Value> oldValues;
  std::vector<platform::Value> newValues;
  for (const auto& [key, filters] : descriptor->filtersByActivationKeyPath()) {
    keys.push_back(key);
    oldValues.emplace_back(0);
    newValues.emplace_back(1);
    for (const auto& filter : filters) (void)filter->filteredOptions();
  }
  if (const auto affected = descriptor->settingsAffectedByChange(keys, oldValues, newValues)) {
    FUZZ_CHECK(!affected->empty());
    for (const auto& setting : *affected) FUZZ_CHECK(descriptor->settingForKeyPath(setting->keyPath()) == setting);
  }

  for (const auto& [identifier, info] : descriptor->commands()) (void)descriptor->isCommandCurrentlyValid(identifier);
  for (const auto& group : descriptor->settingsDisplayGroups()) {
    FUZZ_CHECK(group->cameraDescriptor() == descriptor);
    for (const auto& item : group->currentlyVisibleDisplayItems()) (void)item->description();
  }
  for (const auto& category : descriptor->settingsDisplayGroupCategories()) {
    (void)descriptor->settingsDisplayGroupsByCategory(category.key());
  }
  (void)descriptor->description();
  return 0;
}
