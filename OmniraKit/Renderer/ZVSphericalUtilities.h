#pragma once
// Class-level size helpers of the renderer: the equirectangular size of a cube map and the
// largest working equirectangular size a fisheye height supports. Pure functions.

#include "platform/ui/Geometry.h"

class ZVSphericalUtilities {
 public:
  // (4w, 2w) for a cube-face width w.
  static platform::Size erpSizeFromCubeMapWidth(double width);
  // Width ((int)(h × 2 × 0.95 + 63)) with its low six bits and every bit above bit 15 cleared,
  // worked in single precision; height the width / 2.
  static platform::Size maxWorkingERPTextureSizeForFisheyeHeight(double height);
};
