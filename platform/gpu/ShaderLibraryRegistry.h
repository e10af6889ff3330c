#pragma once
// The process's shader libraries: each library (named after the bundle it comes with) is a set of
// C++ functions by name, filled when the library that holds them loads (a static
// ShaderLibraryRegistry::Registration in each file of functions). Thread-safe.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/gpu/Function.h"

namespace platform::gpu {

class ShaderLibraryRegistry {
 public:
  static ShaderLibraryRegistry& shared();

  // Makes the library known even with no function yet; a later function of the same name in the
  // same library replaces the earlier one.
  void registerLibrary(std::string_view library);
  void registerFunction(std::string_view library, FunctionPtr function);
  bool hasLibrary(std::string_view library) const;
  // None for an unknown library or name.
  FunctionPtr function(std::string_view library, std::string_view name) const;

  // Registers its functions when constructed, so a namespace-scope instance fills the library as
  // the binary that holds it loads.
  struct Registration {
    Registration(std::string_view library, std::initializer_list<FunctionPtr> functions);
  };

 private:
  ShaderLibraryRegistry() = default;

  mutable std::mutex mutex_;
  std::map<std::string, std::map<std::string, FunctionPtr, std::less<>>, std::less<>> libraries_;
};

}  // namespace platform::gpu
