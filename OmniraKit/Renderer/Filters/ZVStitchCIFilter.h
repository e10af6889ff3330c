#pragma once
// Stitches the two fisheye images of a two-lens camera into one equirectangular image of a chosen
// size: two separate images with a version 1 calibration, or one image holding both side by side
// (front left, back right) with a version 2 calibration. Registered under its class name with
// the image-filter registry when the library loads. The calibration reaches the kernels as a
// flat list of numbers; their geometry is ZVFisheyeStitchMap's. One thread at a time.

#include <memory>
#include <string_view>

#include "OmniraKit/AssetProviders/Calibration/ZVSphericalGeometryCalibrationProvider.h"
#include "platform/image/ImageFilter.h"
#include "platform/image/ImageKernel.h"
#include "platform/ui/Geometry.h"

inline constexpr std::string_view kZVStitchCIFilterName = "ZVStitchCIFilter";
// Input keys, for clients that make the filter by name.
inline constexpr std::string_view kZVStitchCIFilterFrontImageKey = "frontImage";
inline constexpr std::string_view kZVStitchCIFilterBackImageKey = "backImage";
inline constexpr std::string_view kZVStitchCIFilterSideBySideFisheyesImageKey = "sideBySideFisheyesImage";
// A platform::Size object.
inline constexpr std::string_view kZVStitchCIFilterOutputSizeKey = "outputSize";
// A ZVSphericalGeometryCalibrationProvider object.
inline constexpr std::string_view kZVStitchCIFilterGeoCalProviderKey = "geoCalProvider";

class ZVStitchCIFilter : public platform::image::ImageFilter {
 public:
  using Image = std::shared_ptr<const platform::image::FloatImage>;

  // Registers the filter once; later calls change nothing. Runs when the library loads.
  static void registerFilter();

  // The two kernels: two images with 30 arguments, one side-by-side image with 35.
  static const platform::image::ImageKernel& filterKernel();
  static const platform::image::ImageKernel& sideBySideFisheyesFilterKernel();

  std::string_view name() const override { return kZVStitchCIFilterName; }
  void setValue(std::string_view key, platform::Value value) override;
  platform::Value value(std::string_view key) const override;
  // None without a calibration provider; with a side-by-side image, none unless the provider is
  // version 2; otherwise none unless both images are set. The extent is (0, 0) and the output
  // size, truncated.
  std::shared_ptr<const platform::image::FloatImage> outputImage() override;

  const Image& frontImage() const { return frontImage_; }
  void setFrontImage(Image image) { frontImage_ = std::move(image); }
  const Image& backImage() const { return backImage_; }
  void setBackImage(Image image) { backImage_ = std::move(image); }
  const Image& sideBySideFisheyesImage() const { return sideBySideFisheyesImage_; }
  void setSideBySideFisheyesImage(Image image) { sideBySideFisheyesImage_ = std::move(image); }
  platform::Size outputSize() const { return outputSize_; }
  void setOutputSize(platform::Size size) { outputSize_ = size; }
  const std::shared_ptr<ZVSphericalGeometryCalibrationProvider>& geoCalProvider() const { return geoCalProvider_; }
  void setGeoCalProvider(std::shared_ptr<ZVSphericalGeometryCalibrationProvider> provider) {
    geoCalProvider_ = std::move(provider);
  }

 private:
  Image frontImage_;
  Image backImage_;
  Image sideBySideFisheyesImage_;
  platform::Size outputSize_;
  std::shared_ptr<ZVSphericalGeometryCalibrationProvider> geoCalProvider_;
};
