// The blend of the front and back lens images over 8-bit RGBA or BGRA textures and an 8-bit
// mask (the front lens's weight, in its first channel). The smallest pyramid level is the masked
// mix of the two images; every larger level adds the masked mix of the two lenses' detail (a
// level less its smaller level) to the blended smaller level, all sampled at the nearest texel:
//   lowest  = m·F + (1 − m)·B
//   level v = L(v + 1) + m·(F(v) − F(v + 1)) + (1 − m)·(B(v) − B(v + 1)), clamped to [0, 1]
// The plain mask blend is the lowest form at full size. Where an inverse tone curve is asked for
// (the last level with useIQB, or the mask blend with logToLinearConversion) the result's colour
// goes through it (a 1-D float texture over [0, 1], linearly interpolated); alpha is the mix of
// the alphas. The cube forms do the same face by face into a cube target. Whole rows; a grid
// that overshoots its destination writes nothing outside it.

#include <algorithm>
#include <string>

#include "OmniraKit/Renderer/Shaders/ShaderFormats.h"
#include "OmniraKit/Renderer/Shaders/TexelSampling.h"
#include "OmniraKit/Renderer/ZVShaderLibrary.h"
#include "platform/gpu/ShaderLibraryRegistry.h"

namespace {

using platform::gpu::ArgumentTable;
using platform::gpu::ComputeRows;
using platform::gpu::FragmentRows;
using platform::gpu::Function;
using platform::gpu::PixelFormat;
using platform::gpu::Texture;
using zv_shaders::SampledRow;

using zv_shaders::isColour8;
using zv_shaders::ToneCurve;

size_t maskBytes(const Texture* t) { return t ? zv_shaders::channels8(t->pixelFormat()) : 0; }

// x / 255 rounded half away from zero.
int32_t divide255(int32_t x) { return (x + (x >= 0 ? 127 : -127)) / 255; }

// The textures of one blend; the detail pairs and the lower level are absent at the lowest level.
struct Blend {
  const Texture *frontLarge = nullptr, *frontSmall = nullptr, *backLarge = nullptr, *backSmall = nullptr;
  const Texture *mask = nullptr, *lower = nullptr;
  ToneCurve curve;

  bool valid() const {
    const bool detail = lower != nullptr;
    return isColour8(frontLarge) && isColour8(backLarge) && maskBytes(mask) != 0 &&
           frontLarge->pixelFormat() == backLarge->pixelFormat() &&
           (!detail || (isColour8(frontSmall) && isColour8(backSmall) && isColour8(lower) &&
                        frontSmall->pixelFormat() == frontLarge->pixelFormat() &&
                        backSmall->pixelFormat() == frontLarge->pixelFormat() &&
                        lower->pixelFormat() == frontLarge->pixelFormat()));
  }

  // Destination row y of `out` (slice `slice` of every texture).
  void row(Texture& out, uint32_t slice, uint32_t y) const {
    const uint32_t w = out.width(), h = out.height();
    const SampledRow f(*frontLarge, slice, y, w, h, 4), b(*backLarge, slice, y, w, h, 4);
    const SampledRow m(*mask, slice, y, w, h, maskBytes(mask));
    uint8_t* o = out.row(y, slice);
    if (!lower) {
      for (uint32_t x = 0; x < w; ++x) {
        const int32_t mw = m.at(x)[0];
        const uint8_t *fp = f.at(x), *bp = b.at(x);
        for (int c = 0; c < 4; ++c) o[4 * x + c] = static_cast<uint8_t>(divide255(mw * fp[c] + (255 - mw) * bp[c]));
      }
    } else {
      const SampledRow fs(*frontSmall, slice, y, w, h, 4), bs(*backSmall, slice, y, w, h, 4), l(*lower, slice, y, w, h, 4);
      for (uint32_t x = 0; x < w; ++x) {
        const int32_t mw = m.at(x)[0];
        const uint8_t *fp = f.at(x), *bp = b.at(x), *fsp = fs.at(x), *bsp = bs.at(x), *lp = l.at(x);
        for (int c = 0; c < 4; ++c) {
          const int32_t v = lp[c] + divide255(mw * (fp[c] - fsp[c]) + (255 - mw) * (bp[c] - bsp[c]));
          o[4 * x + c] = static_cast<uint8_t>(std::clamp(v, 0, 255));
        }
      }
    }
    if (curve)
      for (uint32_t x = 0; x < w; ++x)
        for (int c = 0; c < 3; ++c) o[4 * x + c] = curve.apply8(o[4 * x + c]);
  }

