// The vertex functions of the renderer's full-screen passes. On the CPU device they carry no
// code: a 2-D pass interpolates the quad's texture coordinates, and a cube pass gives the fragment
// function every face as its own target, which it turns into directions itself.

#include "OmniraKit/Renderer/ZVShaderLibrary.h"
#include "platform/gpu/ShaderLibraryRegistry.h"

namespace {

using platform::gpu::Function;

const platform::gpu::ShaderLibraryRegistry::Registration kVertexFunctions(
    kZVShaderLibraryBundle, {Function::vertex("vertexPassthrough"), Function::vertex("vertexTransformCubeFace")});

}  // namespace
