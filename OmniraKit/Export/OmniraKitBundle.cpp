/*
 * Locates the SDK's resource folder by trying candidates in order: the environment variable, the
 * folder of the loaded library, then the source tree. The first that opens is registered, so later
 * calls return from the identifier lookup without searching.
 */
#include "OmniraKit/Export/OmniraKitBundle.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr std::string_view kResourcesFolder = "OmniraKitResources";

}  // namespace

std::shared_ptr<platform::Bundle> OmniraKitBundle::bundle() {
  if (auto registered = platform::Bundle::withIdentifier(kOmniraKitBundleIdentifier)) return registered;
  std::vector<std::filesystem::path> candidates;
  // A variable set to an empty string counts as unset.
  if (const char* dir = std::getenv("ZELVO_RESOURCES_DIR"); dir != nullptr && *dir != '\0') {
    candidates.push_back(std::filesystem::path(dir) / kResourcesFolder);
  }
  // Asking dladdr about this function's own address yields the file of the library that contains
  // it.
  Dl_info library{};
  if (dladdr(reinterpret_cast<void*>(&OmniraKitBundle::bundle), &library) != 0 && library.dli_fname != nullptr) {
    candidates.push_back(std::filesystem::path(library.dli_fname).parent_path() / kResourcesFolder);
  }
#ifdef ZELVO_SOURCE_RESOURCES_DIR
  candidates.push_back(std::filesystem::path(ZELVO_SOURCE_RESOURCES_DIR) / kResourcesFolder);
#endif
  for (const auto& candidate : candidates) {
    if (auto found = platform::Bundle::open(candidate)) {
      platform::Bundle::registerBundle(std::string(kOmniraKitBundleIdentifier), found);
      return found;
    }
  }
  return nullptr;
}
