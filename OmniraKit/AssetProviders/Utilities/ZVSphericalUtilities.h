#pragma once
// Class-level rules that choose the renderer's texture sizes: the device's level and memory, the
// punch aspect of the screen, the quality level (0 to 6) an input supports, the working cube-map
// face, working texture, export and punch texture sizes of a level, and the sizes the movie and
// still writers use; and the timing rules of frame numbers, the telemetry offset of a file and
// the ISOG delay; the camera rotation and field of view of a director track at a time, and the
// small rotation-matrix operations beside it; stills turned into pixel buffers, thumbnails and
// quarter turns, the little-planet thumbnail of a camera, stills written as JPEG (spherical when
// asked), debug dumps of textures and text, and running blocks on the main or a background queue. Sizes are (width, height) in pixels; projections
// are ZVAssetProjection numbers; 4×4 matrices are column-major. No instances. Every operation may be called on any thread; the main-screen frame is a setting
// the host makes (none known: a zero frame).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OmniraKit/AssetProviders/FrameMetadata/ZVSphericalFrameMetadata.h"
#include "OmniraKit/AssetProviders/Math/SIMDMath.h"
#include "ZelvoMetadata/Calibration/ZVMGeoCalibration.h"
#include "platform/foundation/Bytes.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/gpu/Texture.h"
#include "platform/image/BitmapImage.h"
#include "platform/image/FloatImage.h"
#include "platform/media/PixelBuffer.h"
#include "platform/media/Time.h"
#include "platform/ui/Geometry.h"

class MotionMap;
class ZVNormalPhotoAssetProvider;
class ZVSphericalPhotoAssetProvider;

// The errors of the still writer, and of the spherical metadata injection behind it.
inline constexpr std::string_view kZVSphericalStitcherExporterErrorDomain = "zvSphericalStitcherExporter";
inline constexpr int64_t kZVSphericalStitcherExporterCannotCreate = 100;
inline constexpr int64_t kZVSphericalStitcherExporterCannotWrite = 101;

// Keys of the photo frame dictionary.
inline constexpr std::string_view kZVPixelBufferArrayKey = "ZVPixelBufferArrayKey";
inline constexpr std::string_view kZVSphericalFrameMetadataKey = "ZVSphericalFrameMetadataKey";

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

  using Image = std::shared_ptr<const platform::image::BitmapImage>;

  // A 'BGRA' buffer of the image's size whose bytes per pixel are R, G, B and a skipped byte (the
  // renderer views one-plane buffers as RGBA). None for no image ("Requires image") or when no
  // buffer can be made.
  static platform::media::PixelBufferPtr pixelBufferFromCGImage(const Image& image);
  // A 'BGRA' buffer of the size, each side truncated; false when none can be made.
  static bool setupPixelBuffer(platform::media::PixelBufferPtr* pixelBuffer, platform::Size size);
  // The photo frame dictionary of a photo source: its JPEG files when it has any, else its
  // decoded images. A stitched (or flat) photo needs exactly one item, a dual-fisheye one
  // exactly two (front, back), else the dictionary is empty. Items that do not decode leave an
  // empty buffer array; the frame metadata comes only from two JPEG files whose EXIF has both
  // values.
  static platform::Dictionary frameDataFromPhotoAssetProvider(const ZVSphericalPhotoAssetProvider& provider);
  static platform::Dictionary frameDataFromNormalPhotoAssetProvider(const ZVNormalPhotoAssetProvider& provider);
  using JPEGFile = std::shared_ptr<const platform::Bytes>;
  static platform::Dictionary frameDataFromPhotoItems(const std::vector<JPEGFile>& jpegFiles,
                                                      const std::vector<Image>& images, bool stitched);
  // Shutter speed = exposure time and gain = ISO / 70.8 of each lens; none unless both files carry
  // both values.
  static std::optional<ZVSphericalFrameMetadata> frameMetaDataFromFrontImageDataProvider(platform::ByteView front,
                                                                                         platform::ByteView back);
  // Scaled so its longer side is maxPixelSize (the shorter one truncated); none for no image or
  // a side that comes out as zero.
  static Image thumbnailFromImage(const Image& image, int32_t maxPixelSize);
  // A clockwise quarter turn: width and height swap.
  static Image rotateCGImage90Degrees(const Image& image);
  // RGBA bytes of the float image; none for an empty one.
  static Image imageRefFromCIImage(const platform::image::FloatImage& image);
  // The little-planet picture of a two-lens camera from its two fisheye thumbnails: both cropped
  // to the lens's 736 : 720 aspect, stitched to a panorama (256 × 128 below 200 rows, else the
  // largest working size for that height), re-projected by "EquirectangularToPunch" and
  // mirrored. None when an argument is missing, the calibration gives no provider or a filter is
  // not registered.
  static Image generateCGImageCameraThumbnailFromFrontThumbnail(const Image& front, const Image& back,
                                                                std::shared_ptr<const ZVMGeoCalibration> geoCal);
  // At once on the main thread, else queued on the main queue (Sync: and waits for it).
  static void executeBlockOnMainThread(std::function<void()> block);
  static void executeBlockOnMainThreadSync(const std::function<void()>& block);
  // Queued on the default-priority global queue.
  static void executeBlockOnBackgroundThread(std::function<void()> block);
  // Debug dumps into `directory` as "<name>.PNG" (a real PNG) and "<name>.txt" (UTF-8). Nothing
  // is written without a texture or text, with an empty name or directory, or for a name that
  // would leave the directory (a '/', "..", a NUL). Failures are silent.
  static void exportPNGForMTLTexture(const platform::gpu::TexturePtr& texture, const std::string& name,
                                     const std::string& directory);
  static void exportTextFileForString(const std::string& text, const std::string& name, const std::string& directory);
  // A JPEG file, with the equirectangular XMP projection when `spherical`; false and, when
  // `error` is given, error 100 (the file cannot be created) or 101 (the image cannot be
  // encoded) of kZVSphericalStitcherExporterErrorDomain.
  static bool writeCGImage(const Image& image, const std::filesystem::path& file, bool spherical,
                           platform::ErrorPtr* error);
};