  void rows(const ArgumentTable& a, const ComputeRows& grid, Texture* destination, const char* name) const {
    if (!valid() || !isColour8(destination) || destination->pixelFormat() != frontLarge->pixelFormat())
      return a.fail(std::string(name) + ": needs 8-bit colour images of one format and an 8-bit mask");
    const uint32_t end = std::min(grid.endRow, destination->height());
    if (grid.slice != 0) return;
    for (uint32_t y = grid.firstRow; y < end; ++y) row(*destination, 0, y);
  }

  void faces(const ArgumentTable& a, const FragmentRows& grid, const char* name) const {
    for (const platform::gpu::RenderTarget& target : grid.targets) {
      if (!valid() || target.texture->pixelFormat() != frontLarge->pixelFormat() ||
          frontLarge->sliceCount() <= target.slice || backLarge->sliceCount() <= target.slice ||
          mask->sliceCount() <= target.slice || (lower && lower->sliceCount() <= target.slice))
        return a.fail(std::string(name) + ": needs cubes of one 8-bit colour format and an 8-bit mask cube");
      for (uint32_t y = grid.firstRow; y < grid.endRow; ++y) row(*target.texture, target.slice, y);
    }
  }
};

bool flag(const ArgumentTable& a, size_t index) {
  const uint8_t* v = a.as<uint8_t>(index);
  return v && *v;
}

void additionForLowestLaplacian(const ArgumentTable& a, const ComputeRows& rows) {
  Blend blend;
  blend.frontLarge = a.texture(0);
  blend.backLarge = a.texture(1);
  blend.mask = a.texture(2);
  blend.rows(a, rows, a.texture(3), "additionForLowestLaplacian");
}

void additionForLaplacian(const ArgumentTable& a, const ComputeRows& rows) {
  Blend blend{a.texture(0), a.texture(1), a.texture(2), a.texture(3), a.texture(4), a.texture(6), {}};
  const int32_t* level = a.as<int32_t>(0);
  if (flag(a, 1) && level && *level == 0) blend.curve = ToneCurve::of(a.texture(5));
  blend.rows(a, rows, a.texture(7), "additionForLaplacian");
}

void additionForLaplacianIQ8(const ArgumentTable& a, const ComputeRows& rows) {
  const Blend blend{a.texture(0), a.texture(1), a.texture(2), a.texture(3), a.texture(4), a.texture(5), {}};
  blend.rows(a, rows, a.texture(6), "additionForLaplacianIQ8");
}

void additionNoMultiband(const ArgumentTable& a, const ComputeRows& rows) {
  Blend blend;
  blend.frontLarge = a.texture(0);
  blend.backLarge = a.texture(1);
  blend.mask = a.texture(2);
  if (flag(a, 0)) blend.curve = ToneCurve::of(a.texture(4));
  blend.rows(a, rows, a.texture(3), "additionNoMultiband");
}

void additionNoMultibandTestLimited(const ArgumentTable& a, const ComputeRows& rows) {
  Blend blend;
  blend.frontLarge = a.texture(0);
  blend.backLarge = a.texture(1);
  blend.mask = a.texture(2);
  blend.rows(a, rows, a.texture(3), "additionNoMultibandTestLimited");
}

void laplacianCubeFirstLevel(const ArgumentTable& a, const FragmentRows& rows) {
  Blend blend;
  blend.frontLarge = a.texture(0);
  blend.backLarge = a.texture(1);
  blend.mask = a.texture(2);
  blend.faces(a, rows, "fragmentShaderLaplacianCubeFirstLevel");
}

void laplacianCube(const ArgumentTable& a, const FragmentRows& rows) {
  const Blend blend{a.texture(0), a.texture(1), a.texture(2), a.texture(3), a.texture(4), a.texture(5), {}};
  blend.faces(a, rows, "fragmentShaderLaplacianCube");
}

const platform::gpu::ShaderLibraryRegistry::Registration kBlendFunctions(
    kZVShaderLibraryBundle,
    {
        Function::kernel("additionForLowestLaplacian", additionForLowestLaplacian),
        Function::kernel("additionForLaplacian", additionForLaplacian),
        Function::kernel("additionForLaplacianIQ8", additionForLaplacianIQ8),
        Function::kernel("additionNoMultiband", additionNoMultiband),
        Function::kernel("additionNoMultibandTestLimited", additionNoMultibandTestLimited),
        Function::fragment("fragmentShaderLaplacianCubeFirstLevel", laplacianCubeFirstLevel),
        Function::fragment("fragmentShaderLaplacianCube", laplacianCube),
    });

}  // namespace
