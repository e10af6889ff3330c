#pragma once
// The calibration of one lens: `lensID` holds a character code ('F' the front lens, any other the
// back one). A value.

#include <cstdint>
#include <vector>

class ZVMLensParameters {
 public:
  struct Point {
    double x = 0;
    double y = 0;
  };

  int64_t lensID = 0;
  std::vector<double> distortionCoefficients;
  Point centerOffset;
  double maxHalfFOV = 0;
  double stretchFactor = 0;
};
