#include "OmniraKit/Renderer/ZVShaderLibrary.h"

#include "platform/gpu/ShaderLibraryRegistry.h"

namespace {

// The library exists as soon as the framework loads, whichever of its kernel files register first.
const platform::gpu::ShaderLibraryRegistry::Registration kLibrary(kZVShaderLibraryBundle, {});

}  // namespace
