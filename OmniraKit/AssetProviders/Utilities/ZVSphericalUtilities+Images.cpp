/*
 * Image helpers around the spherical photo pipeline. Photos, given as JPEG bytes or decoded
 * images, become BGRA pixel buffers gathered in a frame dictionary, with exposure metadata when a
 * front and back pair comes as files. A camera thumbnail pair is cropped, stitched into a panorama
 * and bent into a little planet by two registered filters run one after the other. The rest scales
 * images, moves blocks between threads, and writes PNG, text and JPEG files. Failures mostly show
 * as a null or empty result; the JPEG writer also reports an error object.
 */
#include <cmath>
#include <cstdio>

#include "OmniraKit/AssetProviders/Calibration/ZVSphericalGeometryCalibrationProvider.h"
#include "OmniraKit/AssetProviders/Files/ZVNormalPhotoAssetProvider.h"
#include "OmniraKit/AssetProviders/Files/ZVSphericalPhotoAssetProvider.h"
#include "OmniraKit/AssetProviders/Utilities/ZVSphericalUtilities.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/gpu/PixelFormat.h"
#include "platform/image/BitmapContext.h"
#include "platform/image/ExifMetadata.h"
#include "platform/image/ImageFilterRegistry.h"
#include "platform/image/JPEGDecoder.h"
#include "platform/image/JPEGEncoder.h"
#include "platform/image/PNGEncoder.h"
#include "zelvo-lib-quicktime64/ZVMediaMetadataInjector.h"

namespace {

using platform::image::BitmapContext;
using platform::image::BitmapImage;
using platform::image::ByteOrder;
using platform::image::FloatImage;
using Image = ZVSphericalUtilities::Image;

// The filters the camera thumbnail runs, by their registered names and input keys.
constexpr std::string_view kStitchFilterName = "ZVStitchCIFilter";
constexpr std::string_view kPunchFilterName = "EquirectangularToPunch";
constexpr std::string_view kInputImageKey = "inputImage";
constexpr std::string_view kLittlePlanetKey = "littlePlanet";
// The calibration of the camera's thumbnails: recording mode 5 over 736 × 720.
constexpr uint64_t kThumbnailGeoCalMode = 5;
constexpr double kThumbnailLensWidth = 736, kThumbnailLensHeight = 720;
// Sensor gain per ISO step.
constexpr double kISOPerGain = 70.8;

// Builds an error in the stitcher exporter's domain, with the text under the localized description
// key where error displays look for it.
platform::ErrorPtr exporterError(int64_t code, std::string_view description) {
  platform::Dictionary info;
  info[platform::kLocalizedDescriptionKey] = platform::Value(std::string(description));
  return platform::Error::make(std::string(kZVSphericalStitcherExporterErrorDomain), code,
                               platform::Value(std::move(info)));
}

platform::media::PixelBufferPtr bgraBuffer(int32_t width, int32_t height) {
  platform::media::PixelBufferAttributes attributes;
  attributes.pixelFormatType = platform::media::kPixelFormatType32BGRA;
  attributes.width = width;
  attributes.height = height;
  attributes.ioSurfaceCoreAnimationCompatibility = true;
  attributes.metalCompatibility = true;
  return platform::media::PixelBuffer::create(attributes);
}

// The image as RGBA floats, whatever its sample count.
FloatImage floatImageOf(const BitmapImage& image) {
  // Four-sample pixels are read straight from the image's own rows.
  if (image.samplesPerPixel() == 4)
    return FloatImage::fromBytes(image.pixels(), image.width(), image.height(), image.bytesPerRow());
  // Other sample counts are drawn into a four-channel context first, so the conversion to floats
  // has one layout to deal with.
  auto context = BitmapContext::create(image.width(), image.height(), ByteOrder::RGBX);
  // An empty image stands for failure here; the thumbnail code tests for it after cropping.
  if (!context) return {};
  context->drawImage(image, 0, 0, image.width(), image.height());
  return FloatImage::fromBytes(std::span(context->data(), context->bytesPerRow() * context->height()), image.width(),
                               image.height(), context->bytesPerRow(), ByteOrder::RGBX, true);
}

// The non-null pointer tells which source is in use, and the file wins if both are given. An
// absent file or image gives null, which pixelBufferFromCGImage then turns into a failure for the
// whole frame.
Image decodeItem(const ZVSphericalUtilities::JPEGFile* jpeg, const Image* image) {
  if (jpeg) return *jpeg ? platform::image::JPEGDecoder::decode(**jpeg) : nullptr;
  return image ? *image : nullptr;
}

template <class Images>
std::vector<Image> constImages(const Images& images) {
  // A vector of one pointer type does not convert to a vector of another, so the elements are
  // converted one by one through the iterators.
  return std::vector<Image>(images.begin(), images.end());
}

// A debug file name that stays inside its directory.
bool safeName(const std::string& name) {
  // Refuses a separator, a parent reference and a NUL, which would cut the name short in a C
  // string. The test for two dots looks anywhere in the name, so "a..b" is refused as well.
  return !name.empty() && name.find('/') == std::string::npos && name.find('\0') == std::string::npos &&
         name.find("..") == std::string::npos;
}

}  // namespace

