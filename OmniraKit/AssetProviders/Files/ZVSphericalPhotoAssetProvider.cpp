/*
 * Supplies a 360 photo as one stitched picture or as a pair of lens pictures, each either decoded
 * or as undecoded bytes. The factories store the sources and choose the projection, and
 * usingDataProviders_ selects the set-up path. setupAssets first loads the motion map, then
 * measures the asset, fills the buffer list and builds the calibration provider for the measured
 * size. The completion runs before setupAssets returns, and once set-up has succeeded further
 * calls do not gather the buffers again.
 */
#include "OmniraKit/AssetProviders/Files/ZVSphericalPhotoAssetProvider.h"

#include "OmniraKit/AssetProviders/Calibration/ZVSphericalGeometryCalibrationProvider.h"
#include "OmniraKit/AssetProviders/DirectorTrack/MotionMap.h"
#include "OmniraKit/AssetProviders/FrameMetadata/ZVZVMFFrameMetadata.h"
#include "OmniraKit/AssetProviders/Utilities/ZVSphericalUtilities.h"
#include "OmniraKit/AssetProviders/ZVAssetProjection.h"
#include "platform/image/JPEGDecoder.h"

using Provider = ZVSphericalPhotoAssetProvider::Provider;
using Image = ZVSphericalPhotoAssetProvider::Image;
using DataProvider = ZVSphericalPhotoAssetProvider::DataProvider;

namespace {
constexpr uint64_t kPhotoMode = ZVSphericalGeometryCalibrationProvider::kModeByAssetWidth;

// A missing image measures zero by zero instead of being an error.
platform::Size sizeOf(const Image& image) {
  return image ? platform::Size{double(image->width()), double(image->height())} : platform::Size{};
}
}  // namespace

Image ZVSphericalPhotoAssetProvider::copyOf(const Image& image) {
  // The provider gets an image object of its own; null stays null, which set-up later reads as "no
  // such source".
  return image ? std::make_shared<platform::image::BitmapImage>(*image) : nullptr;
}

Provider ZVSphericalPhotoAssetProvider::initWithCGImage(const Image& image) {
  // Without a stated projection a single picture is taken as equirectangular.
  return initWithCGImage(image, kZVAssetProjectionEquirectangular);
}
Provider ZVSphericalPhotoAssetProvider::initWithCGImage(const Image& image, int64_t assetProjection) {
  auto provider = std::make_shared<ZVSphericalPhotoAssetProvider>();
  provider->stitchedImage_ = copyOf(image);
  provider->assetProjection_ = assetProjection;
  return provider;
}
Provider ZVSphericalPhotoAssetProvider::initWithCGImage(const Image& image, std::filesystem::path directorTrackURL) {
  auto provider = initWithCGImage(image);
  // Only the path is kept here; the file is read when set-up starts.
  provider->directorTrackURL_ = std::move(directorTrackURL);
  return provider;
}
Provider ZVSphericalPhotoAssetProvider::initWithFrontImage(const Image& front, const Image& back,
                                                           Calibration geoCalibration) {
  auto provider = std::make_shared<ZVSphericalPhotoAssetProvider>();
  // The camera names its lenses the other way round from the renderer.
  provider->frontImage_ = copyOf(back);
  // The second half of the swap: the caller's front picture becomes backImage_, and so the second
  // buffer after set-up.
  provider->backImage_ = copyOf(front);
  provider->geoCalibration_ = std::move(geoCalibration);
  // The pair is fixed to the front-back projection; unlike the stitched factories, this one takes
  // no projection argument.
  provider->assetProjection_ = kZVAssetProjectionFrontBack;
  return provider;
}
Provider ZVSphericalPhotoAssetProvider::initWithFrontImage(const Image& front, const Image& back,
                                                           Calibration geoCalibration,
                                                           std::filesystem::path directorTrackURL) {
  auto provider = initWithFrontImage(front, back, std::move(geoCalibration));
  provider->directorTrackURL_ = std::move(directorTrackURL);
  return provider;
}
Provider ZVSphericalPhotoAssetProvider::initWithCGDataProvider(DataProvider data) {
  return initWithCGDataProvider(std::move(data), kZVAssetProjectionEquirectangular);
}
Provider ZVSphericalPhotoAssetProvider::initWithCGDataProvider(DataProvider data, int64_t assetProjection) {
  auto provider = std::make_shared<ZVSphericalPhotoAssetProvider>();
  // The pointer is moved in, so the bytes stay shared with whoever else holds them, where decoded
  // images are copied.
  provider->stitchedImageDataProvider_ = std::move(data);
  provider->assetProjection_ = assetProjection;
  provider->usingDataProviders_ = true;
  return provider;
}
Provider ZVSphericalPhotoAssetProvider::initWithCGDataProvider(DataProvider data, std::filesystem::path directorTrackURL) {
  auto provider = initWithCGDataProvider(std::move(data));
  provider->directorTrackURL_ = std::move(directorTrackURL);
  return provider;
}
Provider ZVSphericalPhotoAssetProvider::initWithFrontImageDataProvider(DataProvider front, DataProvider back,
                                                                       Calibration geoCalibration) {
  auto provider = std::make_shared<ZVSphericalPhotoAssetProvider>();
  // The same lens swap as for decoded images. The two must stay alike, or a photo would show its
  // halves exchanged depending on how it was loaded.
  provider->frontImageDataProvider_ = std::move(back);
  provider->backImageDataProvider_ = std::move(front);
  provider->geoCalibration_ = std::move(geoCalibration);
  provider->assetProjection_ = kZVAssetProjectionFrontBack;
  provider->usingDataProviders_ = true;
  return provider;
}
Provider ZVSphericalPhotoAssetProvider::initWithFrontImageDataProvider(DataProvider front, DataProvider back,
                                                                       Calibration geoCalibration,
                                                                       std::filesystem::path directorTrackURL) {
  auto provider = initWithFrontImageDataProvider(std::move(front), std::move(back), std::move(geoCalibration));
  provider->directorTrackURL_ = std::move(directorTrackURL);
  return provider;
}

