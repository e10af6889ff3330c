#pragma once
// The image-quality library's fixed look-up tables on the GPU: the tone curves, the three 3-D
// colour LUTs of the illuminants A, D50 and D78, and the colour temperature of each illuminant
// in kelvin. Filled once when the renderer is set up, then only read.

#include <cstdint>
#include <memory>
#include <vector>

#include "OmniraKit/Renderer/ZVTexture.h"

class ZVTextureManager;

class ZVRendererIQTextures {
 public:
  // The tone curves, then the 3-D LUTs, from the manager's pools; a texture the pool cannot give
  // stays empty.
  static std::shared_ptr<ZVRendererIQTextures> initWithTextureManager(ZVTextureManager& textureManager);
  // Tone curves as 1-D float textures: entries / 1024, the static tone mapping's / 4096.
  void setupToneCurvesWithTextureManager(ZVTextureManager& textureManager);
  // The LUTs of A, D50 and D78 with their temperatures.
  void setup3DLutsWithTextureManager(ZVTextureManager& textureManager);
  // Channel-planar LUT data (N³ red, N³ green, N³ blue) as N³ RGBA texels in texel order, the
  // fourth channel the raw value 1.
  static std::vector<uint16_t> planarToPackedRGBALut(const uint16_t* planar, uint32_t lutSize);

  const ZVTexturePtr& toneCurveFlatInverseLutTexture() const { return toneCurveFlatInverseLutTexture_; }
  void setToneCurveFlatInverseLutTexture(ZVTexturePtr t) { toneCurveFlatInverseLutTexture_ = std::move(t); }
  const ZVTexturePtr& toneCurveSRGBInverseLutTexture() const { return toneCurveSRGBInverseLutTexture_; }
  void setToneCurveSRGBInverseLutTexture(ZVTexturePtr t) { toneCurveSRGBInverseLutTexture_ = std::move(t); }
  const ZVTexturePtr& toneCurveStaticToneMappingLutTexture() const { return toneCurveStaticToneMappingLutTexture_; }
  void setToneCurveStaticToneMappingLutTexture(ZVTexturePtr t) { toneCurveStaticToneMappingLutTexture_ = std::move(t); }
  const ZVTexturePtr& toneCurveRGBDirectLutTexture() const { return toneCurveRGBDirectLutTexture_; }
  void setToneCurveRGBDirectLutTexture(ZVTexturePtr t) { toneCurveRGBDirectLutTexture_ = std::move(t); }
  const ZVTexturePtr& toneCurveZelvoColorDirectLutTexture() const { return toneCurveZelvoColorDirectLutTexture_; }
  void setToneCurveZelvoColorDirectLutTexture(ZVTexturePtr t) { toneCurveZelvoColorDirectLutTexture_ = std::move(t); }
  const ZVTexturePtr& toneCurve_sRGBForwardLutTexture() const { return toneCurve_sRGBForwardLutTexture_; }
  void setToneCurve_sRGBForwardLutTexture(ZVTexturePtr t) { toneCurve_sRGBForwardLutTexture_ = std::move(t); }
  const ZVTexturePtr& toneCurve_sRGBInverseLutTexture() const { return toneCurve_sRGBInverseLutTexture_; }
  void setToneCurve_sRGBInverseLutTexture(ZVTexturePtr t) { toneCurve_sRGBInverseLutTexture_ = std::move(t); }
  const ZVTexturePtr& lutATexture() const { return lutATexture_; }
  void setLutATexture(ZVTexturePtr t) { lutATexture_ = std::move(t); }
  const ZVTexturePtr& lutD50Texture() const { return lutD50Texture_; }
  void setLutD50Texture(ZVTexturePtr t) { lutD50Texture_ = std::move(t); }
  const ZVTexturePtr& lutD78Texture() const { return lutD78Texture_; }
  void setLutD78Texture(ZVTexturePtr t) { lutD78Texture_ = std::move(t); }
  uint16_t lutATemperature() const { return lutATemperature_; }
  void setLutATemperature(uint16_t t) { lutATemperature_ = t; }
  uint16_t lutD50Temperature() const { return lutD50Temperature_; }
  void setLutD50Temperature(uint16_t t) { lutD50Temperature_ = t; }
  uint16_t lutD78Temperature() const { return lutD78Temperature_; }
  void setLutD78Temperature(uint16_t t) { lutD78Temperature_ = t; }

 private:
  ZVTexturePtr toneCurveFlatInverseLutTexture_;
  ZVTexturePtr toneCurveSRGBInverseLutTexture_;
  ZVTexturePtr toneCurveStaticToneMappingLutTexture_;
  ZVTexturePtr toneCurveRGBDirectLutTexture_;
  ZVTexturePtr toneCurveZelvoColorDirectLutTexture_;
  ZVTexturePtr toneCurve_sRGBForwardLutTexture_;
  ZVTexturePtr toneCurve_sRGBInverseLutTexture_;
  ZVTexturePtr lutATexture_;
  ZVTexturePtr lutD50Texture_;
  ZVTexturePtr lutD78Texture_;
  uint16_t lutATemperature_ = 0;
  uint16_t lutD50Temperature_ = 0;
  uint16_t lutD78Temperature_ = 0;
};
