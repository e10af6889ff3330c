/*
 * Checks the lookup textures against the tables they are built from: seven 1D tone curves divided
 * by a fixed-point scale, and three colour cubes turned from separate colour planes into
 * interleaved texels. The finished textures are built once and read back through their rows by two
 * of the tests. The third calls the packing step directly on a small table, where each expected
 * value can be worked out by hand.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>

#include "OmniraKit/Renderer/RendererTestBed.h"
#include "OmniraKit/Renderer/ZVRendererIQTextures.h"
#include "ZelvoIQ_QMR/research/libs/c/wrappers/Lut3dWrapper.h"
#include "ZelvoIQ_QMR/research/libs/c/wrappers/ToneCurveWrapper.h"

namespace {

using platform::gpu::PixelFormat;
using platform::gpu::TextureType;

// Built on first use and shared by the tests, which only read it. The bed is declared first so
// that it is destroyed after the textures made from its manager.
std::shared_ptr<ZVRendererIQTextures> made() {
  static const RendererTestBed bed(false);
  static const auto textures = ZVRendererIQTextures::initWithTextureManager(*bed.textureManager);
  return textures;
}

// Points straight into the texture's storage, so the result is valid only while the texture lives,
// and it fits a float format such as R32Float.
const float* floats(const ZVTexturePtr& t) { return reinterpret_cast<const float*>(t->texture()->row(0)); }

TEST(ZVRendererIQTextures, ToneCurvesCarryTheLibraryEntriesAtTheirFixedPointScales) {
  const auto t = made();
  struct Row {
    const char* name;
    ZVTexturePtr texture;
    uint64_t curve;
    float scale;
  };
  // Curves 5 and 6 each feed two textures. Tone mapping alone has a scale of 4096, so a raw entry
  // of 4096 reads 1.0 there but 4.0 elsewhere.
  const Row rows[] = {
      {"flat inverse", t->toneCurveFlatInverseLutTexture(), 2, 1024},
      {"sRGB inverse", t->toneCurveSRGBInverseLutTexture(), 6, 1024},
      {"RGB direct", t->toneCurveRGBDirectLutTexture(), 5, 1024},
      {"colour direct", t->toneCurveZelvoColorDirectLutTexture(), 3, 1024},
      {"static tone mapping", t->toneCurveStaticToneMappingLutTexture(), 9, 4096},
      {"sRGB forward", t->toneCurve_sRGBForwardLutTexture(), 5, 1024},
      {"sRGB inverse copy", t->toneCurve_sRGBInverseLutTexture(), 6, 1024},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_TRUE(r.texture && r.texture->texture());
    const auto& gpu = *r.texture->texture();
    EXPECT_EQ(gpu.textureType(), TextureType::Type1D);
    EXPECT_EQ(gpu.pixelFormat(), PixelFormat::R32Float);
    ASSERT_EQ(gpu.width(), 1024u);
    const ToneCurveData curve = ToneCurveWrapper::getToneCurveDataWith(r.curve);
    ASSERT_TRUE(curve.toneCurve);
    const float* v = floats(r.texture);
    float largest = 0;
    for (size_t i = 0; i < 1024; ++i) {
      ASSERT_FLOAT_EQ(v[i], curve.toneCurve[i] / r.scale) << i;
      largest = std::max(largest, v[i]);
    }
    // Raw entries stay below 65536, which bounds the values at 64 for scale 1024 and at 16 for
    // scale 4096.
    EXPECT_LT(largest, 65536.0f / r.scale);
    EXPECT_GT(largest, 0.0f);  // a real curve, not an empty texture
  }
  // The copies are textures of their own.
  EXPECT_NE(t->toneCurveRGBDirectLutTexture(), t->toneCurve_sRGBForwardLutTexture());
}

TEST(ZVRendererIQTextures, LutsAreCubesOfTheLibraryPlanesWithARawAlphaOfOne) {
  const auto t = made();
  EXPECT_EQ(t->lutATemperature(), 2800);
  EXPECT_EQ(t->lutD50Temperature(), 5000);
  EXPECT_EQ(t->lutD78Temperature(), 7800);
  struct Row {
    const char* name;
    ZVTexturePtr texture;
    uint64_t illuminant;
  };
  const Row rows[] = {{"A", t->lutATexture(), 0}, {"D50", t->lutD50Texture(), 1}, {"D78", t->lutD78Texture(), 2}};
  // Each plane has 33³ = 35937 entries, with green starting at N3 and blue at 2 * N3.
  constexpr uint32_t N = 33, N3 = N * N * N;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_TRUE(r.texture && r.texture->texture());
    const auto& gpu = *r.texture->texture();
    EXPECT_EQ(gpu.textureType(), TextureType::Type3D);
    EXPECT_EQ(gpu.pixelFormat(), PixelFormat::RGBA16Unorm);
    ASSERT_EQ(gpu.width(), N);
    ASSERT_EQ(gpu.height(), N);
    ASSERT_EQ(gpu.depth(), N);
    const Lut3dWrapper lut(r.illuminant);
    const uint16_t* planes = lut.lutData();
    // Texel (x, y, z) is element x + 33 y + 1089 z; walk every texel.
    size_t differences = 0;
    for (uint32_t z = 0; z < N; ++z)
      for (uint32_t y = 0; y < N; ++y) {
        const auto* row = reinterpret_cast<const uint16_t*>(gpu.row(y, z));
        for (uint32_t x = 0; x < N; ++x) {
          const size_t n = x + N * y + size_t{N} * N * z;
          // Adds one for each texel with a mismatch, so a wrong layout gives one failure with a
          // count instead of thousands. The alpha is the raw integer 1, not the full-scale 65535.
          differences += row[4 * x] != planes[n] || row[4 * x + 1] != planes[N3 + n] ||
                         row[4 * x + 2] != planes[2 * N3 + n] || row[4 * x + 3] != 1;
        }
      }
    EXPECT_EQ(differences, 0u);
    // The three axis neighbours of the origin, by name.
    const auto texel = [&](uint32_t x, uint32_t y, uint32_t z) {
      return reinterpret_cast<const uint16_t*>(gpu.row(y, z)) + 4 * x;
    };
    // Each line steps along another axis and reads another plane, so swapped axes or swapped
    // colours show up separately.
    EXPECT_EQ(texel(1, 0, 0)[0], planes[1]);
    EXPECT_EQ(texel(0, 1, 0)[1], planes[N3 + 33]);
    EXPECT_EQ(texel(0, 0, 1)[2], planes[2 * N3 + 1089]);
  }
  // The tables differ between illuminants, so a mix-up would show.
  EXPECT_NE(std::memcmp(t->lutATexture()->texture()->row(0, 16), t->lutD78Texture()->texture()->row(0, 16), 8 * 33),
            0);
}

TEST(ZVRendererIQTextures, PackingInterleavesThePlanesInTexelOrder) {
  // N = 2: eight elements per plane; red 0..7, green 100..107, blue 200..207.
  std::vector<uint16_t> planar(24);
  std::iota(planar.begin(), planar.begin() + 8, 0);
  std::iota(planar.begin() + 8, planar.begin() + 16, 100);
  std::iota(planar.begin() + 16, planar.end(), 200);
  const std::vector<uint16_t> packed = ZVRendererIQTextures::planarToPackedRGBALut(planar.data(), 2);
  ASSERT_EQ(packed.size(), 32u);
  // Texel 5, for example, must be 5, 105, 205, 1.
  for (uint16_t n = 0; n < 8; ++n) {
    EXPECT_EQ(packed[4 * n], n);
    EXPECT_EQ(packed[4 * n + 1], 100 + n);
    EXPECT_EQ(packed[4 * n + 2], 200 + n);
    EXPECT_EQ(packed[4 * n + 3], 1);
  }
}

}  // namespace
