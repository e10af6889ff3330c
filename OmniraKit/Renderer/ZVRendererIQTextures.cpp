/*
 * Copies the tone curves and the 3-D colour LUTs out of the image-quality library's wrappers into
 * pooled GPU textures. The curves are built first and the LUTs second, each converted from the
 * library's integer tables into the layout its texture takes. The texture manager is used only
 * during the setup calls and is not kept. Missing curve data becomes zeros, while a LUT table too
 * short for its texture leaves that texture empty, so the setup itself reports no failure.
 */
#include "OmniraKit/Renderer/ZVRendererIQTextures.h"

#include "OmniraKit/Renderer/ZVTextureManager.h"
#include "ZelvoIQ_QMR/research/libs/c/wrappers/Lut3dWrapper.h"
#include "ZelvoIQ_QMR/research/libs/c/wrappers/ToneCurveWrapper.h"
#include "platform/gpu/Region.h"

namespace {

// Library curve numbers (curve n is the tuned curve n − 1).
constexpr uint64_t kFlatInverse = 2, kZelvoColorDirect = 3, kSRGBDirect = 5, kSRGBInverse = 6, kStaticToneMapping = 9;

// Divides the entries by the scale, so with 1024 an entry of 512 becomes 0.5. A curve shorter than
// count keeps zeros at its end, and a missing table gives zeros throughout.
std::vector<float> curveAsFloats(uint64_t n, size_t count, float scale) {
  const ToneCurveData curve = ToneCurveWrapper::getToneCurveDataWith(n);
  std::vector<float> out(count, 0.0f);
  if (curve.toneCurve)
    for (size_t i = 0; i < count && i < static_cast<size_t>(curve.size); ++i) out[i] = curve.toneCurve[i] / scale;
  return out;
}

ZVTexturePtr curveTexture(ZVTextureManager& manager, const std::vector<float>& values) {
  const auto width = static_cast<uint32_t>(values.size());
  ZVTexturePtr texture = manager.getTextureWithUsage(ZVTextureUsageToneCurve, width, 1);
  if (texture && texture->texture())
    texture->texture()->replaceRegion(platform::gpu::Region::make1D(0, width), 0, values.data(),
                                      values.size() * sizeof(float));
  return texture;
}

}  // namespace

std::shared_ptr<ZVRendererIQTextures> ZVRendererIQTextures::initWithTextureManager(ZVTextureManager& textureManager) {
  auto textures = std::make_shared<ZVRendererIQTextures>();
  textures->setupToneCurvesWithTextureManager(textureManager);
  textures->setup3DLutsWithTextureManager(textureManager);
  return textures;
}

void ZVRendererIQTextures::setupToneCurvesWithTextureManager(ZVTextureManager& textureManager) {
  // The flat inverse curve's length sets the width of the other three ten-bit curves as well: a
  // longer one is cut off, a shorter one padded with zeros. The static tone mapping has a length
  // of its own.
  const size_t count = static_cast<size_t>(ToneCurveWrapper::getToneCurveDataWith(kFlatInverse).size);
  const size_t staticCount = static_cast<size_t>(ToneCurveWrapper::getToneCurveDataWith(kStaticToneMapping).size);
  // Ten fractional bits, the static tone mapping twelve.
  const std::vector<float> flatInverse = curveAsFloats(kFlatInverse, count, 1024.0f);
  const std::vector<float> sRGBInverse = curveAsFloats(kSRGBInverse, count, 1024.0f);
  const std::vector<float> sRGBDirect = curveAsFloats(kSRGBDirect, count, 1024.0f);
  const std::vector<float> colorDirect = curveAsFloats(kZelvoColorDirect, count, 1024.0f);
  const std::vector<float> staticToneMapping = curveAsFloats(kStaticToneMapping, staticCount, 4096.0f);

  toneCurveFlatInverseLutTexture_ = curveTexture(textureManager, flatInverse);
  toneCurveSRGBInverseLutTexture_ = curveTexture(textureManager, sRGBInverse);
  toneCurveRGBDirectLutTexture_ = curveTexture(textureManager, sRGBDirect);
  toneCurveZelvoColorDirectLutTexture_ = curveTexture(textureManager, colorDirect);
  toneCurveStaticToneMappingLutTexture_ = curveTexture(textureManager, staticToneMapping);
  toneCurve_sRGBForwardLutTexture_ = curveTexture(textureManager, sRGBDirect);
  toneCurve_sRGBInverseLutTexture_ = curveTexture(textureManager, sRGBInverse);
}

// For lutSize 2 a plane has 8 entries, so texel 1 is made of planar[1], planar[9] and planar[17].
// The caller must supply at least 3 × lutSize³ entries, since no length is passed to check
// against.
std::vector<uint16_t> ZVRendererIQTextures::planarToPackedRGBALut(const uint16_t* planar, uint32_t lutSize) {
  const size_t n3 = static_cast<size_t>(lutSize) * lutSize * lutSize;
  std::vector<uint16_t> packed(4 * n3);
  for (size_t n = 0; n < n3; ++n) {
    packed[4 * n] = planar[n];
    packed[4 * n + 1] = planar[n3 + n];
    packed[4 * n + 2] = planar[2 * n3 + n];
    packed[4 * n + 3] = 1;
  }
  return packed;
}

void ZVRendererIQTextures::setup3DLutsWithTextureManager(ZVTextureManager& textureManager) {
  const Lut3dWrapper a(0), d50(1), d78(2);
  lutATemperature_ = a.temperature();
  lutD50Temperature_ = d50.temperature();
  lutD78Temperature_ = d78.temperature();
  const uint32_t n = a.lutSize();
  const size_t n3 = static_cast<size_t>(n) * n * n;
  const auto upload = [&](const Lut3dWrapper& lut) -> ZVTexturePtr {
    // A wrapper whose table is shorter than three planes of the A size cannot fill the texture.
    if (n < 2 || lut.numElements() < 3 * n3) return nullptr;
    ZVTexturePtr texture = textureManager.getTextureWithUsage(ZVTextureUsage3DLut, n, n, n);
    if (!texture || !texture->texture()) return texture;
    const std::vector<uint16_t> packed = planarToPackedRGBALut(lut.lutData(), n);
    // A texel is four 16-bit channels, 8 bytes in all, so for n = 17 a row takes 136 bytes and a
    // slice 2312.
    texture->texture()->replaceRegion(platform::gpu::Region::make3D(0, 0, 0, n, n, n), 0, 0, packed.data(),
                                      size_t{8} * n, size_t{8} * n * n);
    return texture;
  };
  lutATexture_ = upload(a);
  lutD50Texture_ = upload(d50);
  lutD78Texture_ = upload(d78);
}
