#pragma once
// Re-projects an equirectangular picture (row 0 the zenith, the middle column straight ahead) into
// a flat punch view of the same size looking straight ahead, or, with `littlePlanet`, into a
// little-planet view: the ground at the centre, the horizon a circle around it and the sky
// towards the edges. Registered under its class name with the image-filter registry when the
// library loads, so clients make it by name. One thread at a time.

#include <memory>
#include <string_view>

#include "platform/image/ImageFilter.h"
#include "platform/image/ImageKernel.h"

inline constexpr std::string_view kEquirectangularToPunchName = "EquirectangularToPunch";
inline constexpr std::string_view kEquirectangularToPunchInputImageKey = "inputImage";
inline constexpr std::string_view kEquirectangularToPunchLittlePlanetKey = "littlePlanet";

class EquirectangularToPunch : public platform::image::ImageFilter {
 public:
  using Image = std::shared_ptr<const platform::image::FloatImage>;

  // The punch view's horizontal field of view, radians (90°).
  static constexpr float kPunchHorizontalFieldOfView = 1.57079632679489661923f;
  // The little planet's scale: the horizon lies at half the distance from the centre to the
  // nearer edge.
  static constexpr float kLittlePlanetHorizonRadius = 0.5f;

  // Registers the filter once; later calls change nothing. Runs when the library loads.
  static void registerFilter();
  // The one kernel, arguments [input image, little planet (0 or 1)].
  static const platform::image::ImageKernel& filterKernel();

  std::string_view name() const override { return kEquirectangularToPunchName; }
  void setDefaults() override { littlePlanet_ = false; }
  void setValue(std::string_view key, platform::Value value) override;
  platform::Value value(std::string_view key) const override;
  // None without an input image; otherwise the view over the input's extent.
  std::shared_ptr<const platform::image::FloatImage> outputImage() override;

  const Image& inputImage() const { return inputImage_; }
  void setInputImage(Image image) { inputImage_ = std::move(image); }
  bool littlePlanet() const { return littlePlanet_; }
  void setLittlePlanet(bool littlePlanet) { littlePlanet_ = littlePlanet; }

 private:
  Image inputImage_;
  bool littlePlanet_ = false;
};
