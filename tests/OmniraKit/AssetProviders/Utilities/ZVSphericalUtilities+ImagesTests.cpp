// Stills for the renderer and the exporters: pixel buffers of images, photo frame data with its
// EXIF exposure, thumbnails, quarter turns, stills written as (spherical) JPEG, debug dumps that
// stay in their folder and are what their names say, the camera thumbnail up to its panorama,
// and blocks run on the main queue.

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <atomic>
#include <filesystem>

#include "OmniraKit/AssetProviders/Files/ZVNormalPhotoAssetProvider.h"
#include "OmniraKit/AssetProviders/Files/ZVSphericalPhotoAssetProvider.h"
#include "OmniraKit/AssetProviders/Utilities/ZVSphericalUtilities.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/gpu/Device.h"
#include "platform/image/ImageFilterRegistry.h"
#include "platform/image/JPEGDecoder.h"
#include "tests/OmniraKit/AssetProviders/Files/FileProviderTestSupport.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/TestTools.h"

namespace {

using platform::image::BitmapImage;
using U = ZVSphericalUtilities;
namespace fs = std::filesystem;

// Fills an image with one colour in which each sample is 50 above the one before: 90, 140, 190 by
// default. Values wrap at 256, so starting from 200 the third sample is 300 - 256 = 44.
std::shared_ptr<BitmapImage> Solid(uint32_t width, uint32_t height, uint32_t samples, uint8_t value = 90) {
  auto image = BitmapImage::make(width, height, samples);
  std::vector<uint8_t> row(size_t{width} * samples);
  for (size_t x = 0; x < row.size(); ++x) row[x] = static_cast<uint8_t>(value + x % samples * 50);
  for (uint32_t y = 0; y < height; ++y) std::copy(row.begin(), row.end(), image->row(y).begin());
  return image;
}

// The exposure time is fixed at 1/100 s, so tests vary just the ISO.
std::vector<uint8_t> JPEGWithExposure(uint16_t iso) {
  return testsupport::InsertExif(testsupport::MakeJPEG(16, 8), testsupport::MakeExifBlock({{1, 100}}, iso));
}

// Both lenses get the same coefficients, so the stitching test can tell front from back by
// brightness alone.
std::shared_ptr<ZVMGeoCalibration> ThumbnailCalibration() {
  auto calibration = std::make_shared<ZVMGeoCalibration>();
  calibration->version = 1;
  for (char id : {'F', 'B'}) {
    ZVMLensParameters lens;
    lens.lensID = id;
    lens.distortionCoefficients = {1000, 0.1, 0.2, 0.3};
    calibration->lensesParameters.push_back(lens);
  }
  calibration->poseParameters.yAngle = 180;
  return calibration;
}

TEST(ZVSphericalUtilitiesImages, PixelBufferHoldsRGBXBytes) {
  EXPECT_FALSE(U::pixelBufferFromCGImage(nullptr));
  const auto buffer = U::pixelBufferFromCGImage(Solid(5, 3, 3));
  ASSERT_TRUE(buffer);
  EXPECT_EQ(buffer->pixelFormatType(), platform::media::kPixelFormatType32BGRA);
  EXPECT_EQ(buffer->width(), 5);
  EXPECT_EQ(buffer->height(), 3);
  // Row 2, column 4 is the last pixel. Reaching it through bytesPerRow allows for padding at the
  // end of a row, and the step of 4 bytes shows that three samples were widened to four.
  const uint8_t* p = buffer->baseAddress() + 2 * buffer->bytesPerRow() + 4 * 4;
  // The bytes keep the sample order of the image, red first, although the format type reads BGRA.
  // Code that takes channels from this buffer has to go by the bytes.
  EXPECT_EQ(p[0], 90);
  EXPECT_EQ(p[1], 140);
  EXPECT_EQ(p[2], 190);

  platform::media::PixelBufferPtr made;
  // Fractional sizes are cut, not rounded: 7.9 becomes 7. A side of 0 gives no buffer.
  EXPECT_TRUE(U::setupPixelBuffer(&made, {7.9, 4.2}));
  EXPECT_EQ(made->width(), 7);
  EXPECT_EQ(made->height(), 4);
  EXPECT_FALSE(U::setupPixelBuffer(&made, {0, 4}));
}

TEST(ZVSphericalUtilitiesImages, PhotoFrameData) {
  const auto jpeg = std::make_shared<const platform::Bytes>(JPEGWithExposure(708));
  // Starts with the JPEG marker FF D8 but holds no picture, so it fails at decoding and not for
  // being empty.
  const auto broken = std::make_shared<const platform::Bytes>(platform::Bytes{0xFF, 0xD8, 0x00, 0x01});
  using Files = std::vector<U::JPEGFile>;
  using Images = std::vector<U::Image>;
  // One input to frameDataFromPhotoItems and what its dictionary must hold. The optional count
  // keeps a missing array apart from an array with no buffers, since the two stand for different
  // failures.
  struct Case {
    const char* name;
    Files files;
    Images images;
    bool stitched;
    std::optional<size_t> buffers;  // none: no array at all
    bool metadata;
  };
  // A wrong number of files gives no array: three for a dual fisheye, or two for a stitched still.
  // The right number with a file that is missing or does not decode gives an empty array, not the
  // one good picture. Metadata needs a pair of JPEGs with exposure; decoded images carry none.
  // Where files and images are both given the files win, so one file and two images make one
  // buffer.
  const Case cases[] = {
      {"dual fisheye, three images", Files{jpeg, jpeg, jpeg}, {}, false, std::nullopt, false},
      {"dual fisheye, one does not decode", Files{jpeg, broken}, {}, false, 0, false},
      {"dual fisheye, one missing", Files{jpeg, nullptr}, {}, false, 0, false},
      {"dual fisheye JPEGs with exposure", Files{jpeg, jpeg}, {}, false, 2, true},
      {"dual fisheye decoded images", {}, Images{Solid(4, 4, 4), Solid(4, 4, 4)}, false, 2, false},
      {"files go before images", Files{jpeg}, Images{Solid(4, 4, 4), Solid(4, 4, 4)}, true, 1, false},
      {"stitched, one image", Files{jpeg}, {}, true, 1, false},
      {"stitched, two images", Files{jpeg, jpeg}, {}, true, std::nullopt, false},
      {"nothing", {}, {}, false, std::nullopt, false},
  };
  for (const Case& c : cases) {
    const platform::Dictionary frame = U::frameDataFromPhotoItems(c.files, c.images, c.stitched);
    const platform::Value* buffers = frame.find(platform::Value(std::string(kZVPixelBufferArrayKey)));
    // Whether the key exists is settled first, so the size below is read just when an optional
    // count is there to compare with.
    ASSERT_EQ(buffers != nullptr, c.buffers.has_value()) << c.name;
    if (buffers) EXPECT_EQ(buffers->arrayPtr()->size(), *c.buffers) << c.name;
    EXPECT_EQ(frame.find(platform::Value(std::string(kZVSphericalFrameMetadataKey))) != nullptr, c.metadata) << c.name;
  }
  const auto metadata = U::frameMetaDataFromFrontImageDataProvider(*jpeg, JPEGWithExposure(354));
  ASSERT_TRUE(metadata);
  // Gain is proportional to ISO: 708 / 70.8 = 10 for the front and 354 / 70.8 = 5 for the back.
  // Different values for the two files would show it if they were swapped.
  EXPECT_NEAR(metadata->frontSensorGain, 10, 1e-9);
  EXPECT_NEAR(metadata->backSensorGain, 5, 1e-9);
  EXPECT_NEAR(metadata->frontShutterSpeed, 0.01, 1e-9);
  // Exposure is needed from both files; one without EXIF leaves no metadata at all, not a
  // half-filled object.
  EXPECT_FALSE(U::frameMetaDataFromFrontImageDataProvider(*jpeg, testsupport::MakeJPEG(16, 8)));

  // Through the photo sources: a dual-fisheye still of JPEG files, a flat one of an image.
  auto dual = ZVSphericalPhotoAssetProvider::initWithFrontImageDataProvider(jpeg, jpeg, ThumbnailCalibration());
  // A provider is set up before its frame data is taken, and a null result here means set-up met
  // no error.
  ASSERT_EQ(filetest::SetUpNow(*dual), nullptr);
  const auto frame = U::frameDataFromPhotoAssetProvider(*dual);
  EXPECT_EQ(frame.find(platform::Value(std::string(kZVPixelBufferArrayKey)))->arrayPtr()->size(), 2u);
  // The metadata sits in the dictionary as an object, so it has to be asked for by its type before
  // its fields can be read.
  const auto stored = frame.find(platform::Value(std::string(kZVSphericalFrameMetadataKey)))->objectAs<ZVSphericalFrameMetadata>();
  ASSERT_TRUE(stored);
  EXPECT_NEAR(stored->backSensorGain, 10, 1e-9);
  auto flat = ZVNormalPhotoAssetProvider::initWithCGImage(Solid(6, 4, 3));
  ASSERT_EQ(filetest::SetUpNow(*flat), nullptr);
  const auto flatFrame = U::frameDataFromNormalPhotoAssetProvider(*flat);
  const auto buffers = flatFrame.find(platform::Value(std::string(kZVPixelBufferArrayKey)));
  ASSERT_TRUE(buffers);
  // A flat photo still gets an array, with its one buffer as the first entry, so readers handle
  // both kinds of photo alike.
  ASSERT_EQ(buffers->arrayPtr()->size(), 1u);
  EXPECT_EQ((*buffers->arrayPtr())[0].objectAs<platform::media::PixelBuffer>()->width(), 6);
}

TEST(ZVSphericalUtilitiesImages, ExposureWrittenByExiftool) {
  // Here the EXIF block comes from a separate program and not from the fixture helpers, which
  // checks that the reader copes with a layout the tests did not make themselves.
  if (!testsupport::HaveTool("exiftool")) GTEST_SKIP() << "exiftool is not installed";
  testsupport::TemporaryFolder dir;
  const fs::path path = dir / "lens.jpg";
  testsupport::WriteFileBytes(path, testsupport::MakeJPEG(16, 8));
  int status = 0;
  testsupport::RunCommand("exiftool -q -overwrite_original -ISO=708 -ExposureTime=1/250 '" + path.string() + "'", &status);
  ASSERT_EQ(status, 0);
  const auto bytes = testsupport::ReadFileBytes(path);
  // The same bytes serve as both lenses, so the back values must match too: 1/250 s is 0.004.
  const auto metadata = U::frameMetaDataFromFrontImageDataProvider(bytes, bytes);
  ASSERT_TRUE(metadata);
  EXPECT_NEAR(metadata->frontSensorGain, 10, 1e-9);
  EXPECT_NEAR(metadata->backShutterSpeed, 0.004, 1e-9);
}

TEST(ZVSphericalUtilitiesImages, ThumbnailsAndQuarterTurns) {
  // The longer side shrinks to max and the other keeps the proportion: 4000x3000 becomes 400x300.
  // 1000x3 would be 400x1.2 and is cut to a height of 1.
  struct Case {
    uint32_t width, height;
    int32_t max;
    uint32_t thumbWidth, thumbHeight;
  } cases[] = {{4000, 3000, 400, 400, 300}, {3000, 4000, 400, 300, 400}, {300, 300, 64, 64, 64}, {1000, 3, 400, 400, 1}};
  for (const auto& c : cases) {
    const auto thumb = U::thumbnailFromImage(Solid(c.width, c.height, 1, 77), c.max);
    ASSERT_TRUE(thumb) << c.width << "x" << c.height;
    EXPECT_EQ(thumb->width(), c.thumbWidth) << c.width << "x" << c.height;
    EXPECT_EQ(thumb->height(), c.thumbHeight) << c.width << "x" << c.height;
    // The last row is read to show that scaling filled the image down to its bottom edge; a
    // picture of one value must keep that value.
    EXPECT_EQ(thumb->row(thumb->height() - 1)[0], 77);
  }
  // The height would be 0.4 and is cut to 0, so there is no thumbnail. A very thin picture
  // therefore gives null just as bad arguments do, and callers must check for it.
  EXPECT_FALSE(U::thumbnailFromImage(Solid(1000, 1, 1), 400));
  EXPECT_FALSE(U::thumbnailFromImage(nullptr, 400));
  EXPECT_FALSE(U::thumbnailFromImage(Solid(10, 10, 1), 0));

  // Unequal sides show that width and height change places, and a single marked corner tells a
  // clockwise turn from the other one.
  auto image = BitmapImage::make(3, 2, 1);
  image->row(0)[0] = 9;  // top left
  const auto turned = U::rotateCGImage90Degrees(image);
  ASSERT_TRUE(turned);
  EXPECT_EQ(turned->width(), 2u);
  EXPECT_EQ(turned->height(), 3u);
  EXPECT_EQ(turned->row(0)[1], 9);  // clockwise: the top left goes to the top right
}

TEST(ZVSphericalUtilitiesImages, StillsAndTheirErrors) {
  testsupport::TemporaryFolder dir;
  platform::ErrorPtr error;
  EXPECT_FALSE(U::writeCGImage(Solid(8, 8, 3), dir / "missing/still.jpg", false, &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain(), kZVSphericalStitcherExporterErrorDomain);
  // Either code will do, so the test does not depend on which step notices the missing folder.
  EXPECT_TRUE(error->code() == 100 || error->code() == 101) << error->code();
  // The error pointer is optional; a failure without one must still return false and not write
  // through null.
  EXPECT_FALSE(U::writeCGImage(Solid(8, 8, 3), dir / "missing/still.jpg", false, nullptr));

  ASSERT_TRUE(U::writeCGImage(Solid(8, 8, 3), dir / "flat.jpg", false, nullptr));
  ASSERT_TRUE(U::writeCGImage(Solid(8, 8, 3), dir / "sphere.jpg", true, &error));
  // The spherical tag is added to the finished JPEG data, which must still decode afterwards. This
  // comes before the skip so that it runs without exiftool as well.
  EXPECT_TRUE(platform::image::JPEGDecoder::decode(testsupport::ReadFileBytes(dir / "sphere.jpg")));
  if (!testsupport::HaveTool("exiftool")) GTEST_SKIP() << "exiftool is not installed";
  // -s3 prints the bare value, so the output is the value and a line end. For the flat still the
  // tag is absent and nothing is printed.
  EXPECT_EQ(testsupport::RunCommand("exiftool -s3 -XMP-GPano:ProjectionType '" + (dir / "sphere.jpg").string() + "'"),
            "equirectangular\n");
  EXPECT_EQ(testsupport::RunCommand("exiftool -s3 -XMP-GPano:ProjectionType '" + (dir / "flat.jpg").string() + "'"), "");
}

TEST(ZVSphericalUtilitiesImages, DebugDumpsStayInTheirFolder) {
  testsupport::TemporaryFolder dir;
  auto device = platform::gpu::Device::createSystemDefault();
  auto texture = device->newTexture(
      platform::gpu::TextureDescriptor::texture2D(platform::gpu::PixelFormat::BGRA8Unorm, 4, 2));
  // Top-left texel red (memory order B, G, R, A).
  texture->row(0)[2] = 255;
  texture->row(0)[3] = 255;
  // The extension is added by the export, .PNG in capitals here and .txt for text; on a
  // case-sensitive file system the checks need that exact spelling.
  U::exportPNGForMTLTexture(texture, "stitched", dir.path().string());
  png_image read{};
  // libpng's simplified reader wants a zeroed struct with its version set before the file is
  // opened.
  read.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&read, (dir / "stitched.PNG").c_str()));
  // Set between opening and finishing the read: it makes libpng convert to RGBA, and
  // PNG_IMAGE_SIZE below works out the buffer from it.
  read.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(read));
  ASSERT_TRUE(png_image_finish_read(&read, nullptr, pixels.data(), 0, nullptr));
  EXPECT_EQ(read.width, 4u);
  // The texel had its 255 in the third byte; finding it first shows that blue and red were
  // exchanged on the way out. Without that, the picture would come out blue.
  EXPECT_EQ(pixels[0], 255);
  EXPECT_EQ(pixels[2], 0);

  U::exportTextFileForString("exposure 1/250", "notes", dir.path().string());
  const auto text = testsupport::ReadFileBytes(dir / "notes.txt");
  EXPECT_EQ(std::string(text.begin(), text.end()), "exposure 1/250");

  // Names that would leave the folder, and missing arguments, write nothing.
  fs::create_directory(dir / "inner");
  // The names stand for a step up, a subfolder, the parent itself and no name. Writing into inner
  // means that a step up would land in dir, where the checks below would find it.
  for (const std::string& name : {std::string("../escaped"), std::string("a/b"), std::string(".."), std::string()}) {
    U::exportPNGForMTLTexture(texture, name, (dir / "inner").string());
    U::exportTextFileForString("x", name, (dir / "inner").string());
  }
  // A missing texture and an empty folder must do nothing rather than crash; these calls return no
  // result, so the absent files are the evidence.
  U::exportPNGForMTLTexture(nullptr, "none", dir.path().string());
  U::exportTextFileForString("x", "none", "");
  EXPECT_FALSE(fs::exists(dir / "escaped.PNG"));
  EXPECT_FALSE(fs::exists(dir / "escaped.txt"));
  EXPECT_FALSE(fs::exists(dir / "none.PNG"));
  // Also covers the name with a slash, which must not create a subfolder.
  EXPECT_TRUE(fs::is_empty(dir / "inner"));
}

