/*
 * Carries one lens's numbers from the calibration code to the GPU, so it has no methods, pointers
 * or padding. The calibration provider keeps one record for the front lens and one for the back,
 * and fills most fields from coefficients, pose and recording mode. Fields it does not compute
 * keep their zero default.
 */
#pragma once
// The lens record of a version 1 calibration as the fisheye shaders read it: 26 four-byte fields,
// 104 bytes, copied byte for byte into a GPU buffer. The layout is fixed; the asserts below keep
// it so. A plain value.

#include <bit>
#include <cstddef>
#include <cstdint>

struct LensCalibrationV1 {
  float sensorWidthmm = 0;
  float sensorHeightmm = 0;
  int32_t imageWidthpix = 0;
  int32_t imageHeightpix = 0;
  float mmPerPixel = 0;
  float normalizationLength = 0;
  // Must be non-zero before the provider's conversion runs, because the focal length and every Kp
  // term are divided by it; the provider stores 2000 here first.
  int32_t unNormalizationLength = 0;
  float focalLength = 0;
  float lensKp1 = 0;
  float lensKp2 = 0;
  float lensKp3 = 0;
  float lensup0 = 0;
  float lensvp0 = 0;
  float lensu0 = 0;
  float lensv0 = 0;
  float maxTheta = 0;
  float poseshiftXmm = 0;
  float poseshiftYmm = 0;
  float poseshiftZmm = 0;
  float poseangleXdeg = 0;
  float poseangleYdeg = 0;
  float poseangleZdeg = 0;
  float scaleX = 0;
  float scaleY = 0;
  float shiftX = 0;
  float shiftY = 0;
};

// The GPU reads the record little-endian.
static_assert(std::endian::native == std::endian::little);
// Catches a field added, removed or widened: one more float would give 108.
static_assert(sizeof(LensCalibrationV1) == 104);
// The size check alone misses a reordering. Swapping scaleX and shiftX, for example, still gives
// 104 bytes, but the shader would read each in place of the other; the offset checks stop that at
// compile time.
static_assert(offsetof(LensCalibrationV1, sensorWidthmm) == 0);
static_assert(offsetof(LensCalibrationV1, sensorHeightmm) == 4);
static_assert(offsetof(LensCalibrationV1, imageWidthpix) == 8);
static_assert(offsetof(LensCalibrationV1, imageHeightpix) == 12);
static_assert(offsetof(LensCalibrationV1, mmPerPixel) == 16);
static_assert(offsetof(LensCalibrationV1, normalizationLength) == 20);
static_assert(offsetof(LensCalibrationV1, unNormalizationLength) == 24);
static_assert(offsetof(LensCalibrationV1, focalLength) == 28);
static_assert(offsetof(LensCalibrationV1, lensKp1) == 32);
static_assert(offsetof(LensCalibrationV1, lensKp2) == 36);
static_assert(offsetof(LensCalibrationV1, lensKp3) == 40);
static_assert(offsetof(LensCalibrationV1, lensup0) == 44);
static_assert(offsetof(LensCalibrationV1, lensvp0) == 48);
static_assert(offsetof(LensCalibrationV1, lensu0) == 52);
static_assert(offsetof(LensCalibrationV1, lensv0) == 56);
static_assert(offsetof(LensCalibrationV1, maxTheta) == 60);
static_assert(offsetof(LensCalibrationV1, poseshiftXmm) == 64);
static_assert(offsetof(LensCalibrationV1, poseshiftYmm) == 68);
static_assert(offsetof(LensCalibrationV1, poseshiftZmm) == 72);
static_assert(offsetof(LensCalibrationV1, poseangleXdeg) == 76);
static_assert(offsetof(LensCalibrationV1, poseangleYdeg) == 80);
static_assert(offsetof(LensCalibrationV1, poseangleZdeg) == 84);
static_assert(offsetof(LensCalibrationV1, scaleX) == 88);
static_assert(offsetof(LensCalibrationV1, scaleY) == 92);
static_assert(offsetof(LensCalibrationV1, shiftX) == 96);
static_assert(offsetof(LensCalibrationV1, shiftY) == 100);
