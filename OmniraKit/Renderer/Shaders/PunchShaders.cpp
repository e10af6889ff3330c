// The final render's fragment functions. Flat sources: the picture at texture 0 drawn over the
// whole target, each target texel taking the picture's texel under its texture coordinate (so
// the flipped quad draws it upright and a picture of the target's size is copied texel for
// texel); the punch uniforms carry nothing a flat picture needs. Cube sources (texture 0 a cube,
// the punch block at buffer 2): the punch view looks along +Z through a pinhole whose half-size
// is tan(fov / 2) times the range values, turned by the camera rotation; the equirectangular
// export takes every direction of the sphere (the layout of CubeMapGeometry.h), turned the same
// way, and so does the EAC export, in the 3 × 2 cells the two-track EAC start reads back (same
// header). The motion-blur forms (the motion-blur block at buffer 2) draw the mean of every sample's
// view, each with its own field of view and rotation. Faces are sampled at the nearest texel.
// 8-bit RGBA or BGRA in and out, channels put in the target's order, opaque.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <cstdint>
#include <vector>

#include "OmniraKit/Renderer/Shaders/CubeMapGeometry.h"
#include "OmniraKit/Renderer/Shaders/PunchRow.h"
#include "OmniraKit/Renderer/Shaders/ShaderClones.h"
#include "OmniraKit/Renderer/Shaders/ShaderFormats.h"
#include "OmniraKit/Renderer/ZVShaderLibrary.h"
#include "platform/gpu/ShaderLibraryRegistry.h"

namespace {

using platform::gpu::ArgumentTable;
using platform::gpu::FragmentRows;
using platform::gpu::Function;
using platform::gpu::PixelFormat;
using platform::gpu::Texture;

// A texel as one little-endian word, made opaque, its red and blue exchanged when `swap`.
[[gnu::always_inline]] inline uint32_t opaque(uint32_t t, bool swap) {
  if (swap) t = (t & 0x0000FF00u) | (t >> 16 & 0xFFu) | (t & 0xFFu) << 16;
  return t | 0xFF000000u;
}

[[gnu::always_inline]] inline void copyTexel(const uint8_t* in, uint8_t* out, bool swap) {
  uint32_t t;
  std::memcpy(&t, in, 4);
  t = opaque(t, swap);
  std::memcpy(out, &t, 4);
}

// Whole words, one loop for each channel order, which the compiler turns into wide shuffles.
ZV_SHADER_CLONES
void copyRow(const uint8_t* __restrict in, uint8_t* __restrict out, uint32_t width, bool swap) {
  if (swap)
    for (uint32_t x = 0; x < width; ++x) copyTexel(in + 4 * size_t{x}, out + 4 * size_t{x}, true);
  else
    for (uint32_t x = 0; x < width; ++x) copyTexel(in + 4 * size_t{x}, out + 4 * size_t{x}, false);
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
      copyTexel(texel, out + 4 * x, swap);
    }
  }
}

// The cube texel a direction points at.
[[gnu::always_inline]] inline const uint8_t* cubeTexel(const Texture& cube, platform::simd_float3 d) {
  uint32_t face;
  float s, t;
  zv_shaders::cubeFaceOf(d, face, s, t);
  const uint32_t n = cube.width();
  return cube.row(zv_shaders::texelIndex((t + 1) * 0.5f, n), face) + 4 * size_t{zv_shaders::texelIndex((s + 1) * 0.5f, n)};
}

// The direction turned by the rotation; a rotation that sends it nowhere (the all-zero matrix of
// a fresh punch) leaves it as it is.
platform::simd_float3 rotate(const platform::simd_float4x4& m, platform::simd_float3 d) {
  const platform::simd_float3 r = {m.columns[0].x * d.x + m.columns[1].x * d.y + m.columns[2].x * d.z,
                                   m.columns[0].y * d.x + m.columns[1].y * d.y + m.columns[2].y * d.z,
                                   m.columns[0].z * d.x + m.columns[1].z * d.y + m.columns[2].z * d.z};
  return r.x == 0 && r.y == 0 && r.z == 0 ? d : r;
}

// The uniform block as the punch render writes it (ZVRendererStepRender.h).
struct PunchBlock {
  float fov;
  float padding0[3];
  platform::simd_float4x4 cameraRotation;
  float rangeX, rangeY;
  bool erpOutput, eacOutput, nonIdentity;
};

// The cube at texture 0, once it and the target are 8-bit colour; none after failing the pass.
const Texture* cubeAndTarget(const ArgumentTable& a, const FragmentRows& rows, const char* name) {
  const Texture* cube = a.texture(0);
  if (!zv_shaders::isColour8(cube) || cube->textureType() != platform::gpu::TextureType::TypeCube) {
    a.fail(std::string(name) + ": needs an 8-bit RGBA or BGRA cube");
    return nullptr;
  }
  if (rows.targets.empty() || !zv_shaders::isColour8(rows.targets[0].texture)) {
    a.fail(std::string(name) + ": needs an 8-bit RGBA or BGRA target");
    return nullptr;
  }
  return cube;
}

