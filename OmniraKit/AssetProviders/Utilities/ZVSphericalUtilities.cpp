/*
 * Turns an input's pixel size and projection into the sizes used for working, export, punch and
 * writer textures, and holds the timing and device rules beside them. Most sizes pass through two
 * steps: the input gives a cube-face width, and that width gives a quality level that indexes the
 * size tables. The tables and thresholds have to agree, since a face width taken from a level is
 * later turned back into that level. The only shared state is the main-screen frame, kept behind a
 * mutex; the other results come from arguments, system values or a file's metadata.
 */
#include "OmniraKit/AssetProviders/Utilities/ZVSphericalUtilities.h"

#include <unistd.h>

#include <array>
#include <cmath>
#include <mutex>

#include "OmniraKit/AssetProviders/ZVAssetProjection.h"
#include "OmniraKit/AssetProviders/ZVSphericalAssetProviderProtocol.h"
#include "ZelvoMetadata/VideoMetadata/ZVMVideoMetadataExtractor.h"

namespace {

using platform::Size;

// Columns of levels 1 to 6, then the one of level 0 and every level above 6.
template <class T>
const T& column(const std::array<T, 7>& table, uint64_t level) {
  return (level >= 1 && level <= 6) ? table[level - 1] : table[6];
}

// Each face width must map back to its own level in qualityLevelForCubeMapWidth: 1024 exceeds 768
// but not 1024, so it is level 3 again.
constexpr std::array<double, 7> kCubeMapFaces = {540, 768, 1024, 1280, 1344, 1440, 360};
// All 3:2, a grid of three by two square cells: 3072 × 2048 has cells of 1024.
constexpr std::array<Size, 7> kWorkingStitched = {
    {{1920, 1280}, {2304, 1536}, {3072, 2048}, {3840, 2560}, {4032, 2688}, {4608, 3072}, {1152, 768}}};
constexpr std::array<Size, 7> kWorkingOther = {
    {{2176, 1088}, {3072, 1536}, {4096, 2048}, {5376, 2688}, {5376, 2688}, {5888, 2944}, {1408, 704}}};
// Differs from kWorkingOther only at level 4, 5120 × 2560 instead of 5376 × 2688.
constexpr std::array<Size, 7> kExport = {
    {{2176, 1088}, {3072, 1536}, {4096, 2048}, {5120, 2560}, {5376, 2688}, {5888, 2944}, {1408, 704}}};
// Indexed by punch aspect code, not quality level: 1 is square, 2 is 4:3, 3 and 4 are 16:9, 5 and
// 6 are 5:4, and any other code falls back to 16:9.
constexpr std::array<double, 7> kPunchRatios = {1.0, 4.0 / 3.0, 16.0 / 9.0, 16.0 / 9.0, 1.25, 1.25, 16.0 / 9.0};

// The level of a value against thresholds of levels 6 down to 1, each strictly exceeded.
uint64_t levelAbove(double value, const std::array<double, 6>& thresholds) {
  for (size_t i = 0; i < thresholds.size(); ++i)
    if (value > thresholds[i]) return 6 - i;
  return 0;
}

Size square(double side) { return {side, side}; }

std::mutex& screenMutex() {
  static std::mutex mutex;
  return mutex;
}
// Read or write it only with screenMutex held; the accessors below copy the frame under the lock.
platform::Rect& screenFrame() {
  static platform::Rect frame;
  return frame;
}

}  // namespace

float ZVSphericalUtilities::totalDeviceMemory() {
  // sysconf answers −1 on failure, which becomes 0 here. The product is taken in double so it
  // cannot overflow a long; 8 GiB gives 8.192.
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return 0;
  return static_cast<float>(static_cast<double>(pages) * static_cast<double>(pageSize) / 1048576000.0);
}

void ZVSphericalUtilities::setMainScreenFrame(platform::Rect frame) {
  std::lock_guard lock(screenMutex());
  screenFrame() = frame;
}

platform::Rect ZVSphericalUtilities::mainScreenFrame() {
  std::lock_guard lock(screenMutex());
  return screenFrame();
}

uint64_t ZVSphericalUtilities::punchAspectRatioForDevice() {
  const Size size = mainScreenFrame().size;
  // Longer over shorter makes the code independent of orientation: 1080 × 1920 and 1920 × 1080
  // both give 1.78, code 3.
  const double longer = std::fmax(size.width, size.height);
  const double shorter = std::fmin(size.width, size.height);
  const double r = longer / shorter;  // a zero frame gives NaN, which matches nothing
  // 4:3 before 5:4: a ratio near both is 4:3.
  struct Entry {
    double ratio;
    uint64_t code;
  };
  for (const Entry& e : {Entry{16.0 / 9.0, 3}, Entry{4.0 / 3.0, 2}, Entry{1.0, 1}, Entry{1.25, 5}})
    if (std::fabs(r - e.ratio) < 0.1) return e.code;
  return 0;
}

