#pragma once
// The lens record of a version 2 calibration as the fisheye shaders read it: 17 floats, 68
// bytes, copied byte for byte into a GPU buffer. The layout is fixed; the asserts below keep it
// so. A plain value.

#include <bit>
#include <cstddef>

struct LensCalibrationV2 {
  float lensKp1 = 0;
  float lensKp2 = 0;
  float lensKp3 = 0;
  float lensKp4 = 0;
  float lensKp5 = 0;
  float centerX = 0;
  float centerY = 0;
  float maxHalfFOV = 0;
  float poseshiftXmm = 0;
  float poseshiftYmm = 0;
  float poseshiftZmm = 0;
  float poseangleXdeg = 0;
  float poseangleYdeg = 0;
  float poseangleZdeg = 0;
  float stretchFactor = 0;
  float calibImgWidth = 0;
  float calibImgHeight = 0;
};

// The GPU reads the record little-endian.
static_assert(std::endian::native == std::endian::little);
static_assert(sizeof(LensCalibrationV2) == 68);
static_assert(offsetof(LensCalibrationV2, lensKp1) == 0);
static_assert(offsetof(LensCalibrationV2, lensKp2) == 4);
static_assert(offsetof(LensCalibrationV2, lensKp3) == 8);
static_assert(offsetof(LensCalibrationV2, lensKp4) == 12);
static_assert(offsetof(LensCalibrationV2, lensKp5) == 16);
static_assert(offsetof(LensCalibrationV2, centerX) == 20);
static_assert(offsetof(LensCalibrationV2, centerY) == 24);
static_assert(offsetof(LensCalibrationV2, maxHalfFOV) == 28);
static_assert(offsetof(LensCalibrationV2, poseshiftXmm) == 32);
static_assert(offsetof(LensCalibrationV2, poseshiftYmm) == 36);
static_assert(offsetof(LensCalibrationV2, poseshiftZmm) == 40);
static_assert(offsetof(LensCalibrationV2, poseangleXdeg) == 44);
static_assert(offsetof(LensCalibrationV2, poseangleYdeg) == 48);
static_assert(offsetof(LensCalibrationV2, poseangleZdeg) == 52);
static_assert(offsetof(LensCalibrationV2, stretchFactor) == 56);
static_assert(offsetof(LensCalibrationV2, calibImgWidth) == 60);
static_assert(offsetof(LensCalibrationV2, calibImgHeight) == 64);
