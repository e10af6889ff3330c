/*
 * Turns lens calibration and frame metadata into the values the exposure-compensation kernels
 * read. Setup derives the image-circle centres and makes a buffer and a wrapper for each lens;
 * each update then refreshes both input records, has each wrapper compute against the other lens,
 * and copies the results into the buffers. Setup must therefore come before any update, which uses
 * the wrappers without a check, and the factory sees to that.
 */
#include "OmniraKit/Renderer/ZVSphericalImageParams.h"

#include <cmath>
#include <cstring>

namespace {

struct Centre {
  float x = 0;
  float y = 0;
};

// The image size is the front lens's for both lenses; the shift is each lens's own.
Centre lensCentre(const LensCalibrationV1& lens, const LensCalibrationV1& front) {
  // The calibration stores the shift normalized, and the length scales it to pixels. With an image
  // width of 3000, a lensup0 of 0.01 and a length of 1000, x is 1500 + 10 = 1510.
  const float shiftX = lens.lensup0 * static_cast<float>(lens.unNormalizationLength);
  const float shiftY = lens.lensvp0 * static_cast<float>(lens.unNormalizationLength);
  return {static_cast<float>(front.imageWidthpix * 0.5 + shiftX),
          static_cast<float>(front.imageHeightpix * 0.5 + shiftY)};
}

// The number of bytes written follows the argument's type, not the field's. A getter returning
// four bytes for localExpThreshLow would overwrite localExpThreshHigh at offset 2, so getter and
// field types must agree.
template <typename T>
void put(uint8_t* base, size_t offset, T value) {
  std::memcpy(base + offset, &value, sizeof(value));
}

}  // namespace

std::shared_ptr<ZVSphericalImageParams> ZVSphericalImageParams::initWithMetalState(
    std::shared_ptr<ZVRendererMetalState> metalState,
    std::shared_ptr<ZVSphericalGeometryCalibrationProvider> geoCalProvider) {
  std::shared_ptr<ZVSphericalImageParams> params(
      new ZVSphericalImageParams(std::move(metalState), std::move(geoCalProvider)));
  params->setupImageParams();
  return params;
}

void ZVSphericalImageParams::updateGeoCalProvider(std::shared_ptr<ZVSphericalGeometryCalibrationProvider> provider) {
  // Pointers are compared, not calibrations: a different provider with equal values still replaces
  // buffers and wrappers, so references taken earlier no longer lead to the current ones.
  if (provider == geoCalProvider_) return;
  geoCalProvider_ = std::move(provider);
  setupImageParams();
}

void ZVSphericalImageParams::setupImageParams() {
  const LensCalibrationV1 front = geoCalProvider_ ? geoCalProvider_->frontCalibration() : LensCalibrationV1{};
  const LensCalibrationV1 back = geoCalProvider_ ? geoCalProvider_->backCalibration() : LensCalibrationV1{};
  const Centre frontCentre = lensCentre(front, front);
  const Centre backCentre = lensCentre(back, front);

  // Without a device both buffers stay null; the wrappers are still made and updates still
  // compute, but fillBuffer() then writes nothing.
  const platform::gpu::DevicePtr device = metalState_ ? metalState_->device() : nullptr;
  const size_t size = LocalExpCompWrapper::sizeOfResults();
  imageParamsFrontBuffer_ = device ? device->newBuffer(size) : nullptr;
  imageParamsBackBuffer_ = device ? device->newBuffer(size) : nullptr;

  // The centres are handed over only here, at construction, which is why a new calibration needs
  // new wrappers.
  lecCompWrapperFront_ = std::make_shared<LocalExpCompWrapper>(&inputParamsFront_, frontCentre.x, frontCentre.y);
  lecCompWrapperBack_ = std::make_shared<LocalExpCompWrapper>(&inputParamsBack_, backCentre.x, backCentre.y);
}

