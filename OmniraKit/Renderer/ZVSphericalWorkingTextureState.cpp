/*
 * Derives the sizes that follow from a working cube-face size when a state is built, and counts
 * pyramid levels by repeated halving. The thumbnail division waits for the first request, which
 * compares candidate sizes with erpEquivalentSize_ and keeps the answer. The setters store their
 * value without recomputing what was derived from the old one.
 */
#include "OmniraKit/Renderer/ZVSphericalWorkingTextureState.h"

#include <algorithm>
#include <bit>

#include "OmniraKit/AssetProviders/Utilities/ZVSphericalUtilities.h"

ZVSphericalWorkingTextureState::ZVSphericalWorkingTextureState(platform::Size workingTextureSize,
                                                               platform::Size punchTextureSize)
    : textureSize_(workingTextureSize),
      erpEquivalentSize_(ZVSphericalUtilities::erpSizeFromCubeMapWidth(workingTextureSize.width)),
      eacEquivalentSize_{3 * workingTextureSize.width, 2 * workingTextureSize.height},
      punchTextureSize_(punchTextureSize),
      numberOfMipMapLevels_(static_cast<float>(getPyramidNumberOfEvenLevelsFromCGSize(workingTextureSize))) {}

int32_t ZVSphericalWorkingTextureState::numberOfPyramidLevelsFromSize(int32_t size) {
  if (size == 0) return 0;
  if (size < 32) return 1;
  int32_t levels = 0;
  // 100 counts as 100, 50 and 25, then stops at 12: 3 levels.
  for (; size >= 16; size /= 2) ++levels;
  return levels;
}

int32_t ZVSphericalWorkingTextureState::getPyramidNumberOfEvenLevelsFromCGSize(platform::Size size) {
  auto side = [](double v) {
    // Clamped before the cast, since converting an out-of-range double to int32_t is undefined.
    return numberOfPyramidLevelsFromSize(static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0)));
  };
  return std::min(side(size.width), side(size.height));
}

int32_t ZVSphericalWorkingTextureState::getPyramidNumberOfEvenLevelsFromSize(int32_t size) {
  if (size == 0) return 0;
  return 1 + std::countr_zero(static_cast<uint32_t>(size));
}

int32_t ZVSphericalWorkingTextureState::thumbnailDivisionValueFromInputSize(platform::Size inputSize) {
  if (internalThumbnailDivisionValue_ != 0) return internalThumbnailDivisionValue_;
  const double height = inputSize.height;
  int32_t d = 2;
  platform::Size m = ZVSphericalUtilities::maxWorkingERPTextureSizeForFisheyeHeight(height / d);
  // A size that has shrunk to nothing covers an empty equivalent for ever: stop there.
  while (m.width > 0 && m.width >= erpEquivalentSize_.width && m.height >= erpEquivalentSize_.height) {
    d += 2;
    m = ZVSphericalUtilities::maxWorkingERPTextureSizeForFisheyeHeight(height / d);
  }
  // The loop ends on the first d that fails, so d - 2 is the last that passed; with an equivalent
  // of 2048 by 1024 and height 4000, 2 passes (3840) and 4 fails (1920), giving 2.
  const int32_t division = d - 2 == 0 ? 1 : d - 2;
  internalThumbnailDivisionValue_ = division;
  return division;
}