// Hands its input on unchanged and remembers its size, standing in for the punch filter.
class RecordingPunch : public platform::image::ImageFilter {
 public:
  // Static because the filter object is created out of the test's reach, and atomic so that it may
  // run on another thread. 0 means that this filter has not run.
  static inline std::atomic<int64_t> lastWidth{0}, lastHeight{0};
  std::string_view name() const override { return "EquirectangularToPunch"; }
  std::shared_ptr<const platform::image::FloatImage> outputImage() override {
    auto input = imageFrom(value("inputImage"));
    // No output unless littlePlanet is set, so the thumbnail test fails if the code under test
    // forgets to ask for that view.
    if (!input || !value("littlePlanet").toBool()) return nullptr;
    lastWidth = input->width();
    lastHeight = input->height();
    return input;
  }
};
class RecordingPunchConstructor : public platform::image::ImageFilterConstructor {
 public:
  // The name can be ignored because this constructor is registered under one name.
  std::shared_ptr<platform::image::ImageFilter> filterWithName(std::string_view) override {
    return std::make_shared<RecordingPunch>();
  }
};

TEST(ZVSphericalUtilitiesImages, CameraThumbnailStitchesA256By128Panorama) {
  // The first sample is 200 in front and 30 behind, which lets a single byte of the panorama tell
  // which lens it came from.
  const auto front = Solid(160, 128, 3, 200), back = Solid(160, 128, 3, 30);
  EXPECT_FALSE(U::generateCGImageCameraThumbnailFromFrontThumbnail(nullptr, back, ThumbnailCalibration()));
  EXPECT_FALSE(U::generateCGImageCameraThumbnailFromFrontThumbnail(front, back, nullptr));

  // The registry is shared by the whole process, so the filter registered here stays in place for
  // tests that run later. If one is registered already, the check without a filter is skipped.
  auto& registry = platform::image::ImageFilterRegistry::shared();
  if (!registry.filterWithName("EquirectangularToPunch")) {
    // Without the punch filter there is no picture.
    EXPECT_FALSE(U::generateCGImageCameraThumbnailFromFrontThumbnail(front, back, ThumbnailCalibration()));
    registry.registerFilterName("EquirectangularToPunch", std::make_shared<RecordingPunchConstructor>(), {});
  }
  const auto planet = U::generateCGImageCameraThumbnailFromFrontThumbnail(front, back, ThumbnailCalibration());
  ASSERT_TRUE(planet);
  // The punch view keeps its input's extent.
  EXPECT_EQ(planet->width(), 256u);
  EXPECT_EQ(planet->height(), 128u);
  // Still 0 when some other filter was registered first. Its picture would not be the untouched
  // panorama, so the pixel checks below would not fit it.
  if (RecordingPunch::lastWidth > 0) {
    EXPECT_EQ(RecordingPunch::lastWidth, 256);
    EXPECT_EQ(RecordingPunch::lastHeight, 128);
    // Straight ahead is the front lens, behind is the back one.
    EXPECT_GT(planet->row(64)[128 * 4], 150);
    // Row 64 of 128 is the horizon. Column 128 of 256 is the middle, straight ahead, and column 2
    // is next to the left edge, which faces backwards; each pixel takes 4 bytes. The limits 150
    // and 60 leave some room around the inputs of 200 and 30.
    EXPECT_LT(planet->row(64)[2 * 4], 60);
  }
}

