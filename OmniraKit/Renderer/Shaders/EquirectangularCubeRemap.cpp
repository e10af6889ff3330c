/*
 * Builds and shares lookup tables that turn a cube-face texel into the luma texel it reads. A
 * table starts with its storage allocated and its rows unfilled; each row is claimed through its
 * own atomic state, filled by the claiming thread and then published to the others.
 */
#include "OmniraKit/Renderer/Shaders/EquirectangularCubeRemap.h"

#include <limits>

#include "OmniraKit/Renderer/Shaders/CubeMapGeometry.h"
#include "OmniraKit/Renderer/Shaders/KeptTables.h"

namespace zv_shaders {

namespace {

constexpr uint32_t kFaces = 6;

// Texel holds 16-bit coordinates, so a luma side may be at most 65535, whose last index is 65534;
// a larger one would be cut short by the casts in texelOf. Zero sizes are refused too, as they
// leave no texel to point at.
bool fits(const EquirectangularCubeRemap::Key& k) {
  constexpr uint32_t most = std::numeric_limits<uint16_t>::max();
  return k.faceWidth > 0 && k.faceHeight > 0 && k.faceWidth <= most && k.faceHeight <= most && k.lumaWidth > 0 &&
         k.lumaHeight > 0 && k.lumaWidth <= most && k.lumaHeight <= most;
}

}  // namespace

EquirectangularCubeRemap::EquirectangularCubeRemap(const Key& key)
    : key_(key),
      texels_(kFaces * size_t{key.faceHeight} * key.faceWidth),
      rows_(new std::atomic<uint8_t>[kFaces * size_t{key.faceHeight}]) {
  for (size_t i = 0; i < kFaces * size_t{key.faceHeight}; ++i) rows_[i].store(0, std::memory_order_relaxed);
}

std::shared_ptr<EquirectangularCubeRemap> EquirectangularCubeRemap::of(const Key& key) {
  if (!fits(key)) return nullptr;
  // A player and an export of another size at once.
  static KeptTables<EquirectangularCubeRemap, 2> kept;
  return kept.of(key, [&] { return std::make_shared<EquirectangularCubeRemap>(key); });
}

// Needs y below faceHeight, which is not checked here. Rows lie face after face: with faceHeight
// 512, row 10 of face 2 has index 2 · 512 + 10 = 1034.
const EquirectangularCubeRemap::Texel* EquirectangularCubeRemap::row(uint32_t face, uint32_t y) {
  if (face >= kFaces) face = kFaces - 1;  // the directions give every later slice the last face's
  const size_t index = size_t{face} * key_.faceHeight + y;
  Texel* texels = &texels_[index * key_.faceWidth];
  std::atomic<uint8_t>& state = rows_[index];
  if (state.load(std::memory_order_acquire) == 2) return texels;
  uint8_t expected = 0;
  // Only the thread that moves the state from 0 to 1 writes the row; a thread that loses the
  // exchange returns at once instead of waiting.
  if (!state.compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) return nullptr;
  for (uint32_t x = 0; x < key_.faceWidth; ++x) texels[x] = texelOf(key_, face, x, y);
  // The release store pairs with the acquire load above, so a thread that sees 2 also sees the
  // finished texels.
  state.store(2, std::memory_order_release);
  return texels;
}

// The middle of face 4 looks along +Z, so uv is (0.5, 0.5) and a 3840 × 1920 luma gives texel
// (1920, 960).
EquirectangularCubeRemap::Texel EquirectangularCubeRemap::texelOf(const Key& key, uint32_t face, uint32_t x,
                                                                  uint32_t y) {
  const platform::simd_float2 uv = equirectangularFromDirection(
      cubeFaceDirection(face, faceCoordinate(x, key.faceWidth), faceCoordinate(y, key.faceHeight)));
  return {static_cast<uint16_t>(texelIndex(uv.x, key.lumaWidth)), static_cast<uint16_t>(texelIndex(uv.y, key.lumaHeight))};
}

}  // namespace zv_shaders
