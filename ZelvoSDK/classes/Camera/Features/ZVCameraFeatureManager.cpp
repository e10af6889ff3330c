/*
 * Looks in the manager's own map first, then takes a factory from the shared registry and stores
 * the new feature only if it reports support. The two maps have separate mutexes, and neither is
 * held while a factory runs.
 */
#include "ZelvoSDK/classes/Camera/Features/ZVCameraFeatureManager.h"

namespace {

struct Registry {
  std::mutex mutex;
  std::map<std::string, ZVCameraFeatureManager::Factory, std::less<>> factories;
};

Registry& registry() {
  // Built at the first call, so factories can register during static initialization in whatever
  // order the source files are set up.
  static Registry instance;
  return instance;
}

ZVCameraFeatureManager::Factory factoryFor(std::string_view className) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  const auto found = r.factories.find(className);
  return found != r.factories.end() ? found->second : nullptr;
}

}  // namespace

void ZVCameraFeatureManager::registerFeatureClass(std::string className, Factory factory) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  if (factory) {
    r.factories[std::move(className)] = std::move(factory);
  } else {
    r.factories.erase(className);
  }
}

bool ZVCameraFeatureManager::isFeatureClassRegistered(std::string_view className) {
  return factoryFor(className) != nullptr;
}

std::shared_ptr<ZVCameraFeature> ZVCameraFeatureManager::featureByClass(std::string_view className) {
  {
    std::lock_guard lock(mutex_);
    const auto found = features_.find(className);
    if (found != features_.end()) return found->second;
  }
  const auto factory = factoryFor(className);
  const auto camera = camera_.lock();
  if (!factory || !camera) return nullptr;
  auto feature = factory(camera);
  if (!feature || !feature->isSupported()) return nullptr;
  std::lock_guard lock(mutex_);
  // emplace keeps an entry that another thread stored meanwhile; that one is returned and the one
  // just made is dropped.
  return features_.emplace(std::string(className), std::move(feature)).first->second;
}
