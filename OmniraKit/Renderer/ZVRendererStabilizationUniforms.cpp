/*
 * Fills the small GPU buffers that tell a stitch pass how to turn the picture and correct rolling
 * shutter. Matrices and the ERS block are copied into buffers made on first need, while the
 * quaternion record gets a new buffer each time. Within a frame beginFrame comes first, then a
 * start may write the ERS block, and ensureERSUniformsForFrame writes one if none did.
 */
#include "OmniraKit/Renderer/ZVRendererStabilizationUniforms.h"

#include <cstring>
#include <algorithm>
#include <vector>

void ZVRendererStabilizationUniforms::setStabilizationMatrix(const platform::simd_float4x4& matrix) {
  // The matrix is copied byte for byte, so it must stay sixteen packed floats.
  static_assert(sizeof(platform::simd_float4x4) == 64);
  // If the buffer could not be made, nothing is copied and the next call tries again.
  if (!stabilizationBuffer_ && device_) {
    stabilizationBuffer_ = device_->newBuffer(sizeof(matrix), 0);
    if (stabilizationBuffer_) stabilizationBuffer_->setLabel("StabilizationUniformBuffer");
  }
  if (stabilizationBuffer_) std::memcpy(stabilizationBuffer_->contents(), &matrix, sizeof(matrix));
}

void ZVRendererStabilizationUniforms::setStartStabilizationMatrix(const platform::simd_float4x4& matrix) {
  if (!startStabilizationBuffer_ && device_) {
    startStabilizationBuffer_ = device_->newBuffer(sizeof(matrix), 0);
    if (startStabilizationBuffer_) startStabilizationBuffer_->setLabel("StartStabilizationUniformBuffer");
  }
  if (startStabilizationBuffer_) std::memcpy(startStabilizationBuffer_->contents(), &matrix, sizeof(matrix));
}

void ZVRendererStabilizationUniforms::fillCumulativeQuatsForIndex(std::optional<int64_t> index,
                                                                  const ZVERSStabilizationParser* parser) {
  // Dropped first, so that each early return below leaves no buffer instead of the last frame's
  // record.
  cumulativeQuatsBuffer_.reset();
  // A parser without frames would leave the record unwritten; the plain pass runs instead.
  if (!index || !parser || parser->frameCount() == 0 || !device_) return;
  std::vector<float> scratch(ZVERSStabilizationParser::kValuesPerFrame, 0.0f);
  // An index outside the file uses the nearest frame: with 100 frames, 120 reads frame 99 and -3
  // reads frame 0.
  const int64_t clamped = std::clamp<int64_t>(*index, 0, static_cast<int64_t>(parser->frameCount()) - 1);
  if (!parser->fillFloatArray(scratch, static_cast<int>(clamped))) return;
  cumulativeQuatsBuffer_ = device_->newBuffer(scratch.data(), kCumulativeQuatsBytes, 0);
}

void ZVRendererStabilizationUniforms::updateERSUniformsWithImageParams(const ZVSphericalImageParams* imageParams,
                                                                       const ZVRendererOptionsState& optionsState) {
  updateERSUniformsWithImageParams(imageParams, optionsState.useStabilization());
}

void ZVRendererStabilizationUniforms::updateERSUniformsWithImageParams(const ZVSphericalImageParams* imageParams,
                                                                       bool useStabilization) {
  // Written even with stabilization off, so that its zeros replace what the last frame left in the
  // buffer.
  ZVERSUniform block;
  if (useStabilization) {
    const uint32_t front = imageParams ? imageParams->inputParamsFront().exposureTime : 0;
    const uint32_t back = imageParams ? imageParams->inputParamsBack().exposureTime : 0;
    block.backExposureShift = computeErsExposureShiftForExposureTime(back, kERSFrameRate);
    block.frontExposureShift = computeErsExposureShiftForExposureTime(front, kERSFrameRate);
    block.ersEnabled = 1;
    block.ersRatio = static_cast<float>(getERSRatio());
  }
  updateWorkingERSUniformWithERSUniform(block);
}

void ZVRendererStabilizationUniforms::updateWorkingERSUniformWithERSUniform(const ZVERSUniform& uniform) {
  if (!workingERSUniformsBuffer_ && device_) workingERSUniformsBuffer_ = device_->newBuffer(sizeof(ZVERSUniform), 0);
  if (workingERSUniformsBuffer_) std::memcpy(workingERSUniformsBuffer_->contents(), &uniform, sizeof(uniform));
  // Set even when no buffer could be made, so ensureERSUniformsForFrame does not try again in this
  // frame.
  ersWrittenForFrame_ = true;
}

// An exposure of 655360 is 10 ms. At 29.97 frames per second the period is 33.37 ms, so the shift
// is 10 × 0.5 / 33.37, about 0.15.
float ZVRendererStabilizationUniforms::computeErsExposureShiftForExposureTime(uint32_t exposureTime, float fps) {
  const double period = getMaxExposureTimeMsForFPS(fps);
  return static_cast<float>(exposureTime * (1.0 / 65536.0) * 0.5 / period);
}