platform::media::PixelBufferPtr ZVSphericalUtilities::pixelBufferFromCGImage(const Image& image) {
  if (!image) {
    std::fprintf(stderr, "Requires image\n");
    return nullptr;
  }
  auto buffer = bgraBuffer(static_cast<int32_t>(image->width()), static_cast<int32_t>(image->height()));
  // The context wraps the buffer's own memory, so drawing fills the buffer with no further copy.
  // It must use the buffer's row length, since rows may be padded beyond width times 4.
  auto context = buffer ? BitmapContext::createWithData(buffer->baseAddress(), image->width(), image->height(),
                                                        buffer->bytesPerRow(), ByteOrder::RGBX)
                        : nullptr;
  if (!context) {
    std::fprintf(stderr, "Operation failed\n");
    return nullptr;
  }
  buffer->lockBaseAddress();
  context->drawImage(*image, 0, 0, image->width(), image->height());
  buffer->unlockBaseAddress();
  return buffer;
}

// The caller's pointer is replaced even when creation fails, so a buffer it held before is
// released in either case.
bool ZVSphericalUtilities::setupPixelBuffer(platform::media::PixelBufferPtr* pixelBuffer, platform::Size size) {
  if (!pixelBuffer) return false;
  // Fractions are cut, so 1920.7 becomes 1920. Anything below 1, from 65536 up, or NaN becomes 0,
  // which also keeps the cast within the int32 range.
  const auto side = [](double v) { return v >= 1 && v < 65536 ? static_cast<int32_t>(v) : 0; };
  *pixelBuffer = bgraBuffer(side(size.width), side(size.height));
  return *pixelBuffer != nullptr;
}

platform::Dictionary ZVSphericalUtilities::frameDataFromPhotoAssetProvider(const ZVSphericalPhotoAssetProvider& provider) {
  return frameDataFromPhotoItems(provider.cgDataProviders(), constImages(provider.cgImages()),
                                 provider.assetIsStitched());
}

// Passing true for stitched means exactly one picture is expected and no exposure metadata is
// looked for.
platform::Dictionary ZVSphericalUtilities::frameDataFromNormalPhotoAssetProvider(const ZVNormalPhotoAssetProvider& provider) {
  return frameDataFromPhotoItems(provider.cgDataProviders(), constImages(provider.cgImages()), true);
}