Size ZVSphericalUtilities::maxWorkingERPTextureSizeForFisheyeHeight(double fisheyeHeight) {
  // Adding 63 and masking the low six bits rounds up to a multiple of 64. A height of 2880 gives
  // 5472 + 63 = 5535, masked to 5504, so the size is 5504 × 2752. The range checks come before the
  // cast because converting an out-of-range float to an integer is undefined.
  const float scaled = static_cast<float>(fisheyeHeight) * 2.0f * 0.95f + 63.0f;
  // A multiple of 64 below 65536; nothing for a height that is not positive.
  const uint32_t whole = scaled >= 1.0f ? (scaled < 65536.0f ? static_cast<uint32_t>(scaled) : 0xFFFFu) : 0;
  const double w = whole & 0xFFC0u;
  return {w, w / 2};
}

uint64_t ZVSphericalUtilities::highestQualityLevelAvailableForInput(Size input, int64_t projection) {
  // Flat media is graded by its own width, everything else by its cube-face width. A fisheye
  // height of 2880 gives a face of 5504 / 4 = 1376, which is level 6.
  if (projection == kZVAssetProjectionNotSpherical)
    return levelAbove(input.width, {5600, 5300, 4991, 3839, 2879, 2047});
  return qualityLevelForCubeMapWidth(calculateCubeMapSizeForInputSize(input, projection).width);
}

uint64_t ZVSphericalUtilities::qualityLevelForCubeMapWidth(double width) {
  return levelAbove(width, {1344, 1280, 1024, 768, 540, 360});
}

bool ZVSphericalUtilities::projectionIsStitched(int64_t projection) {
  return ZVSphericalAssetProviderProtocol::projectionIsStitched(projection);
}

// The face width follows from the layout: four faces span an equirectangular width, two rows fill
// a 3x2 height, and an EAC face takes the full height. Fisheye inputs go through the panorama they
// would fill. Counted stitched media gives 0, hence level 0, and an unlisted number gives 1024,
// hence level 3.
Size ZVSphericalUtilities::calculateCubeMapSizeForInputSize(Size input, int64_t projection) {
  switch (projection) {
    case kZVAssetProjectionNotSpherical:
      return input;
    case kZVAssetProjectionEAC:
    case kZVAssetProjectionEACOverlap:
      return square(input.height);
    case kZVAssetProjectionStitched3x2:
      return square(input.height / 2);
    case kZVAssetProjectionEquirectangular:
      return square(input.width / 4);
    case kZVAssetProjectionCountedStitched:
      return {0, 0};
    case kZVAssetProjectionFrontBack:
    case kZVAssetProjectionDualFisheyeTrack:
    case kZVAssetProjectionFisheyeSideBySide:
      return square(maxWorkingERPTextureSizeForFisheyeHeight(input.height).width / 4);
    default:
      return square(1024);
  }
}

Size ZVSphericalUtilities::calculateWorkingTextureSizeFromInput(Size input, uint64_t maxQualityLevel,
                                                                int64_t inputProjection) {
  if (inputProjection == kZVAssetProjectionNotSpherical) return input;
  // Only unstitched inputs are capped, and only downwards: a face of 1376 with a maximum level of
  // 3 becomes 1024, while a smaller input keeps its own size.
  if (!projectionIsStitched(inputProjection) &&
      highestQualityLevelAvailableForInput(input, inputProjection) > maxQualityLevel)
    return workingCubeMapTextureSizeForQualityLevel(maxQualityLevel);
  return calculateCubeMapSizeForInputSize(input, inputProjection);
}

Size ZVSphericalUtilities::workingCubeMapTextureSizeForQualityLevel(uint64_t level) {
  return square(column(kCubeMapFaces, level));
}

Size ZVSphericalUtilities::workingTextureSizeForQualityLevel(uint64_t level, int64_t projection) {
  const bool stitchedLayout = projection == kZVAssetProjectionStitched3x2 || projection == kZVAssetProjectionEAC ||
                              projection == kZVAssetProjectionEACOverlap;
  return column(stitchedLayout ? kWorkingStitched : kWorkingOther, level);
}

