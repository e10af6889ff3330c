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

// The same pair as version 1 records: focal length and normalisation 1, so r(θ) = θ, scaled to
// half of the image across 100°.
inline LensCalibrationV1 equidistantV1Lens(double poseYDegrees) {
  LensCalibrationV1 lens;
  lens.imageWidthpix = 1;
  lens.imageHeightpix = 1;
  lens.unNormalizationLength = 1;
  lens.focalLength = 1;
  lens.scaleX = lens.scaleY = static_cast<float>(0.5 / (std::numbers::pi * 100 / 180));
  lens.poseangleYdeg = static_cast<float>(poseYDegrees);
  return lens;
}

inline std::shared_ptr<ZVSphericalGeometryCalibrationProvider> backToBackV1Lenses() {
  auto p = std::make_shared<ZVSphericalGeometryCalibrationProvider>();
  p->setVersion(1);
  p->setFrontCalibration(equidistantV1Lens(0));
  p->setBackCalibration(equidistantV1Lens(180));
  return p;
}