// Gives three kinds of result: an empty dictionary for a wrong number of pictures, an empty buffer
// array when one of them cannot be converted, and otherwise the buffers in input order. Callers
// have to check the array as well as the key.
platform::Dictionary ZVSphericalUtilities::frameDataFromPhotoItems(const std::vector<JPEGFile>& jpegFiles,
                                                                   const std::vector<Image>& images, bool stitched) {
  platform::Dictionary frame;
  // Files take precedence, and the images are not looked at when there is at least one file.
  const bool useFiles = !jpegFiles.empty();
  const size_t count = useFiles ? jpegFiles.size() : images.size();
  // A stitched photo is one picture; an unstitched one is a front and back pair.
  if (count != (stitched ? 1u : 2u)) return frame;
  platform::Value::Array buffers;
  bool complete = true;
  for (size_t i = 0; i < count; ++i) {
    auto buffer = pixelBufferFromCGImage(decodeItem(useFiles ? &jpegFiles[i] : nullptr, useFiles ? nullptr : &images[i]));
    if (!buffer) {
      complete = false;
      break;
    }
    buffers.push_back(platform::Value::object(std::move(buffer)));
  }
  // All or nothing: a front buffer without its back partner is not handed on.
  if (!complete) buffers.clear();
  std::optional<ZVSphericalFrameMetadata> metadata;
  // The exposure values are read from the JPEG bytes, so decoded images give none. Two entries are
  // certain here because an unstitched frame passed the count test, and the first is taken as the
  // front.
  if (complete && !stitched && useFiles && jpegFiles[0] && jpegFiles[1])
    metadata = frameMetaDataFromFrontImageDataProvider(*jpegFiles[0], *jpegFiles[1]);
  frame[platform::Value(std::string(kZVPixelBufferArrayKey))] = platform::Value(std::move(buffers));
  // The metadata key is left out altogether when there is none, rather than stored with a null.
  if (metadata)
    frame[platform::Value(std::string(kZVSphericalFrameMetadataKey))] =
        platform::Value::object(std::make_shared<ZVSphericalFrameMetadata>(*metadata));
  return frame;
}

std::optional<ZVSphericalFrameMetadata> ZVSphericalUtilities::frameMetaDataFromFrontImageDataProvider(
    platform::ByteView front, platform::ByteView back) {
  const auto f = platform::image::ExifMetadata::read(front), b = platform::image::ExifMetadata::read(back);
  // Both lenses need both values; a single missing one drops the metadata for the pair, so no
  // half-filled record gets out.
  if (!f || !b || !f->exposureTime || !f->iso || !b->exposureTime || !b->iso) return std::nullopt;
  ZVSphericalFrameMetadata metadata;
  metadata.frontShutterSpeed = *f->exposureTime;
  // ISO 354 gives a gain of 354 / 70.8 = 5.
  metadata.frontSensorGain = *f->iso / kISOPerGain;
  metadata.backShutterSpeed = *b->exposureTime;
  metadata.backSensorGain = *b->iso / kISOPerGain;
  metadata.timeInSeconds = 0;
  return metadata;
}

// Scales so that the longer side equals maxPixelSize: 4000 × 3000 at 256 gives 256 × 192. Smaller
// images are enlarged, so 100 × 50 at 200 gives 200 × 100.
Image ZVSphericalUtilities::thumbnailFromImage(const Image& image, int32_t maxPixelSize) {
  if (!image || maxPixelSize <= 0) return nullptr;
  const double w = image->width(), h = image->height();
  double width = maxPixelSize, height = maxPixelSize;
  // The ratio in single precision, the product truncated.
  if (w < h)
    width = std::trunc(w * static_cast<float>(maxPixelSize / h));
  else
    height = std::trunc(h * static_cast<float>(maxPixelSize / w));
  // A very long, thin image can lose its short side: 4000 × 30 at 100 gives a height of 0.75, cut
  // to 0, and so no thumbnail.
  if (width < 1 || height < 1) return nullptr;
  auto context = BitmapContext::create(static_cast<uint32_t>(width), static_cast<uint32_t>(height), ByteOrder::XRGB);
  if (!context) return nullptr;
  context->drawImage(*image, 0, 0, static_cast<int64_t>(width), static_cast<int64_t>(height));
  return context->makeImage();
}

Image ZVSphericalUtilities::rotateCGImage90Degrees(const Image& image) { return image ? image->rotated90(true) : nullptr; }

