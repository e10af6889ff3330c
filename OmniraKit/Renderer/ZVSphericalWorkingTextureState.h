#pragma once
// The size rules of one renderer configuration: from the working cube-face size and the punch
// size, the equirectangular and EAC equivalents, the pyramid levels and scale, and the thumbnail
// division of the image-quality statistics (computed once, then kept). Read from the pipeline
// queues; the state manager replaces it whole rather than changing it.

#include <cstdint>

#include "platform/ui/Geometry.h"

class ZVSphericalWorkingTextureState {
 public:
  ZVSphericalWorkingTextureState(platform::Size workingTextureSize, platform::Size punchTextureSize);

  // 0 for 0; 1 below 32; otherwise the levels, halving each time, while a level is at least 16.
  static int32_t numberOfPyramidLevelsFromSize(int32_t size);
  // The fewer levels of the two sides, each truncated to an integer.
  static int32_t getPyramidNumberOfEvenLevelsFromCGSize(platform::Size size);
  // 0 for 0, else 1 plus the trailing zero bits.
  static int32_t getPyramidNumberOfEvenLevelsFromSize(int32_t size);
  // The division of an input of this height (cached): the largest even d − 2 whose working
  // equirectangular size for height / d still covers the ERP equivalent, at least 1.
  int32_t thumbnailDivisionValueFromInputSize(platform::Size inputSize);

  platform::Size textureSize() const { return textureSize_; }
  void setTextureSize(platform::Size v) { textureSize_ = v; }
  platform::Size erpEquivalentSize() const { return erpEquivalentSize_; }
  void setErpEquivalentSize(platform::Size v) { erpEquivalentSize_ = v; }
  platform::Size eacEquivalentSize() const { return eacEquivalentSize_; }
  void setEacEquivalentSize(platform::Size v) { eacEquivalentSize_ = v; }
  platform::Size punchTextureSize() const { return punchTextureSize_; }
  void setPunchTextureSize(platform::Size v) { punchTextureSize_ = v; }
  float mipMapScaleValue() const { return mipMapScaleValue_; }
  void setMipMapScaleValue(float v) { mipMapScaleValue_ = v; }
  float numberOfMipMapLevels() const { return numberOfMipMapLevels_; }
  void setNumberOfMipMapLevels(float v) { numberOfMipMapLevels_ = v; }
  int32_t internalThumbnailDivisionValue() const { return internalThumbnailDivisionValue_; }
  void setInternalThumbnailDivisionValue(int32_t v) { internalThumbnailDivisionValue_ = v; }

 private:
  platform::Size textureSize_;
  platform::Size erpEquivalentSize_;
  platform::Size eacEquivalentSize_;
  platform::Size punchTextureSize_;
  float mipMapScaleValue_ = 2.0f;
  float numberOfMipMapLevels_ = 0;
  int32_t internalThumbnailDivisionValue_ = 0;
};
