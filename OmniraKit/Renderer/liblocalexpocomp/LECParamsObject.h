#pragma once
// Plain functions around the image-quality library's local exposure compensation for C clients:
// the client keeps the parameters in a flat record of its own (LECParamsObject, the image-circle
// centre as floats) and gets the pre-stitch parameters of one lens as floats. Nothing in the SDK
// calls them. One thread per record.

#include <cstdint>

#include "ZelvoIQ_QMR/research/libs/c/sources/liblocalexpocomp/lec.h"

struct LECParamsObject {
  uint16_t thLow[2];
  uint16_t thHigh[2];
  uint16_t idxDeltaEv[2];
  lec::shootingParams shootingCurrentImage;
  lec::shootingParams shootingOtherImage;
  float centerX;
  float centerY;
  uint16_t max_deltaEV;
  uint8_t mid_weight;
  uint8_t strategy;
};

// The pre-stitch exposure-compensation parameters of one lens: 0 centre x, 1 centre y, 2 low
// threshold, 3 high threshold, 6 curve slope, 7 radius, 8 correction factor; 4 and 5 are the
// caller's.
struct PreStitchParams {
  float values[9];
};

namespace lec {
// The library's computation into floats: thresholds and slope / 1023, correction / 1024, radius
// max(width, height) / 2, the record's centre. Below a larger product of 512, where the library
// defines nothing, the lenses count as equally exposed.
void computeLECParams(uint16_t width, uint16_t height, const params& p, PreStitchParams& out);
}  // namespace lec

// A missing record makes each of these do nothing.
extern "C" {
void copyToLECParamsObject(const lec::params* record, LECParamsObject* object);
// Centres are truncated into 0 … 65535; the record's other fields are left as they are.
void copyFromLECParamsObject(const LECParamsObject* object, lec::params* record);
// The input record's centre becomes the truncated centre; then the block's defaults for it.
void initLEC(LECParamsObject* object, vrqpre::inputParams* input, float centerX, float centerY);
void updateLECInputParams(LECParamsObject* object, const vrqpre::inputParams* current,
                          const vrqpre::inputParams* other);
void computeLECParams(int32_t width, int32_t height, const LECParamsObject* object, PreStitchParams* out);
}
