/*
 * Forwards each lookup to the process registry under this library's name, caching nothing.
 */
#include "platform/gpu/Library.h"

#include "platform/gpu/ShaderLibraryRegistry.h"

namespace platform::gpu {

FunctionPtr Library::newFunctionWithName(std::string_view name) const {
  return ShaderLibraryRegistry::shared().function(name_, name);
}

}  // namespace platform::gpu
