#pragma once
// The library's global tone-mapping interface for the spherical renderer: takes the statistics
// the renderer gathered, hands back black points and the 4096-entry gain table it uploads.
// Not thread-safe: one wrapper per image-quality state, called from one serial queue.

#include <cstdint>
#include <memory>
#include <vector>

#include "ZelvoIQ_QMR/research/libs/c/headers/common/blockutils/blockutils.h"
#include "ZelvoIQ_QMR/research/libs/c/sources/libgltm/QMRCC_LI14.h"
#include "ZelvoIQ_QMR/research/libs/c/sources/libgltm/gltm.h"
#include "ZelvoIQ_QMR/research/libs/c/wrappers/ToneCurveWrapper.h"

class AWBWrapper;

struct GTMFullParams {
  uint64_t gtmLutCoeffsNumBytes = 0;
  const int16_t* gtmLutCoeffsDefault = nullptr;  // 4098 entries of 128, owned by the wrapper
  QMRCC_LI14_Inputs li14Inputs{};
  QMRCC_LI14_Results li14Results{};
  ToneCurveData tcFullDirect{nullptr, 0};
};

class ToneMappingWrapper {
 public:
  ToneMappingWrapper();
  ~ToneMappingWrapper();
  ToneMappingWrapper(const ToneMappingWrapper&) = delete;
  ToneMappingWrapper& operator=(const ToneMappingWrapper&) = delete;

  static uint32_t gtmLutSize() { return 4096; }

  void setGain(uint32_t gain) { params_.gain = gain; }
  void setExpoTime(uint32_t expoTime) { params_.expotime = expoTime; }
  void updateInputParamsGTMWithIntensitySliderValue(uint8_t intensitySliderValue = 128);
  void fillToneCurve();
  void reInitializeInputsWithWidth(int width, int height);
  void reInitializeResults();
  // The statistics record must stay valid until computeGTMLutWithStats has run.
  void estimateBlackpointWithStats(gltm::stats* stats);
  void computeGTMLutWithStats(gltm::stats* stats);
  // The 4096 floats a 1-D texture of the table holds: entry i + 1 of the table over 128.
  std::vector<float> updateGTMLutWithGTMLutTexture() const;

  uint16_t bpR() const { return params_.bpR; }
  uint16_t bpG() const { return params_.bpG; }
  uint16_t bpB() const { return params_.bpB; }
  const uint16_t* toneCurve() const { return params_.tonecurve; }

  static void applyColorMatrix(const int16_t* matrix, int16_t* convCoeffs) {
    gltm::applyColorMatrix(matrix, convCoeffs);
  }
  void updateSkynessCorrectionWithAWBWrapper(const AWBWrapper& awb, const vrqpreInputParams& inputFront,
                                             const vrqpreInputParams& inputBack);

  QMRCC_LI14_Context context() const { return context_; }
  void setContext(const QMRCC_LI14_Context& context) { context_ = context; }
  gltm::params params() const { return params_; }
  void setParams(const gltm::params& params) { params_ = params; }
  GTMFullParams gtmFullParams() const { return *full_; }
  void setGtmFullParams(const GTMFullParams& full);

 private:
  void pointAtStats(const gltm::stats* stats);

  QMRCC_LI14_Context context_{};
  gltm::params params_;
  std::unique_ptr<GTMFullParams> full_;
  std::vector<int16_t> defaultLut_;
};
