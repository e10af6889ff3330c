// The final render's fragment functions of flat sources: the picture at texture 0 drawn over the
// whole target, each target texel taking the picture's texel under its texture coordinate (so
// the flipped quad draws it upright and a picture of the target's size is copied texel for
// texel), opaque. 8-bit RGBA or BGRA in and out, channels put in the target's order. The punch
// uniforms at buffer 2 carry nothing a flat picture needs.

#include <cmath>
#include <cstring>

#include "OmniraKit/Renderer/Shaders/CubeMapGeometry.h"
#include "OmniraKit/Renderer/Shaders/ShaderFormats.h"
#include "OmniraKit/Renderer/ZVShaderLibrary.h"
#include "platform/gpu/ShaderLibraryRegistry.h"

namespace {

using platform::gpu::ArgumentTable;
using platform::gpu::FragmentRows;
using platform::gpu::Function;
using platform::gpu::PixelFormat;
using platform::gpu::Texture;

void copyRow(const uint8_t* in, uint8_t* out, uint32_t width, bool swap) {
  if (!swap) {
    for (uint32_t x = 0; x < width; ++x) {
      out[4 * x] = in[4 * x];
      out[4 * x + 1] = in[4 * x + 1];
      out[4 * x + 2] = in[4 * x + 2];
      out[4 * x + 3] = 255;
    }
    return;
  }
  for (uint32_t x = 0; x < width; ++x) {
    out[4 * x] = in[4 * x + 2];
    out[4 * x + 1] = in[4 * x + 1];
    out[4 * x + 2] = in[4 * x];
    out[4 * x + 3] = 255;
  }
}

void drawFromNormal(const ArgumentTable& a, const FragmentRows& rows, const char* name) {
  const Texture* input = a.texture(0);
  if (!zv_shaders::isColour8(input)) return a.fail(std::string(name) + ": needs an 8-bit RGBA or BGRA picture");
  if (rows.targets.empty() || !zv_shaders::isColour8(rows.targets[0].texture))
    return a.fail(std::string(name) + ": needs an 8-bit RGBA or BGRA target");
  const Texture& target = *rows.targets[0].texture;
  const bool swap = input->pixelFormat() != target.pixelFormat();
  const uint32_t width = rows.width;
  const bool straight = rows.dvdx == 0 && rows.dudy == 0 && input->width() == width &&
                        std::abs(rows.u0 * width - 0.5f) < 1e-3f && std::abs(rows.dudx * width - 1.0f) < 1e-4f;
  for (uint32_t y = rows.firstRow; y < rows.endRow; ++y) {
    uint8_t* out = rows.targets[0].row(y);
    if (straight) {
      copyRow(input->row(zv_shaders::texelIndex(rows.v0 + rows.dvdy * y, input->height())), out, width, swap);
      continue;
    }
    for (uint32_t x = 0; x < width; ++x) {
      const float u = rows.u0 + rows.dudx * x + rows.dudy * y, v = rows.v0 + rows.dvdx * x + rows.dvdy * y;
      const uint8_t* texel =
          input->row(zv_shaders::texelIndex(v, input->height())) + 4 * size_t{zv_shaders::texelIndex(u, input->width())};
      copyRow(texel, out + 4 * x, 1, swap);
    }
  }
}

const platform::gpu::ShaderLibraryRegistry::Registration kPunchFunctions(
    kZVShaderLibraryBundle,
    {
        Function::fragment("postRenderFromNormal",
                           [](const ArgumentTable& a, const FragmentRows& r) { drawFromNormal(a, r, "postRenderFromNormal"); }),
        Function::fragment("postExportFromNormal",
                           [](const ArgumentTable& a, const FragmentRows& r) { drawFromNormal(a, r, "postExportFromNormal"); }),
    });

}  // namespace
