#pragma once
// A geometry calibration of two equidistant 200° lenses back to back (the back lens turned 180°
// about the vertical), each filling a square image of `lensSize` pixels, for stitching tests.

#include <cstdint>
#include <memory>
#include <numbers>

#include "OmniraKit/AssetProviders/Calibration/ZVSphericalGeometryCalibrationProvider.h"

inline std::shared_ptr<ZVSphericalGeometryCalibrationProvider> backToBackLenses(int32_t version, int lensSize) {
  auto p = std::make_shared<ZVSphericalGeometryCalibrationProvider>();
  p->setVersion(version);
  LensCalibrationV2 lens;
  lens.lensKp1 = static_cast<float>((lensSize / 2.0) / (std::numbers::pi * 100 / 180));
  lens.stretchFactor = 1;
  lens.calibImgWidth = static_cast<float>(lensSize);
  lens.calibImgHeight = static_cast<float>(lensSize);
  p->setFrontV2Calibration(lens);
  lens.poseangleYdeg = 180;
  p->setBackV2Calibration(lens);
  return p;
}