platform::Size ZVSphericalPhotoAssetProvider::sizeOfCGDataProvider(const DataProvider& data) {
  if (!data) return {};
  // Only JPEG data is measured; null data, or bytes whose size the decoder cannot read, give a
  // zero size.
  const auto size = platform::image::JPEGDecoder::readSize(*data);
  return size ? platform::Size{double(size->width), double(size->height)} : platform::Size{};
}

void ZVSphericalPhotoAssetProvider::setupAssets(SetupCompletion completion) {
  // Loaded before the buffers so that the motion map is already there when the completion runs.
  setupMotionMap();
  if (usingDataProviders_) {
    setupCGDataProviderAssets(completion);
  } else {
    setupCGImagesAssets(completion);
  }
}

void ZVSphericalPhotoAssetProvider::setupMotionMap() {
  // Read once and kept. While motionMap_ is still null, each setupAssets call tries the file
  // again.
  if (directorTrackURL_ && !motionMap_) motionMap_ = MotionMap::readFromFile(*directorTrackURL_);
}

int ZVSphericalPhotoAssetProvider::numberOfBuffers() const {
  // After set-up this is the real count, which is 0 when one picture of a lens pair was missing.
  // Before it, the line below goes by the kind of source: 1 for a stitched picture, otherwise 2,
  // even if neither lens picture is present.
  if (setupCompleted_) return static_cast<int>(usingDataProviders_ ? cgDataProviders_.size() : cgImages_.size());
  return stitchedImage_ || stitchedImageDataProvider_ ? 1 : 2;
}

platform::Size ZVSphericalPhotoAssetProvider::defaultExportSize() const {
  // Depends on assetSize_, which set-up measures, so ask for it afterwards.
  return ZVSphericalUtilities::calculateExportSizeFromInput(assetSize_, assetProjection_);
}

void ZVSphericalPhotoAssetProvider::getDataFromZVMFFilePath(const std::string& path) {
  // Each call replaces the metadata provider of the call before; set-up does not touch it.
  frameMetadataProvider_ = ZVZVMFFrameMetadata::initWithFilePath(path);
}

void ZVSphericalPhotoAssetProvider::setupCGImagesAssets(const SetupCompletion& completion) {
  if (setupCompleted_) {
    if (completion) completion(nullptr);
    return;
  }
  // A set-up that failed at calibration may have left images here; clearing keeps a retry from
  // adding them twice.
  cgImages_.clear();
  if (stitchedImage_) {
    assetSize_ = sizeOf(stitchedImage_);
    cgImages_.push_back(stitchedImage_);
  } else {
    // The front picture alone sets the size for the pair; the back one is not measured or
    // compared. After the swap this is the picture the caller passed as back.
    assetSize_ = sizeOf(frontImage_);
    if (frontImage_ && backImage_) {
      // Front comes first; the position in the list is what tells the two lenses apart.
      cgImages_ = {frontImage_, backImage_};
    } else {
      // Half a pair is not used: both are dropped and the buffer list stays empty, while set-up
      // itself carries on.
      frontImage_ = backImage_ = nullptr;
    }
  }
  if (geoCalibration_) {
    // Must follow the measuring above, since the calibration is worked out for assetSize_.
    geoCalProvider_ = ZVSphericalGeometryCalibrationProvider::initWithGeoCalibration(geoCalibration_, assetSize_, kPhotoMode);
    if (!geoCalProvider_) {
      platform::Dictionary info;
      info.set(platform::Value(platform::kLocalizedDescriptionKey), platform::Value("Failed to generate geoCalProvider"));
      providerError_ = platform::Error::make(std::string(kZVSphericalPhotoAssetProviderErrorDomain), kCalibrationFailed,
                                             platform::Value(std::move(info)));
      // setupCompleted_ is still false here, so a later call runs the whole set-up again.
      if (completion) completion(providerError_);
      return;
    }
  } else {
    // Having no calibration is not a failure: a provider with dummy data takes its place.
    geoCalProvider_ = ZVSphericalGeometryCalibrationProvider::initWithDummyData();
  }
  setupCompleted_ = true;
  providerError_ = nullptr;
  if (completion) completion(nullptr);
}

// Follows the same steps as the decoded path, but passes the bytes on undecoded and reads only
// their pixel size.
void ZVSphericalPhotoAssetProvider::setupCGDataProviderAssets(const SetupCompletion& completion) {
  if (setupCompleted_) {
    if (completion) completion(nullptr);
    return;
  }
  cgDataProviders_.clear();
  // A stitched source wins over a lens pair, as it does for decoded images.
  if (stitchedImageDataProvider_) {
    assetSize_ = sizeOfCGDataProvider(stitchedImageDataProvider_);
    cgDataProviders_.push_back(stitchedImageDataProvider_);
  } else {
    assetSize_ = sizeOfCGDataProvider(frontImageDataProvider_);
    if (frontImageDataProvider_ && backImageDataProvider_) {
      cgDataProviders_ = {frontImageDataProvider_, backImageDataProvider_};
    } else {
      // As with decoded images, a lone lens is dropped and no buffer is listed.
      frontImageDataProvider_ = backImageDataProvider_ = nullptr;
    }
  }
  if (geoCalibration_) {
    geoCalProvider_ = ZVSphericalGeometryCalibrationProvider::initWithGeoCalibration(geoCalibration_, assetSize_, kPhotoMode);
  }
  setupCompleted_ = true;
  if (completion) completion(nullptr);
}