TEST(ZVSphericalUtilitiesImages, BlocksOnTheMainQueue) {
  bool ran = false;
  U::executeBlockOnMainThreadSync([&] { ran = true; });
  EXPECT_TRUE(ran) << "inline on the main thread, no deadlock";
  ran = false;
  // The call that does not wait also runs its block at once when already on the main thread; if it
  // were queued, ran would still be false on the next line.
  U::executeBlockOnMainThread([&] { ran = true; });
  EXPECT_TRUE(ran);

  // From a background thread: queued on the main queue, which this test drives.
  std::atomic<int> done{0};
  U::executeBlockOnBackgroundThread([&] {
    EXPECT_FALSE(platform::DispatchQueue::isMainThread());
    U::executeBlockOnMainThread([&] {
      EXPECT_TRUE(platform::DispatchQueue::isMainThread());
      ++done;
    });
    // Blocks the background thread until the main queue has run the block. The test thread must
    // therefore drive that queue, as runMainUntil does below; simply waiting for the background
    // work would hang.
    U::executeBlockOnMainThreadSync([&] { ++done; });
    ++done;
  });
  // The three counts are the queued block, the waiting block and the background block itself. The
  // blocks hold done by reference, so the test must not return before all of them have counted.
  EXPECT_TRUE(platform::DispatchQueue::runMainUntil([&] { return done == 3; }));
}

}  // namespace
