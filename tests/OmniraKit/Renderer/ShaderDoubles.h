#pragma once
// Stand-ins for shader functions that other parts of the renderer provide: registered only when
// the library lacks the name, so the real function wins wherever it is built. A stand-in fragment
// function writes nothing.

#include <string_view>

#include "OmniraKit/Renderer/ZVShaderLibrary.h"
#include "platform/gpu/ShaderLibraryRegistry.h"

inline void ensureFragmentFunction(std::string_view name) {
  auto& registry = platform::gpu::ShaderLibraryRegistry::shared();
  if (registry.function(kZVShaderLibraryBundle, name)) return;
  registry.registerFunction(kZVShaderLibraryBundle,
                            platform::gpu::Function::fragment(std::string(name), [](const auto&, const auto&) {}));
}

// The fragment functions of the sharpening passes.
inline void ensureSharpeningFunctions() {
  for (std::string_view name : {"fragmentShaderRgb2LumaCube", "fragmentShaderSharpenEdgeCube",
                                "fragmentShaderSharpenDilateCube", "fragmentShaderSharpenWithLumaDilatedEdgeCube"})
    ensureFragmentFunction(name);
}

// A stand-in compute kernel, by default one that writes nothing.
inline void ensureKernelFunction(std::string_view name, platform::gpu::ComputeKernel body = {}) {
  auto& registry = platform::gpu::ShaderLibraryRegistry::shared();
  if (registry.function(kZVShaderLibraryBundle, name)) return;
  if (!body) body = [](const auto&, const auto&) {};
  registry.registerFunction(kZVShaderLibraryBundle, platform::gpu::Function::kernel(std::string(name), std::move(body)));
}
