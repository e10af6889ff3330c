/*
 * Keeps one process-wide map from library name to functions by name, filled by Registration
 * objects and read by lookups, with every access to the map under one mutex.
 */
#include "platform/gpu/ShaderLibraryRegistry.h"

namespace platform::gpu {

ShaderLibraryRegistry& ShaderLibraryRegistry::shared() {
  // Made on first use, so a Registration can run before other statics are set up.
  static ShaderLibraryRegistry* registry = new ShaderLibraryRegistry;  // outlives every static user
  return *registry;
}

void ShaderLibraryRegistry::registerLibrary(std::string_view library) {
  std::lock_guard lock(mutex_);
  // A library already known keeps its functions.
  libraries_.try_emplace(std::string(library));
}

void ShaderLibraryRegistry::registerFunction(std::string_view library, FunctionPtr function) {
  if (!function) return;
  std::lock_guard lock(mutex_);
  auto [it, added] = libraries_.try_emplace(std::string(library));
  it->second[function->name()] = std::move(function);
}

bool ShaderLibraryRegistry::hasLibrary(std::string_view library) const {
  std::lock_guard lock(mutex_);
  return libraries_.find(library) != libraries_.end();
}

FunctionPtr ShaderLibraryRegistry::function(std::string_view library, std::string_view name) const {
  std::lock_guard lock(mutex_);
  const auto lib = libraries_.find(library);
  if (lib == libraries_.end()) return nullptr;
  const auto f = lib->second.find(name);
  return f == lib->second.end() ? nullptr : f->second;
}

ShaderLibraryRegistry::Registration::Registration(std::string_view library, std::initializer_list<FunctionPtr> functions) {
  ShaderLibraryRegistry& registry = shared();
  // Done first so that an empty list still makes the library known. The lock is left to the calls,
  // as the mutex is not recursive.
  registry.registerLibrary(library);
  for (const FunctionPtr& f : functions) registry.registerFunction(library, f);
}

}  // namespace platform::gpu