// What a view's directions need of its uniforms, worked out once per pass rather than per texel.
struct View {
  float half, rangeX, rangeY;
  View(float fov, float x, float y) : half(std::tan(fov * 0.5f)), rangeX(x), rangeY(y) {}
};

platform::simd_float3 punchDirection(const View& view, float u, float v) {
  return {(2 * u - 1) * view.half * view.rangeX, (1 - 2 * v) * view.half * view.rangeY, 1};
}

platform::simd_float3 sphereDirection(const View&, float u, float v) {
  const float longitude = (u - 0.5f) * 2 * zv_shaders::kPi, latitude = (0.5f - v) * zv_shaders::kPi;
  return {std::cos(latitude) * std::sin(longitude), std::sin(latitude), std::cos(latitude) * std::cos(longitude)};
}

platform::simd_float3 eacDirection(const View&, float u, float v) { return zv_shaders::eacPictureDirection(u, v); }

// The punch view drawn a row at a time as above; false, drawing nothing, for a quad or cube it
// does not take.
bool drawPunchRows(const FragmentRows& rows, const Texture& cube, const PunchBlock& block, const View& view,
                   bool swap) {
  const uint32_t n = cube.width();
  const uint64_t faceBytes = uint64_t{cube.row(0, 1) - cube.row(0, 0)}, rowBytes = uint64_t{cube.row(1) - cube.row(0)};
  if (rows.dudy != 0 || rows.dvdx != 0 || n < 2 || cube.height() != n || 6 * faceBytes > UINT32_MAX) return false;
  std::vector<float> xs(rows.width);
  for (uint32_t x = 0; x < rows.width; ++x) xs[x] = (2 * (rows.u0 + rows.dudx * x) - 1) * view.half * view.rangeX;
  std::vector<uint32_t> offsets(rows.width);
  const uint8_t* base = cube.row(0, 0);
  for (uint32_t y = rows.firstRow; y < rows.endRow; ++y) {
    const zv_shaders::PunchRow row{xs.data(), (1 - 2 * (rows.v0 + rows.dvdy * y)) * view.half * view.rangeY,
                                   block.nonIdentity ? &block.cameraRotation : nullptr, n,
                                   static_cast<uint32_t>(faceBytes), static_cast<uint32_t>(rowBytes)};
    row.offsets(rows.width, offsets.data());
    uint8_t* out = rows.targets[0].row(y);
    for (uint32_t x = 0; x < rows.width; ++x) copyTexel(base + offsets[x], out + 4 * x, swap);
  }
  return true;
}

// The direction function is a template argument, so that it is inlined into the texel loop. The
// equirectangular export's sines and cosines are worked out once a row for latitude and once a
// column for longitude when u runs along rows and v down columns (every quad the renderer draws).
template <auto direction>
void drawFromCube(const ArgumentTable& a, const FragmentRows& rows, const char* name) {
  const Texture* cube = cubeAndTarget(a, rows, name);
  if (!cube) return;
  const PunchBlock* block = a.as<PunchBlock>(2);
  if (!block) return a.fail(std::string(name) + ": needs the punch uniforms at buffer 2");
  const bool swap = cube->pixelFormat() != rows.targets[0].texture->pixelFormat();
  const View view(block->fov, block->rangeX, block->rangeY);
  if (direction == &punchDirection && drawPunchRows(rows, *cube, *block, view, swap)) return;
  const bool separable = direction == &sphereDirection && rows.dudy == 0 && rows.dvdx == 0;
  std::vector<float> sinLongitude, cosLongitude;
  if (separable) {
    sinLongitude.resize(rows.width);
    cosLongitude.resize(rows.width);
    for (uint32_t x = 0; x < rows.width; ++x) {
      const float longitude = (rows.u0 + rows.dudx * x - 0.5f) * 2 * zv_shaders::kPi;
      sinLongitude[x] = std::sin(longitude);
      cosLongitude[x] = std::cos(longitude);
    }
  }
  for (uint32_t y = rows.firstRow; y < rows.endRow; ++y) {
    uint8_t* out = rows.targets[0].row(y);
    if (separable) {
      const float latitude = (0.5f - (rows.v0 + rows.dvdy * y)) * zv_shaders::kPi;
      const float cosLatitude = std::cos(latitude), sinLatitude = std::sin(latitude);
      for (uint32_t x = 0; x < rows.width; ++x) {
        platform::simd_float3 d = {cosLatitude * sinLongitude[x], sinLatitude, cosLatitude * cosLongitude[x]};
        if (block->nonIdentity) d = rotate(block->cameraRotation, d);
        copyTexel(cubeTexel(*cube, d), out + 4 * x, swap);
      }
      continue;
    }
    for (uint32_t x = 0; x < rows.width; ++x) {
      const float u = rows.u0 + rows.dudx * x + rows.dudy * y, v = rows.v0 + rows.dvdx * x + rows.dvdy * y;
      platform::simd_float3 d = direction(view, u, v);
      if (block->nonIdentity) d = rotate(block->cameraRotation, d);
      copyTexel(cubeTexel(*cube, d), out + 4 * x, swap);
    }
  }
}

