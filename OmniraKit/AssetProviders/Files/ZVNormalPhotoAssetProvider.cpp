/*
 * Holds a flat still as either a decoded image or undecoded bytes, the factory used deciding
 * which. setupAssets follows that choice, records the pixel size and fills the matching
 * one-element buffer list. Later calls leave the results alone and just run the completion.
 */
#include "OmniraKit/AssetProviders/Files/ZVNormalPhotoAssetProvider.h"

#include "OmniraKit/AssetProviders/Files/ZVSphericalPhotoAssetProvider.h"

using Provider = ZVNormalPhotoAssetProvider::Provider;

Provider ZVNormalPhotoAssetProvider::initWithCGImage(const Image& image) {
  auto provider = std::make_shared<ZVNormalPhotoAssetProvider>();
  // A null image leaves the provider empty: set-up then succeeds with a zero size and no buffers.
  if (image) provider->image_ = std::make_shared<platform::image::BitmapImage>(*image);
  return provider;
}

Provider ZVNormalPhotoAssetProvider::initWithCGDataProvider(DataProvider data) {
  auto provider = std::make_shared<ZVNormalPhotoAssetProvider>();
  // The bytes are shared with the caller, not copied, unlike the decoded image above.
  provider->imageDataProvider_ = std::move(data);
  provider->usingDataProviders_ = true;
  return provider;
}

platform::Size ZVNormalPhotoAssetProvider::sizeOfCGDataProvider(const DataProvider& data) {
  // Flat and spherical photos share one size reader, so a change there affects both.
  return ZVSphericalPhotoAssetProvider::sizeOfCGDataProvider(data);
}

void ZVNormalPhotoAssetProvider::setupAssets(SetupCompletion completion) {
  if (usingDataProviders_) {
    setupCGDataProviderAssets(completion);
  } else {
    setupCGImagesAssets(completion);
  }
}

void ZVNormalPhotoAssetProvider::setupCGImagesAssets(const SetupCompletion& completion) {
  if (!setupCompleted_) {
    // Cleared before filling, so the list holds at most one entry.
    cgImages_.clear();
    assetSize_ = image_ ? platform::Size{double(image_->width()), double(image_->height())} : platform::Size{};
    if (image_) cgImages_.push_back(image_);
    setupCompleted_ = true;
    providerError_ = nullptr;
  }
  if (completion) completion(nullptr);
}

void ZVNormalPhotoAssetProvider::setupCGDataProviderAssets(const SetupCompletion& completion) {
  if (!setupCompleted_) {
    cgDataProviders_.clear();
    assetSize_ = sizeOfCGDataProvider(imageDataProvider_);
    if (imageDataProvider_) cgDataProviders_.push_back(imageDataProvider_);
    setupCompleted_ = true;
  }
  if (completion) completion(nullptr);
}
