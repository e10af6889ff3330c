#pragma once
// The frame source of a flat still: one decoded image (copied on the way in) or the file's
// undecoded bytes. Set-up measures it and gathers it as the one buffer; it never fails, and
// completes on the caller's thread before returning. A plain object, used from one thread at a
// time.

#include <memory>
#include <vector>

#include "OmniraKit/AssetProviders/ZVNormalAssetProviderProtocol.h"
#include "platform/foundation/Bytes.h"
#include "platform/image/BitmapImage.h"

class ZVNormalPhotoAssetProvider : public ZVNormalAssetProviderProtocol {
 public:
  using Image = std::shared_ptr<platform::image::BitmapImage>;
  using DataProvider = std::shared_ptr<const platform::Bytes>;
  using Provider = std::shared_ptr<ZVNormalPhotoAssetProvider>;

  ZVNormalPhotoAssetProvider() = default;
  static Provider initWithCGImage(const Image& image);
  static Provider initWithCGDataProvider(DataProvider data);

  void setupAssets(SetupCompletion completion) override;
  platform::Size defaultExportSize() const override { return assetSize_; }
  platform::Size assetSize() const override { return assetSize_; }
  platform::ErrorPtr providerError() const override { return providerError_; }

  void setupCGImagesAssets(const SetupCompletion& completion);
  void setupCGDataProviderAssets(const SetupCompletion& completion);
  // The pixel size the image bytes declare; zero for bytes that are no image this system reads.
  static platform::Size sizeOfCGDataProvider(const DataProvider& data);

  const Image& image() const { return image_; }
  const DataProvider& imageDataProvider() const { return imageDataProvider_; }
  const std::vector<Image>& cgImages() const { return cgImages_; }
  const std::vector<DataProvider>& cgDataProviders() const { return cgDataProviders_; }
  bool usingDataProviders() const { return usingDataProviders_; }
  bool setupCompleted() const { return setupCompleted_; }

 private:
  platform::Size assetSize_;
  Image image_;
  DataProvider imageDataProvider_;
  std::vector<Image> cgImages_;
  std::vector<DataProvider> cgDataProviders_;
  bool usingDataProviders_ = false;
  bool setupCompleted_ = false;
  platform::ErrorPtr providerError_;
};
