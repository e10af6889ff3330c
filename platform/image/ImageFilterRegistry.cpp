/*
 * Maps filter names to the constructors that make them and to their attributes, in one table for
 * the process behind a mutex. Registration adds or replaces an entry; lookups copy what they need
 * out under the lock, so no caller holds a reference into the table.
 */
#include "platform/image/ImageFilterRegistry.h"

namespace platform::image {

ImageFilterRegistry& ImageFilterRegistry::shared() {
  static ImageFilterRegistry registry;
  return registry;
}

bool ImageFilterRegistry::registerFilterName(std::string_view name, std::shared_ptr<ImageFilterConstructor> constructor,
                                             ImageFilterAttributes attributes) {
  if (!constructor || name.empty()) return false;
  std::lock_guard lock(mutex_);
  filters_.insert_or_assign(std::string(name), Entry{std::move(constructor), std::move(attributes)});
  return true;
}

std::shared_ptr<ImageFilter> ImageFilterRegistry::filterWithName(std::string_view name) const {
  std::shared_ptr<ImageFilterConstructor> constructor;
  {
    std::lock_guard lock(mutex_);
    const auto it = filters_.find(name);
    if (it == filters_.end()) return nullptr;
    // The copied shared_ptr keeps the constructor alive after the lock ends, even if another
    // thread replaces its entry meanwhile.
    constructor = it->second.constructor;
  }
  // Outside the lock: a constructor may itself look filters up.
  return constructor->filterWithName(name);
}

std::optional<ImageFilterAttributes> ImageFilterRegistry::attributes(std::string_view name) const {
  std::lock_guard lock(mutex_);
  const auto it = filters_.find(name);
  if (it == filters_.end()) return std::nullopt;
  return it->second.attributes;
}

std::vector<std::string> ImageFilterRegistry::filterNames() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  // The map is ordered, so the names come out sorted.
  for (const auto& [name, entry] : filters_) names.push_back(name);
  return names;
}

}  // namespace platform::image
