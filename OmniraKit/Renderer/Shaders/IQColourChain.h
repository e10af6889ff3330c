#pragma once
// The image-quality colour chain as the shader functions apply it to a linear colour: the
// white-balance scales and colour matrix, in the tone-mapping form the black point taken out of
// each channel and the gain of the tone-mapping LUT times the static tone mapping at the result's
// luma, then the blend of the two 3-D LUTs, and last the RGB tone curve for display. Without a
// white-balance record only the display curve is applied. Any thread.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "OmniraKit/Renderer/Shaders/Lut3DSampling.h"
#include "OmniraKit/Renderer/Shaders/ShaderFormats.h"
#include "OmniraKit/Renderer/ZVRendererAWBState.h"

namespace zv_shaders {

struct IQColourChain {
  const platform::gpu::Texture* left = nullptr;
  const platform::gpu::Texture* right = nullptr;
  ToneCurve rgbCurve, gtmLut, staticCurve;
  const ZVAWBAndColorCorrection* awb = nullptr;
  const float* luma = nullptr;
  const float* blackpoint = nullptr;
  const float* weights = nullptr;
  bool gtm = false;

  // The display colour, in [0, 1], of linear colour c.
  void apply(const float c[3], float out[3]) const {
    if (!awb) {
      for (int i = 0; i < 3; ++i) out[i] = rgbCurve.apply(std::clamp(c[i], 0.0f, 1.0f));
      return;
    }
    float m[3];
    const float s[3] = {c[0] * awb->rgbScales[0], c[1] * awb->rgbScales[1], c[2] * awb->rgbScales[2]};
    for (int i = 0; i < 3; ++i)
      m[i] = std::clamp(awb->colorMatrix[i] * s[0] + awb->colorMatrix[4 + i] * s[1] + awb->colorMatrix[8 + i] * s[2],
                        0.0f, 1.0f);
    if (gtm) {
      for (int i = 0; i < 3; ++i) {
        const float bp = std::clamp(blackpoint[i], 0.0f, 0.999f);
        m[i] = std::max(m[i] - bp, 0.0f) / (1.0f - bp);
      }
      const float y = std::clamp(luma[0] * m[0] + luma[1] * m[1] + luma[2] * m[2], 0.0f, 1.0f);
      const float gain = gtmLut.apply(y) * (staticCurve ? staticCurve.apply(y) : 1.0f);
      for (float& v : m) v = std::clamp(v * gain, 0.0f, 1.0f);
    }
    float mapped[3];
    lookUpBlended(*left, *right, weights, m, mapped);
    for (int i = 0; i < 3; ++i) out[i] = rgbCurve.apply(mapped[i]);
  }

  // The display colour of c as an opaque 8-bit texel, RGBA or BGRA.
  void apply8(const float c[3], bool bgra, uint8_t* out) const {
    float display[3];
    apply(c, display);
    const auto to8 = [](float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    out[0] = to8(display[bgra ? 2 : 0]);
    out[1] = to8(display[1]);
    out[2] = to8(display[bgra ? 0 : 2]);
    out[3] = 255;
  }
};

}  // namespace zv_shaders
