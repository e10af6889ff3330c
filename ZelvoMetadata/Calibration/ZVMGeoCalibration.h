#pragma once
// The geometry calibration a dual-fisheye camera records with each clip or photo: per lens its
// distortion polynomial, optical centre, field of view and stretch; the pose of the back lens
// relative to the front; the encoded-to-captured size ratios of the recording modes. A value.

#include <cstdint>
#include <vector>

#include "ZelvoMetadata/Calibration/ZVMLensParameters.h"
#include "ZelvoMetadata/Calibration/ZVMPoseParameters.h"

class ZVMGeoCalibration {
 public:
  struct Size {
    double width = 0;
    double height = 0;
  };

  // 1 or 2: which lens record form the calibration is for.
  int64_t version = 0;
  std::vector<ZVMLensParameters> lensesParameters;
  ZVMPoseParameters poseParameters;
  // Entries 0, 2, 4 and 6 are the encoded widths of recording modes 0 to 3.
  std::vector<double> widthEncodedToWidthCaptured;
  std::vector<double> heightEncodedToHeightCaptured;
  Size imageDimensions;
  Size pxBoxDimensions;
  Size mmBoxDimensions;
};
