#pragma once
// The library's white-balance interface for the spherical renderer: takes both lenses' shooting
// records and the slider values, runs the estimation on a block of window statistics and hands
// back scales, colour matrix and colour temperature. Not thread-safe: one wrapper per
// image-quality state, called from one thread at a time.

#include <cstdint>
#include <memory>

#include "ZelvoIQ_QMR/research/libs/c/headers/common/blockutils/blockutils.h"
#include "ZelvoIQ_QMR/research/libs/c/sources/libawb/QMRCC_AWB.h"
#include "ZelvoIQ_QMR/research/libs/c/sources/libawb/awb.h"

class AWBWrapper {
 public:
  AWBWrapper();
  AWBWrapper(const AWBWrapper&) = delete;
  AWBWrapper& operator=(const AWBWrapper&) = delete;

  // A fresh estimation; the engine scales of the previous run stay in scaleR/B_resultsAWB.
  void reset();

  void updateAWBParamsWithFrontParams(const vrqpreInputParams& frontParams, const vrqpreInputParams& backParams,
                                      uint16_t colorTempSliderValue, uint16_t tintSliderValue, bool isFirstRender);
  // Statistics taken from a thumbnail of height × width pixels. Returns the block's status.
  int32_t executeAWBWithStats(const awb::stats* stats, uint16_t height, uint16_t width);

  uint16_t colorTemperature() const { return params_.colorTemperature; }
  uint16_t scaleR() const { return params_.scaleR; }
  uint16_t scaleB() const { return params_.scaleB; }
  uint16_t scaleR_D50tuning() const { return params_.scaleR_D50tuning; }
  uint16_t scaleB_D50tuning() const { return params_.scaleB_D50tuning; }
  uint16_t scaleR_resultsAWB() const { return params_.scaleR_resultsAWB; }
  uint16_t scaleB_resultsAWB() const { return params_.scaleB_resultsAWB; }
  uint16_t deltaColorTemp() const { return params_.deltaColorTemp; }
  uint16_t tint() const { return params_.tint; }
  uint32_t exposureTime() const { return params_.exposureTime; }
  uint32_t gain() const { return params_.gain; }
  uint32_t nbCurrentFrame() const { return params_.nbCurrentFrame; }
  uint8_t callRate() const { return params_.callRate; }
  bool disable() const { return params_.disable; }
  bool usePRM() const { return params_.usePRM; }
  // Nine values, row-major, 512 = 1.0; valid while the wrapper lives.
  const int16_t* colorMatrix() const { return params_.colorMatrix; }
  // The engine context, read by the tone-mapping wrapper for its sky correction.
  const QMRCC_AWB_Context* wrapperContext() const { return context_.get(); }

  awb::params params() const { return params_; }
  void setParams(const awb::params& params) { params_ = params; }
  QMRCC_AWB_Context context() const { return *context_; }
  void setContext(const QMRCC_AWB_Context& context) { *context_ = context; }

 private:
  awb::params params_;
  std::unique_ptr<QMRCC_AWB_Context> context_;  // about 90 KB, so not inline
};