Image ZVSphericalUtilities::imageRefFromCIImage(const FloatImage& image) {
  if (image.empty()) return nullptr;
  auto out = BitmapImage::make(static_cast<uint32_t>(image.width()), static_cast<uint32_t>(image.height()), 4);
  if (!out || !image.toBytes(out->pixels(), out->bytesPerRow())) return nullptr;
  return out;
}

// Runs in a fixed order: crop both lens images to the calibrated shape, stitch them to a panorama,
// then project that as a little planet. Each stage needs the result of the one before, and a
// failure at any of them returns null.
Image ZVSphericalUtilities::generateCGImageCameraThumbnailFromFrontThumbnail(
    const Image& front, const Image& back, std::shared_ptr<const ZVMGeoCalibration> geoCal) {
  if (!front || !back || !geoCal) return nullptr;
  const double W = front->width(), H = front->height();
  // The crop keeps the full height and takes the width from the 736 to 720 ratio. An image of 1280
  // × 720 gives a width of 736 starting at (1280 - 736) / 2 = 272, so equal strips are cut from
  // the left and right.
  const auto c = static_cast<float>(H * kThumbnailLensWidth / kThumbnailLensHeight);
  const platform::image::Extent crop{static_cast<int64_t>(std::lround((W - c) / 2)), 0, static_cast<int64_t>(c),
                                     static_cast<int64_t>(H)};
  auto frontImage = std::make_shared<FloatImage>(floatImageOf(*front).cropped(crop));
  auto backImage = std::make_shared<FloatImage>(floatImageOf(*back).cropped(crop));
  if (frontImage->empty() || backImage->empty()) return nullptr;
  // The provider is given the nominal 736 × 720 lens size whatever the real thumbnail size, which
  // is why the crop above has to match that ratio.
  auto provider = ZVSphericalGeometryCalibrationProvider::initWithGeoCalibration(
      std::move(geoCal), {kThumbnailLensWidth, kThumbnailLensHeight}, kThumbnailGeoCalMode);
  if (!provider) return nullptr;
  // Below a height of 200 the panorama has a fixed 256 × 128 size; from 200 up it is derived from
  // the cropped height.
  const platform::Size outputSize = H >= 200 ? maxWorkingERPTextureSizeForFisheyeHeight(static_cast<double>(frontImage->height()))
                                             : platform::Size{256, 128};

  auto& registry = platform::image::ImageFilterRegistry::shared();
  // Filters are found by name at run time, so both must be registered before this is called; a
  // null filter ends the method.
  auto stitch = registry.filterWithName(kStitchFilterName);
  if (!stitch) return nullptr;
  stitch->setValue("frontImage", platform::image::ImageFilter::imageValue(frontImage));
  stitch->setValue("backImage", platform::image::ImageFilter::imageValue(backImage));
  stitch->setValue("geoCalProvider", platform::Value::object(provider));
  stitch->setValue("outputSize", platform::Value::object(std::make_shared<platform::Size>(outputSize)));
  // The inputs have to be set before the output is asked for.
  auto panorama = stitch->outputImage();
  if (!panorama) return nullptr;

  auto punch = registry.filterWithName(kPunchFilterName);
  if (!punch) return nullptr;
  punch->setValue(kInputImageKey, platform::image::ImageFilter::imageValue(panorama));
  // Selects the little planet form of the punch filter for the thumbnail.
  punch->setValue(kLittlePlanetKey, platform::Value(true));
  auto planet = punch->outputImage();
  if (!planet) return nullptr;
  return imageRefFromCIImage(planet->mirroredVertically());
}

// On the main thread the block has finished when this returns; from any other thread it is only
// queued and runs later. Callers must not depend on either order, and whatever the block captures
// must live until it runs.
void ZVSphericalUtilities::executeBlockOnMainThread(std::function<void()> block) {
  if (!block) return;
  if (platform::DispatchQueue::isMainThread())
    block();
  else
    platform::DispatchQueue::main()->async(std::move(block));
}

// Returns after the block has run. The direct call on the main thread is essential, since waiting
// there for the main queue would deadlock. The same happens if the main thread is itself waiting
// for the calling thread.
void ZVSphericalUtilities::executeBlockOnMainThreadSync(const std::function<void()>& block) {
  if (!block) return;
  if (platform::DispatchQueue::isMainThread())
    block();
  else
    platform::DispatchQueue::main()->sync(block);
}

