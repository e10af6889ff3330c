// The image-quality passes over the stitched (equirectangular) image ("applyPostStitch…"): the
// colour chain of the cube passes applied after stitching instead of before it. Each destination
// texel (8-bit colour, any size) takes its direction, turns it by the frame's stabilization
// rotation and, in the ERS forms, by the rolling-shutter correction, reads the input (linear
// RGBA16Unorm, or 8-bit colour) at the nearest texel there and sends it through the chain: with
// tone mapping, white balance and the LUT pair ("applyPostStitch", "applyPostStitchERS"), white
// balance and the LUT pair ("…AWB"), or the display curve alone ("…Default"). Output is opaque.
//
// Each function takes whole rows, stays inside its destination and fails its command buffer on a
// missing or wrongly formatted texture or a missing record.

#include <string>

#include "OmniraKit/Renderer/Shaders/CubeMapGeometry.h"
#include "OmniraKit/Renderer/Shaders/IQColourChain.h"
#include "OmniraKit/Renderer/Shaders/ShaderArguments.h"
#include "OmniraKit/Renderer/Shaders/StabilizationRotation.h"
#include "OmniraKit/Renderer/ZVShaderLibrary.h"
#include "platform/gpu/ShaderLibraryRegistry.h"

namespace {

using platform::gpu::ArgumentTable;
using platform::gpu::ComputeRows;
using platform::gpu::Function;
using platform::gpu::PixelFormat;
using platform::gpu::Texture;
using platform::simd_float3;
using zv_shaders::ToneCurve;

// Where each argument of a pass is bound: textures, then buffers; −1 where a form has none.
struct Layout {
  int input, gtm, left, right, display, staticCurve, destination;
  int awb, luma, blackpoint, weights, stabilization, ers;
};

constexpr Layout kGTMERS{0, 1, 2, 3, 4, 5, 6, 0, 1, 2, 3, 4, 5};
constexpr Layout kDefaultERS{0, -1, -1, -1, 1, -1, 2, -1, -1, -1, -1, 0, 1};
constexpr Layout kAWBERS{0, -1, 1, 2, 3, -1, 4, 0, -1, -1, 1, 2, 3};
constexpr Layout kGTM{0, 1, 2, 3, 4, 5, 6, 0, 1, 2, 3, 4, -1};
constexpr Layout kDefault{0, -1, -1, -1, 1, -1, 2, -1, -1, -1, -1, 0, -1};
constexpr Layout kAWB{0, -1, 1, 2, 3, -1, 4, 0, -1, -1, 1, 2, -1};

bool isInput(const Texture* t) {
  return t && (t->pixelFormat() == PixelFormat::RGBA16Unorm || zv_shaders::isColour8(t));
}

// The input's linear colour at its texel in direction d.
void inputColour(const Texture& input, simd_float3 d, float out[3]) {
  const platform::simd_float2 uv = zv_shaders::equirectangularFromDirection(d);
  const uint32_t x = zv_shaders::texelIndex(uv.x, input.width()), y = zv_shaders::texelIndex(uv.y, input.height());
  if (input.pixelFormat() == PixelFormat::RGBA16Unorm) {
    const auto* texel = reinterpret_cast<const uint16_t*>(input.row(y)) + 4 * size_t{x};
    for (int c = 0; c < 3; ++c) out[c] = texel[c] / 65535.0f;
    return;
  }
  const uint8_t* texel = input.row(y) + 4 * size_t{x};
  const bool bgra = input.pixelFormat() == PixelFormat::BGRA8Unorm;
  out[0] = texel[bgra ? 2 : 0] / 255.0f;
  out[1] = texel[1] / 255.0f;
  out[2] = texel[bgra ? 0 : 2] / 255.0f;
}

// The chain's arguments of `l`; false with the reason written when one is missing.
bool readChain(const ArgumentTable& a, const Layout& l, zv_shaders::IQColourChain& chain, std::string& reason) {
  const Texture* display = a.texture(l.display);
  chain.rgbCurve = ToneCurve::of(display);
  if (!chain.rgbCurve) return reason = "the display tone curve", false;
  if (l.awb < 0) return true;
  chain.left = a.texture(l.left);
  chain.right = a.texture(l.right);
  chain.awb = a.as<ZVAWBAndColorCorrection>(l.awb);
  const auto* w = a.as<float[2]>(l.weights);
  chain.weights = w ? *w : nullptr;
  if (!zv_shaders::isLut3D(chain.left) || !zv_shaders::isLut3D(chain.right) || !chain.weights)
    return reason = "two 3-D RGBA16Unorm LUTs and their weights", false;
  if (!chain.awb) return reason = "the 80-byte white-balance record", false;
  if (l.gtm < 0) return true;
  chain.gtm = true;
  chain.gtmLut = ToneCurve::of(a.texture(l.gtm));
  chain.staticCurve = ToneCurve::of(a.texture(l.staticCurve));
  const auto* lc = a.as<float[3]>(l.luma);
  const auto* bp = a.as<float[3]>(l.blackpoint);
  chain.luma = lc ? *lc : nullptr;
  chain.blackpoint = bp ? *bp : nullptr;
  if (!chain.gtmLut || !chain.luma || !chain.blackpoint)
    return reason = "the tone-mapping LUT, luma coefficients and black points", false;
  return true;
}

void postStitch(const ArgumentTable& a, const ComputeRows& rows, const Layout& l, const char* name) {
  const Texture* input = a.texture(l.input);
  Texture* destination = a.texture(l.destination);
  if (!isInput(input) || !zv_shaders::isColour8(destination))
    return a.fail(std::string(name) + ": needs an RGBA16Unorm or 8-bit input and an 8-bit colour destination");
  zv_shaders::IQColourChain chain;
  std::string reason;
  if (!readChain(a, l, chain, reason)) return a.fail(std::string(name) + ": needs " + reason);
  const auto rotation = zv_shaders::rotationAt(a, l.stabilization);
  if (!rotation) return a.fail(std::string(name) + ": needs the 64-byte stabilization matrix");
  const auto shutter = l.ers >= 0 ? zv_shaders::rollingShutterOf(a, l.ers) : std::nullopt;
  uint32_t width, end;
  if (!zv_shaders::clipRows(rows, *destination, width, end)) return;
  const bool bgra = destination->pixelFormat() == PixelFormat::BGRA8Unorm;
  for (uint32_t y = rows.firstRow; y < end; ++y) {
    uint8_t* out = destination->row(y);
    for (uint32_t x = 0; x < width; ++x) {
      const simd_float3 d =
          zv_shaders::equirectangularTexelDirection(x, y, destination->width(), destination->height());
      float c[3];
      inputColour(*input, zv_shaders::stabilized(*rotation, shutter, d), c);
      chain.apply8(c, bgra, out + 4 * size_t{x});
    }
  }
}

#define ZV_POST_STITCH(fn, layout) \
  Function::kernel(fn, [](const ArgumentTable& a, const ComputeRows& r) { postStitch(a, r, layout, fn); })

const platform::gpu::ShaderLibraryRegistry::Registration kImageQualityPostStitchFunctions(
    kZVShaderLibraryBundle, {
                                ZV_POST_STITCH("applyPostStitchERS", kGTMERS),
                                ZV_POST_STITCH("applyPostStitchERSDefault", kDefaultERS),
                                ZV_POST_STITCH("applyPostStitchERSAWB", kAWBERS),
                                ZV_POST_STITCH("applyPostStitch", kGTM),
                                ZV_POST_STITCH("applyPostStitchDefault", kDefault),
                                ZV_POST_STITCH("applyPostStitchAWB", kAWB),
                            });

#undef ZV_POST_STITCH

}  // namespace
