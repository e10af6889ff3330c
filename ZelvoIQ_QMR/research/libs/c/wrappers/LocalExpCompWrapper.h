#pragma once
// The library's local-exposure-compensation interface for the spherical renderer, one per lens:
// computes the 20-byte record the renderer applies on the GPU. Not thread-safe; one queue.

#include <cstdint>
#include <span>

#include "ZelvoIQ_QMR/research/libs/c/headers/common/blockutils/blockutils.h"
#include "ZelvoIQ_QMR/research/libs/c/sources/liblocalexpocomp/lec.h"

// The first 16 bytes of the renderer's record, to and from the block's short record.
void copyFromVrqPreInputParams(const vrqpreInputParams& from, vrqpre::inputParams& to);
void copyToVrqPreInputParams(const vrqpre::inputParams& from, vrqpreInputParams& to);

class LocalExpCompWrapper {
 public:
  // Writes the truncated centre into the lens record, then initialises the parameters with it.
  LocalExpCompWrapper(vrqpreInputParams* inputParams, float imageCircleCenterX, float centerY);

  void updateLECInputParamsWithCurrentParams(const vrqpreInputParams* currentParams,
                                             const vrqpreInputParams* otherParams);
  // Repairs zero shooting values and an off-image centre first, so that nothing divides by zero.
  void computeLECParamsWithHeight(uint16_t height, uint16_t width);

  static size_t sizeOfResults() { return sizeof(lec::results); }
  // Copies the record into a buffer of at least sizeOfResults() bytes; false when it is smaller.
  bool fillBufferWithResults(std::span<uint8_t> buffer) const;

  uint16_t imageCircleCenterX() const { return result_.imageCircle.centerX; }
  uint16_t imageCircleCenterY() const { return result_.imageCircle.centerY; }
  uint16_t localExpThreshLow() const { return result_.thresholdLow; }
  uint16_t localExpThreshHigh() const { return result_.thresholdHigh; }
  int32_t expCurveSlope() const { return result_.slope; }
  uint16_t r() const { return result_.r; }
  uint32_t correctionMin() const { return result_.correctionMin; }

  lec::results result() const { return result_; }
  void setResult(const lec::results& result) { result_ = result; }
  lec::params params() const { return params_; }
  void setParams(const lec::params& params) { params_ = params; }

 private:
  lec::results result_{};
  lec::params params_{};
};