// Queued even when the caller is already in the background, so the block may run after this
// returns and its captures must still be valid then.
void ZVSphericalUtilities::executeBlockOnBackgroundThread(std::function<void()> block) {
  if (block) platform::DispatchQueue::global(platform::QueuePriority::Default)->async(std::move(block));
}

void ZVSphericalUtilities::exportPNGForMTLTexture(const platform::gpu::TexturePtr& texture, const std::string& name,
                                                  const std::string& directory) {
  if (!texture || directory.empty() || !safeName(name)) return;
  auto image = BitmapImage::make(texture->width(), texture->height(), 4);
  if (!image) return;
  // Texture rows run top first, as the file's do.
  const size_t texelBytes = platform::gpu::bytesPerPixel(texture->pixelFormat());
  // A format with no known pixel size cannot be stepped through, so nothing is written.
  if (texelBytes == 0) return;
  for (uint32_t y = 0; y < texture->height(); ++y) {
    uint8_t* out = image->row(y).data();
    for (uint32_t x = 0; x < texture->width(); ++x) {
      const auto v = platform::gpu::decodePixel(texture->pixelFormat(), texture->row(y) + x * texelBytes);
      const float channels[4] = {v.x, v.y, v.z, v.w};
      for (int c = 0; c < 4; ++c) {
        // NaN, the one value unequal to itself, becomes 0, and the rest is clamped to 0 … 1 so
        // that the byte cannot wrap. So 0.5 is stored as 128 and 1.7 as 255; brightness above 1 is
        // lost.
        const float f = channels[c] == channels[c] ? std::fmin(std::fmax(channels[c], 0.0f), 1.0f) : 0.0f;
        out[x * 4 + c] = static_cast<uint8_t>(std::lround(f * 255));
      }
    }
  }
  (void)platform::image::PNGEncoder::writeToFile(*image, std::filesystem::path(directory) / (name + ".PNG"));
}

// A debugging aid like the PNG export: bad arguments are ignored and the result of the write is
// dropped, so callers never learn of a failure.
void ZVSphericalUtilities::exportTextFileForString(const std::string& text, const std::string& name,
                                                   const std::string& directory) {
  if (text.empty() || directory.empty() || !safeName(name)) return;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  (void)platform::FileManager::writeFileAtomically(std::filesystem::path(directory) / (name + ".txt"),
                                                   platform::ByteView(bytes, text.size()));
}

bool ZVSphericalUtilities::writeCGImage(const Image& image, const std::filesystem::path& file, bool spherical,
                                        platform::ErrorPtr* error) {
  // Returns false in every case so that each failure can be reported and returned in one
  // statement. The error pointer is optional and is left untouched on success.
  auto fail = [error](int64_t code, std::string_view description) {
    if (error) *error = exporterError(code, description);
    return false;
  };
  if (!image) return fail(kZVSphericalStitcherExporterCannotWrite, "Failed to write image.");
  // The spherical XMP goes in as the file is written, so no second pass rewrites it.
  const std::span<const uint8_t> xmp =
      spherical ? ZVMediaMetadataInjector::InjectedJPEGSegment().subspan(4) : std::span<const uint8_t>{};
  // A JPEG segment opens with a two-byte marker and a two-byte length. Those four bytes are cut
  // off above, so the encoder receives the payload alone; a flat picture passes an empty span.
  const platform::ErrorPtr written = platform::image::JPEGEncoder::writeToFile(*image, file, 90, xmp);
  if (!written) return true;
  // Failure to create the file keeps its own code, so callers can tell it from other encoder
  // errors, which are all reported as a failed write.
  if (written->code() == platform::image::kJPEGEncoderErrorCannotCreate)
    return fail(kZVSphericalStitcherExporterCannotCreate, "Failed to create CGImageDestination.");
  return fail(kZVSphericalStitcherExporterCannotWrite, "Failed to write image.");
}
