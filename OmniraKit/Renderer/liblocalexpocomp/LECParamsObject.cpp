/*
 * Lets C clients run the local exposure compensation on a flat record with float centres. Each
 * call builds a temporary library record, runs the library on it and copies back or converts the
 * result. initLEC fills the whole record, so it comes first; updateLECInputParams then brings in
 * the exposure of both lenses, and computeLECParams turns the record into floats without changing
 * it.
 */
#include "OmniraKit/Renderer/liblocalexpocomp/LECParamsObject.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// A float centre as the block's 16-bit one: truncated, and held inside the range (NaN gives 0).
uint16_t centre(float v) {
  if (!(v > 0)) return 0;
  return v >= 65535.0f ? 65535 : static_cast<uint16_t>(v);
}

// Clamped because a bare cast would wrap: 70000 would become 4464, and here becomes 65535.
uint16_t side(int32_t v) { return static_cast<uint16_t>(std::clamp<int32_t>(v, 0, 65535)); }

}  // namespace

namespace lec {

void computeLECParams(uint16_t width, uint16_t height, const params& p, PreStitchParams& out) {
  params used = p;
  const uint64_t current = uint64_t{p.shootingCurrentImage.gain} * p.shootingCurrentImage.exposureTime;
  const uint64_t other = uint64_t{p.shootingOtherImage.gain} * p.shootingOtherImage.exposureTime;
  // The products are formed in 64 bits so that gain times exposure does not wrap. With 500 and 20
  // the larger is below 512, so the other lens takes this lens's values in the local copy; the
  // caller's record is not touched.
  if (std::max(current, other) < 512) used.shootingOtherImage = used.shootingCurrentImage;
  results r{};
  // The library takes the height before the width, the reverse of this function's own order.
  computeLEC(height, width, used, r);
  out.values[0] = p.imageCircle.centerX;
  out.values[1] = p.imageCircle.centerY;
  out.values[2] = r.thresholdLow / 1023.0f;
  out.values[3] = r.thresholdHigh / 1023.0f;
  out.values[6] = static_cast<float>(r.slope) / 1023.0f;
  // The halving is done on integers, before the conversion: a longer side of 1081 gives 540, not
  // 540.5.
  out.values[7] = static_cast<float>(std::max(width, height) / 2);
  out.values[8] = static_cast<float>(r.correctionMin) / 1024.0f;
}

}  // namespace lec

extern "C" {

void copyToLECParamsObject(const lec::params* record, LECParamsObject* object) {
  if (!record || !object) return;
  std::copy(std::begin(record->thLow), std::end(record->thLow), object->thLow);
  std::copy(std::begin(record->thHigh), std::end(record->thHigh), object->thHigh);
  std::copy(std::begin(record->idxDeltaEv), std::end(record->idxDeltaEv), object->idxDeltaEv);
  object->shootingCurrentImage = record->shootingCurrentImage;
  object->shootingOtherImage = record->shootingOtherImage;
  object->centerX = record->imageCircle.centerX;
  object->centerY = record->imageCircle.centerY;
  object->max_deltaEV = record->max_deltaEV;
  object->mid_weight = record->mid_weight;
  object->strategy = record->strategy;
}

void copyFromLECParamsObject(const LECParamsObject* object, lec::params* record) {
  if (!record || !object) return;
  std::copy(std::begin(object->thLow), std::end(object->thLow), record->thLow);
  std::copy(std::begin(object->thHigh), std::end(object->thHigh), record->thHigh);
  std::copy(std::begin(object->idxDeltaEv), std::end(object->idxDeltaEv), record->idxDeltaEv);
  record->shootingCurrentImage = object->shootingCurrentImage;
  record->shootingOtherImage = object->shootingOtherImage;
  record->imageCircle = {centre(object->centerX), centre(object->centerY)};
  record->max_deltaEV = object->max_deltaEV;
  record->mid_weight = object->mid_weight;
  record->strategy = object->strategy;
}

void initLEC(LECParamsObject* object, vrqpre::inputParams* input, float centerX, float centerY) {
  if (!object) return;
  const lec::imageCircle circle{centre(centerX), centre(centerY)};
  // The input record is optional; without it only the object is set up.
  if (input) {
    input->centerX = circle.centerX;
    input->centerY = circle.centerY;
  }
  lec::params record{};
  lec::initLEC(&record, &circle);
  // This writes every field of the object, so exposure values stored earlier are lost and
  // updateLECInputParams has to follow.
  copyToLECParamsObject(&record, object);
}

void updateLECInputParams(LECParamsObject* object, const vrqpre::inputParams* current,
                          const vrqpre::inputParams* other) {
  if (!object || !current || !other) return;
  lec::params record{};
  // The round trip cuts the centre to a whole number, so a client that stored 960.5 finds 960 in
  // its object afterwards.
  copyFromLECParamsObject(object, &record);
  lec::updateInputParams(&record, *current, *other);
  copyToLECParamsObject(&record, object);
}

void computeLECParams(int32_t width, int32_t height, const LECParamsObject* object, PreStitchParams* out) {
  if (!object || !out) return;
  lec::params record{};
  copyFromLECParamsObject(object, &record);
  lec::computeLECParams(side(width), side(height), record, *out);
}
}
