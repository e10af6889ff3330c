#pragma once
// The library's sharpening interface for the spherical renderer: intensity, radius, mask settings
// and the enhancement mask the renderer sharpens with on the GPU. Not thread-safe; one queue.

#include <cstdint>

#include "ZelvoIQ_QMR/research/libs/c/headers/common/blockutils/blockutils.h"
#include "ZelvoIQ_QMR/research/libs/c/sources/libsharpen/sh.h"

class SharpenWrapper {
 public:
  SharpenWrapper();

  bool checkEnhancementMaskForWidth(int width, int height);
  // Sizes the mask first when the check has not.
  void fillEnhancementMaskWithHeight(uint16_t height, uint16_t width, uint16_t frac);
  void updateSharpenInputParamsWithBack(const vrqpreInputParams& back, const vrqpreInputParams& front,
                                        uint8_t intensitySliderValue = 128);
  static void queryWithParams(const SHARPEN_QueryParams* params, uint32_t gain, uint32_t deltaEV,
                              SHARPEN_LiveParams* outputLiveParams);

  const uint16_t* enhancementMask() const { return context_.enhancementMask.data(); }
  uint16_t intensity() const { return params_.intensity; }
  uint16_t radius() const { return params_.radius; }
  uint16_t maxVal() const { return params_.maxVal; }
  bool increaseEdges() const { return params_.increaseEdges; }

  sh::context context() const { return context_; }
  void setContext(const sh::context& context) { context_ = context; }
  sh::params params() const { return params_; }
  void setParams(const sh::params& params) { params_ = params; }

 private:
  sh::context context_;
  sh::params params_;
};
