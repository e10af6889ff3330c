#pragma once
// Class-level rules that choose the renderer's texture sizes: the device's level and memory, the
// punch aspect of the screen, the quality level (0 to 6) an input supports, the working cube-map
// face, working texture, export and punch texture sizes of a level, and the sizes the movie and
// still writers use; and the timing rules of frame numbers, the telemetry offset of a file and
// the ISOG delay; the camera rotation and field of view of a director track at a time, and the
// small rotation-matrix operations beside it. Sizes are (width, height) in pixels; projections
// are ZVAssetProjection numbers; 4×4 matrices are column-major. No instances. Every operation may be called on any thread; the main-screen frame is a setting
// the host makes (none known: a zero frame).

#include <cstdint>
#include <filesystem>
#include <optional>

#include "OmniraKit/AssetProviders/Math/SIMDMath.h"
#include "platform/media/Time.h"
#include "platform/ui/Geometry.h"

class MotionMap;

// The camera of a reframed view at one time. Without segments `valid` is false and the other
// fields mean nothing.
struct ZVFramoraRotationAndFOV {
  // After the portrait quarter turn of a vertical keyframing aspect.
  simd_float4x4 rotation{};
  simd_float4x4 unadjustedRotation{};
  // In the unit of the motion segments.
  float fieldOfView = 0;
  bool valid = false;
};

class ZVSphericalUtilities {
 public:
  ZVSphericalUtilities() = delete;

  // Every device this host renders on supports level 2.
  static int checkSupportLevelForDevice() { return 2; }
  // Physical memory in bytes divided by 1048576000.
  static float totalDeviceMemory();

  // The host's main screen, in points; a zero frame until the host sets one.
  static void setMainScreenFrame(platform::Rect frame);
  static platform::Rect mainScreenFrame();
  // The punch aspect code of the main screen: 3 (16:9), 2 (4:3), 1 (square), 5 (5:4), else 0.
  static uint64_t punchAspectRatioForDevice();

  static platform::Size maxWorkingERPTextureSizeForFisheyeHeight(double fisheyeHeight);
  static uint64_t highestQualityLevelAvailableForInput(platform::Size input, int64_t projection);
  static uint64_t qualityLevelForCubeMapWidth(double width);
  static bool projectionIsStitched(int64_t projection);
  static platform::Size calculateCubeMapSizeForInputSize(platform::Size input, int64_t projection);
  static platform::Size calculateWorkingTextureSizeFromInput(platform::Size input, uint64_t maxQualityLevel,
                                                             int64_t inputProjection);
  static platform::Size workingCubeMapTextureSizeForQualityLevel(uint64_t level);
  static platform::Size workingTextureSizeForQualityLevel(uint64_t level, int64_t projection);
  static platform::Size calculateExportSizeFromInput(platform::Size input, int64_t inputProjection);
  // The same for EAC (projection 6).
  static platform::Size calculateExportSizeFromInput(platform::Size input);
  static platform::Size exportSizeForQualityLevel(uint64_t level);
  static platform::Size punchTextureFromWorkingTextureSize(platform::Size working, uint64_t punchAspectRatio);
  static platform::Size writerERPOutputSizeForWorkingTextureSize(platform::Size working, bool forOutputVideo);
  static platform::Size erpSizeFromCubeMapWidth(double width);
  // The video flag makes no difference. A punch without height gives a zero width.
  static platform::Size writerOutputSizeForPunchInputSize(platform::Size punch, bool forOutputVideo);
  static platform::Size downSampledOutputSizeForERPInputSize(platform::Size erp);

  // The frame a time falls in: nearest for a sample's presentation time, else the frame a
  // millisecond later (a time a hair before a boundary counts as the next frame). Non-finite
  // times give 0; results saturate to the 32-bit range.
  static int32_t frameNumberForTime(platform::media::Time time, bool isSamplePresentationTime,
                                    platform::media::Time offset, float videoFrameRate);
  // Where the file's telemetry starts on its timeline; zero without a file, without the two
  // numbers, or with a time scale that is not positive.
  static platform::media::Time extractTelemetryOffsetFromURL(const std::optional<std::filesystem::path>& url);
  // The delay in seconds between a frame and its sensor-gain sample.
  static float computeIsogDelayUsingFrameRate(float frameRate);

  // The director track at `time`: the segment at or before it, turned toward the next one along
  // the shorter arc. Of segments with equal times the first holds at that time and the last just
  // after it (a jump). The smoothed lists are used when asked for and not empty.
  static ZVFramoraRotationAndFOV framoraRotationAndFOVForTime(platform::media::Time time, const MotionMap& motionMap,
                                                              bool stabilizedMotion, bool stabilizedFOV);
  // Plain segments, smoothed fields of view.
  static ZVFramoraRotationAndFOV framoraRotationAndFOVForTime(platform::media::Time time, const MotionMap& motionMap);
  // Keyframing aspects 1, 3 and 6 are portrait.
  static bool isKeyframeModeAspectRatioVertical(uint64_t aspectRatio);
  // Along the shorter arc between the two rotations, whatever sign their quaternions come with.
  static simd_float4x4 slerpGLKMatrixFromStart(const simd_float4x4& start, const simd_float4x4& end,
                                               double percentage);
  // All sixteen elements equal as floats; a NaN makes them unequal.
  static bool isGLKMatrix4(const simd_float4x4& a, const simd_float4x4& b);
  // Of the normalised quaternion x, y, z, w.
  static simd_float4x4 rotationMatrixFromQuaternion(simd_float4 quaternion);
};
