#pragma once
// The local exposure compensation of one lens against the other in floating point: the correction
// range, the inner and outer thresholds (in units of the image-circle radius), the slope of the
// curve between them and the radius. A self-contained value for clients that apply the
// compensation themselves; the renderer's own GPU path uses the image-quality library's integer
// form. A plain value: one thread at a time.

#include <cstdint>

#include "ZelvoIQ_QMR/research/libs/c/sources/liblocalexpocomp/lec.h"

struct ZVIQImageCircle {
  float centerX = 0;
  float centerY = 0;
};

class ZVIQPreStitch {
 public:
  ZVIQPreStitch() = default;
  // Every other field stays 0.
  explicit ZVIQPreStitch(ZVIQImageCircle imageCircle) : imageCircle_(imageCircle) {}
  static ZVIQPreStitch initWithImageCircle(ZVIQImageCircle imageCircle) { return ZVIQPreStitch(imageCircle); }

  // Piecewise-linear look-up over `size` ascending keys `x`; `y` holds `size` entries of
  // `sizeInterp` values each. Writes the `sizeInterp` values for `value` into `interp`; outside the
  // keys, the first or the last entry unchanged. Nothing for an empty table.
  static void interpolate(const uint16_t* x, const uint16_t* y, uint32_t size, uint16_t value, uint32_t sizeInterp,
                          uint16_t* interp);
  // The one interpolated value of a one-value-per-entry table.
  static uint16_t query(uint16_t value, const uint16_t* index, const uint16_t* values, uint32_t nValues);

  // This lens (`shootingParams`) against the other, for an image of width × height pixels. Sets
  // the six float fields; nothing for a missing record.
  void computePreStitchParams(const lec::shootingParams* shootingParams, const lec::shootingParams* otherShootingParams,
                              int32_t width, int32_t height);

  float localExpThreshLow() const { return localExpThreshLow_; }
  void setLocalExpThreshLow(float v) { localExpThreshLow_ = v; }
  float localExpThreshHigh() const { return localExpThreshHigh_; }
  void setLocalExpThreshHigh(float v) { localExpThreshHigh_ = v; }
  float localExpCorrectionMin() const { return localExpCorrectionMin_; }
  void setLocalExpCorrectionMin(float v) { localExpCorrectionMin_ = v; }
  float localExpCorrectionMax() const { return localExpCorrectionMax_; }
  void setLocalExpCorrectionMax(float v) { localExpCorrectionMax_ = v; }
  float expCurveSlope() const { return expCurveSlope_; }
  void setExpCurveSlope(float v) { expCurveSlope_ = v; }
  float r() const { return r_; }
  void setR(float v) { r_ = v; }
  ZVIQImageCircle imageCircle() const { return imageCircle_; }
  void setImageCircle(ZVIQImageCircle v) { imageCircle_ = v; }

  // The threshold tables: keys, then the inner and outer thresholds in units of 1/1023.
  static constexpr uint16_t kIndex[2] = {0, 4096};
  static constexpr uint16_t kThreshLow[2] = {256, 51};
  static constexpr uint16_t kThreshHigh[2] = {768, 921};

 private:
  float localExpThreshLow_ = 0;
  float localExpThreshHigh_ = 0;
  float localExpCorrectionMin_ = 0;
  float localExpCorrectionMax_ = 0;
  float expCurveSlope_ = 0;
  float r_ = 0;
  ZVIQImageCircle imageCircle_;
};