uint32_t ZVSphericalImageParams::fixedPointFromValue(double value) {
  // A gain of 1.0 becomes 65535; a shutter of 1/60 s arrives as 16.667 and becomes 1092250.
  const double scaled = std::round(value * 65535);
  // A negative, huge or NaN value from the metadata would make the conversion undefined.
  if (!(scaled > 0)) return 0;
  // The limit is reached at a value of 65537, since 65537 × 65535 = 4294967295; infinity ends here
  // too.
  if (scaled >= 4294967295.0) return UINT32_MAX;
  return static_cast<uint32_t>(scaled);
}

void ZVSphericalImageParams::updateImageParams(const std::shared_ptr<const ZVSphericalFrameMetadata>& metadata) {
  if (metadata) {
    inputParamsFront_.gain = fixedPointFromValue(metadata->frontSensorGain);
    inputParamsFront_.exposureTime = fixedPointFromValue(metadata->frontShutterSpeed * 1000);
    inputParamsBack_.gain = fixedPointFromValue(metadata->backSensorGain);
    inputParamsBack_.exposureTime = fixedPointFromValue(metadata->backShutterSpeed * 1000);
    currentTimeInSeconds_ = metadata->timeInSeconds;
  } else {
    // Both lenses get the same pair, so gain and exposure time do not differ between them. The
    // current time keeps its previous value.
    inputParamsFront_.gain = inputParamsBack_.gain = kDefaultGain;
    inputParamsFront_.exposureTime = inputParamsBack_.exposureTime = kDefaultExposureTime;
  }
  // Both records must be complete before either call, because each wrapper takes its own lens
  // first and the other lens second.
  lecCompWrapperFront_->updateLECInputParamsWithCurrentParams(&inputParamsFront_, &inputParamsBack_);
  lecCompWrapperBack_->updateLECInputParamsWithCurrentParams(&inputParamsBack_, &inputParamsFront_);

  const LensCalibrationV1 front = geoCalProvider_ ? geoCalProvider_->frontCalibration() : LensCalibrationV1{};
  const auto height = static_cast<uint16_t>(front.imageHeightpix);
  const auto width = static_cast<uint16_t>(front.imageWidthpix);
  // Height comes before width in this call. The front lens's image size serves both lenses, as it
  // does for the centres.
  lecCompWrapperFront_->computeLECParamsWithHeight(height, width);
  lecCompWrapperBack_->computeLECParamsWithHeight(height, width);
  fillBuffer(*lecCompWrapperFront_, imageParamsFrontBuffer_);
  fillBuffer(*lecCompWrapperBack_, imageParamsBackBuffer_);
}

void ZVSphericalImageParams::fillBuffer(const LocalExpCompWrapper& wrapper,
                                        const platform::gpu::BufferPtr& buffer) const {
  if (!buffer || buffer->length() < sizeof(ZVIQImageParamsBufferLayout)) return;
  auto* base = static_cast<uint8_t*>(buffer->contents());
  // Fields are placed by name through offsetof because the wrapper's results are ordered
  // differently; a plain copy of them would mix up the fields.
  put(base, offsetof(ZVIQImageParamsBufferLayout, localExpThreshLow), wrapper.localExpThreshLow());
  put(base, offsetof(ZVIQImageParamsBufferLayout, localExpThreshHigh), wrapper.localExpThreshHigh());
  put(base, offsetof(ZVIQImageParamsBufferLayout, expCurveSlope), wrapper.expCurveSlope());
  put(base, offsetof(ZVIQImageParamsBufferLayout, r), wrapper.r());
  put(base, offsetof(ZVIQImageParamsBufferLayout, correctionMin), wrapper.correctionMin());
  put(base, offsetof(ZVIQImageParamsBufferLayout, imageCircleCenterX), wrapper.imageCircleCenterX());
  put(base, offsetof(ZVIQImageParamsBufferLayout, imageCircleCenterY), wrapper.imageCircleCenterY());
}
