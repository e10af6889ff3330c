/*
 * Adapts the renderer's lens records to the lec block, with params_ carrying state between calls
 * and result_ holding the last output. The constructor sets the circle centre, updates bring in
 * the shooting values of both lenses, and a compute call must follow before fillBufferWithResults
 * has new values to copy.
 */
#include "ZelvoIQ_QMR/research/libs/c/wrappers/LocalExpCompWrapper.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Negative values become 0, and the upper limit is the largest float below 2^32, since converting
// a larger one would be undefined; 1919.7 gives 1919.
uint32_t truncatedCoordinate(float v) { return static_cast<uint32_t>(std::clamp(std::trunc(v), 0.0f, 4294967040.0f)); }

}  // namespace

void copyFromVrqPreInputParams(const vrqpreInputParams& from, vrqpre::inputParams& to) {
  std::memcpy(&to, &from, sizeof(to));
}

void copyToVrqPreInputParams(const vrqpre::inputParams& from, vrqpreInputParams& to) {
  // The length is that of the short record, so the remaining fields of the renderer's record keep
  // their values.
  std::memcpy(&to, &from, sizeof(from));
}

LocalExpCompWrapper::LocalExpCompWrapper(vrqpreInputParams* inputParams, float x, float y) {
  const uint32_t cx = truncatedCoordinate(x), cy = truncatedCoordinate(y);
  if (inputParams) {
    inputParams->centerX = cx;
    inputParams->centerY = cy;
  }
  const lec::imageCircle circle{static_cast<uint16_t>(cx), static_cast<uint16_t>(cy)};
  lec::initLEC(&params_, &circle);
}

void LocalExpCompWrapper::updateLECInputParamsWithCurrentParams(const vrqpreInputParams* current,
                                                                const vrqpreInputParams* other) {
  // Without both records the previous parameters stay in force.
  if (!current || !other) return;
  vrqpre::inputParams a, b;
  copyFromVrqPreInputParams(*current, a);
  copyFromVrqPreInputParams(*other, b);
  lec::updateInputParams(&params_, a, b);
}

void LocalExpCompWrapper::computeLECParamsWithHeight(uint16_t height, uint16_t width) {
  lec::ensureSanity(params_, height, width);
  lec::computeLEC(height, width, params_, result_);
}

bool LocalExpCompWrapper::fillBufferWithResults(std::span<uint8_t> buffer) const {
  // A short buffer is refused before anything is written to it.
  if (buffer.size() < sizeof(result_)) return false;
  std::memcpy(buffer.data(), &result_, sizeof(result_));
  return true;
}