// The motion-blur block as the punch render writes it: up to 33 samples of field of view and
// camera rotation; every sample is turned by its own rotation.
struct MotionBlurBlock {
  float fovs[33];
  float padding0[3];
  platform::simd_float4x4 cameraRotations[33];
  int32_t sampleCount;
  float rangeX, rangeY;
  bool erpOutput, eacOutput, nonIdentity;
};
static_assert(sizeof(MotionBlurBlock) == 2272 && offsetof(MotionBlurBlock, sampleCount) == 2256);

// The mean of the samples' views, rounded; a count outside 1 … 33 is held to it.
template <auto direction>
void drawFromCubeMotionBlur(const ArgumentTable& a, const FragmentRows& rows, const char* name) {
  const Texture* cube = cubeAndTarget(a, rows, name);
  if (!cube) return;
  const MotionBlurBlock* block = a.as<MotionBlurBlock>(2);
  if (!block) return a.fail(std::string(name) + ": needs the motion-blur uniforms at buffer 2");
  const int32_t count = std::clamp(block->sampleCount, 1, 33);
  const bool swap = cube->pixelFormat() != rows.targets[0].texture->pixelFormat();
  std::vector<View> views;
  for (int32_t i = 0; i < count; ++i) views.emplace_back(block->fovs[i], block->rangeX, block->rangeY);
  for (uint32_t y = rows.firstRow; y < rows.endRow; ++y) {
    uint8_t* out = rows.targets[0].row(y);
    for (uint32_t x = 0; x < rows.width; ++x) {
      const float u = rows.u0 + rows.dudx * x + rows.dudy * y, v = rows.v0 + rows.dvdx * x + rows.dvdy * y;
      uint32_t sum[3] = {};
      for (int32_t i = 0; i < count; ++i) {
        const uint8_t* texel = cubeTexel(*cube, rotate(block->cameraRotations[i], direction(views[i], u, v)));
        for (int c = 0; c < 3; ++c) sum[c] += texel[c];
      }
      const uint8_t mean[4] = {uint8_t((sum[0] + count / 2) / count), uint8_t((sum[1] + count / 2) / count),
                               uint8_t((sum[2] + count / 2) / count), 255};
      copyTexel(mean, out + 4 * x, swap);
    }
  }
}

const platform::gpu::ShaderLibraryRegistry::Registration kPunchFunctions(
    kZVShaderLibraryBundle,
    {
        Function::fragmentWritingEveryTexel("postRenderFromNormal",
                           [](const ArgumentTable& a, const FragmentRows& r) { drawFromNormal(a, r, "postRenderFromNormal"); }),
        Function::fragmentWritingEveryTexel("postExportFromNormal",
                           [](const ArgumentTable& a, const FragmentRows& r) { drawFromNormal(a, r, "postExportFromNormal"); }),
        Function::fragmentWritingEveryTexel("postRenderFromCube",
                           [](const ArgumentTable& a, const FragmentRows& r) {
                             drawFromCube<punchDirection>(a, r, "postRenderFromCube");
                           }),
        Function::fragmentWritingEveryTexel("postExportFromCube",
                           [](const ArgumentTable& a, const FragmentRows& r) {
                             drawFromCube<sphereDirection>(a, r, "postExportFromCube");
                           }),
        Function::fragmentWritingEveryTexel("postExportEACFromCube",
                           [](const ArgumentTable& a, const FragmentRows& r) {
                             drawFromCube<eacDirection>(a, r, "postExportEACFromCube");
                           }),
        Function::fragmentWritingEveryTexel("postRenderFromCubeMotionBlur",
                           [](const ArgumentTable& a, const FragmentRows& r) {
                             drawFromCubeMotionBlur<punchDirection>(a, r, "postRenderFromCubeMotionBlur");
                           }),
        Function::fragmentWritingEveryTexel("postExportFromCubeMotionBlur",
                           [](const ArgumentTable& a, const FragmentRows& r) {
                             drawFromCubeMotionBlur<sphereDirection>(a, r, "postExportFromCubeMotionBlur");
                           }),
        Function::fragmentWritingEveryTexel("postExportEACFromCubeMotionBlur",
                           [](const ArgumentTable& a, const FragmentRows& r) {
                             drawFromCubeMotionBlur<eacDirection>(a, r, "postExportEACFromCubeMotionBlur");
                           }),
    });

}  // namespace