Size ZVSphericalUtilities::calculateExportSizeFromInput(Size input, int64_t inputProjection) {
  return exportSizeForQualityLevel(highestQualityLevelAvailableForInput(input, inputProjection));
}

Size ZVSphericalUtilities::calculateExportSizeFromInput(Size input) {
  return calculateExportSizeFromInput(input, kZVAssetProjectionEAC);
}

Size ZVSphericalUtilities::exportSizeForQualityLevel(uint64_t level) { return column(kExport, level); }

// The working width is a cube-face width. For 1024 and code 3, level 3 gives a height of 2048, and
// 2048 × 16 / 9 is rounded up to a multiple of 16: 3648 × 2048.
Size ZVSphericalUtilities::punchTextureFromWorkingTextureSize(Size working, uint64_t punchAspectRatio) {
  const double height = exportSizeForQualityLevel(qualityLevelForCubeMapWidth(working.width)).height;
  const double ratio = column(kPunchRatios, punchAspectRatio);
  return {16 * std::ceil(height * ratio / 16), 16 * std::ceil(height / 16)};
}

Size ZVSphericalUtilities::writerERPOutputSizeForWorkingTextureSize(Size working, bool forOutputVideo) {
  const Size erp = exportSizeForQualityLevel(qualityLevelForCubeMapWidth(working.width));
  if (!forOutputVideo) return erp;
  // Video stops at 4096 × 2048, reached from level 3 up; without this line level 6 would give 5760
  // × 2880. Level 2, 1536 high, goes on to 2880 × 1440.
  if (erp.height >= 2048) return {4096, 2048};
  const double height = downSampledOutputSizeForERPInputSize(erp).height;
  return {2 * height, height};
}

Size ZVSphericalUtilities::erpSizeFromCubeMapWidth(double width) { return {4 * width, 2 * width}; }

Size ZVSphericalUtilities::writerOutputSizeForPunchInputSize(Size punch, bool) {
  // The height is one of two values and the width keeps the aspect without rounding: 3648 × 2048
  // gives 1923.75 × 1080.
  const double height = punch.height >= 1080 ? 1080 : 720;
  if (!(punch.height > 0)) return {0, height};
  return {punch.width / punch.height * height, height};
}

// Each threshold lies below the height it selects, so the result can be slightly larger than the
// input: 704 gives 720, while 1088 gives 1080.
Size ZVSphericalUtilities::downSampledOutputSizeForERPInputSize(Size erp) {
  const double h = erp.height;
  if (h > 2800) return {5760, 2880};
  if (h > 2400) return {4992, 2496};
  if (h > 2000) return {4096, 2048};
  if (h > 1400) return {2880, 1440};
  if (h > 1000) return {2160, 1080};
  return {1440, 720};
}

int32_t ZVSphericalUtilities::frameNumberForTime(platform::media::Time time, bool isSamplePresentationTime,
                                                 platform::media::Time offset, float videoFrameRate) {
  const double t = (time + offset).seconds();
  double frame = 0;
  if (isSamplePresentationTime)
    frame = std::round(t * videoFrameRate);
  else if (videoFrameRate > 0)
    frame = std::floor((t + 0.001 / videoFrameRate) * videoFrameRate);
  else
    frame = std::floor(t * videoFrameRate);
  // These checks precede the cast, which is undefined for values outside the 32-bit range.
  // Infinity is caught first and gives 0, not a saturated limit.
  if (!std::isfinite(frame)) return 0;
  if (frame >= 2147483647.0) return INT32_MAX;
  if (frame <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(frame);
}

platform::media::Time ZVSphericalUtilities::extractTelemetryOffsetFromURL(
    const std::optional<std::filesystem::path>& url) {
  if (!url) return platform::media::Time::zero();
  const ZVMVideoMetadataExtractor extractor = ZVMVideoMetadataExtractor::initWithFileURL(url->string());
  const std::optional<int64_t> offset = extractor.telemetryOffset();
  const std::optional<int32_t> scale = extractor.telemetryScale();
  // The offset is a count of units whose length only the scale gives, so one number without the
  // other is of no use.
  if (!offset || !scale || *scale <= 0) return platform::media::Time::zero();
  return platform::media::Time::make(*offset, *scale);
}

float ZVSphericalUtilities::computeIsogDelayUsingFrameRate(float frameRate) {
  // Two frame durations for rates strictly between 29 and 31, one otherwise: 30 gives about 0.067
  // s and 60 about 0.017 s. The rate must not be 0.
  return (frameRate > 29 && frameRate < 31 ? 2.0f : 1.0f) / frameRate;
}
