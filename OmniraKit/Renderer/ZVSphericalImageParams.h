#pragma once
// The per-lens image parameters of a renderer: for the front and the back lens, the record every
// image-quality step reads (gain, exposure time, image-circle centre), refreshed from each frame's
// metadata, and the local exposure compensation of each lens against the other, written into a
// 20-byte GPU buffer per lens that the pre-stitch exposure-compensation kernels read. Made and
// updated on the thread that encodes the frame, before the kernels that read the buffers are
// encoded; no lock of its own.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "OmniraKit/AssetProviders/Calibration/ZVSphericalGeometryCalibrationProvider.h"
#include "OmniraKit/AssetProviders/FrameMetadata/ZVSphericalFrameMetadata.h"
#include "OmniraKit/Renderer/ZVRendererMetalState.h"
#include "ZelvoIQ_QMR/research/libs/c/headers/common/blockutils/blockutils.h"
#include "ZelvoIQ_QMR/research/libs/c/wrappers/LocalExpCompWrapper.h"
#include "platform/gpu/Buffer.h"

// The buffer the exposure-compensation kernels read: the library's results in another order.
struct ZVIQImageParamsBufferLayout {
  uint16_t localExpThreshLow;
  uint16_t localExpThreshHigh;
  int32_t expCurveSlope;
  uint16_t r;
  uint16_t padding;  // never written
  uint32_t correctionMin;
  uint16_t imageCircleCenterX;
  uint16_t imageCircleCenterY;
};
static_assert(sizeof(ZVIQImageParamsBufferLayout) == 20);
static_assert(offsetof(ZVIQImageParamsBufferLayout, expCurveSlope) == 4);
static_assert(offsetof(ZVIQImageParamsBufferLayout, r) == 8);
static_assert(offsetof(ZVIQImageParamsBufferLayout, correctionMin) == 12);
static_assert(offsetof(ZVIQImageParamsBufferLayout, imageCircleCenterX) == 16);

class ZVSphericalImageParams {
 public:
  // What a frame without metadata gets: a gain of about 1.41 and 1/30 s.
  static constexpr uint32_t kDefaultGain = 92564;
  static constexpr uint32_t kDefaultExposureTime = 2184500;

  // Stores both, then setupImageParams(). The provider may be absent (centres 0, image 0 × 0).
  static std::shared_ptr<ZVSphericalImageParams> initWithMetalState(
      std::shared_ptr<ZVRendererMetalState> metalState,
      std::shared_ptr<ZVSphericalGeometryCalibrationProvider> geoCalProvider);
  ZVSphericalImageParams(const ZVSphericalImageParams&) = delete;
  ZVSphericalImageParams& operator=(const ZVSphericalImageParams&) = delete;

  // Another provider is stored and set up; the stored one changes nothing.
  void updateGeoCalProvider(std::shared_ptr<ZVSphericalGeometryCalibrationProvider> provider);
  // Centres from the calibration, two new buffers and two new LEC wrappers.
  void setupImageParams();
  // New lens records from the frame's metadata (the defaults above without), the LEC of each lens
  // against the other, and both buffers filled.
  void updateImageParams(const std::shared_ptr<const ZVSphericalFrameMetadata>& metadata);

  const std::shared_ptr<LocalExpCompWrapper>& lecCompWrapperFront() const { return lecCompWrapperFront_; }
  void setLecCompWrapperFront(std::shared_ptr<LocalExpCompWrapper> w) { lecCompWrapperFront_ = std::move(w); }
  const std::shared_ptr<LocalExpCompWrapper>& lecCompWrapperBack() const { return lecCompWrapperBack_; }
  void setLecCompWrapperBack(std::shared_ptr<LocalExpCompWrapper> w) { lecCompWrapperBack_ = std::move(w); }
  const platform::gpu::BufferPtr& imageParamsFrontBuffer() const { return imageParamsFrontBuffer_; }
  void setImageParamsFrontBuffer(platform::gpu::BufferPtr b) { imageParamsFrontBuffer_ = std::move(b); }
  const platform::gpu::BufferPtr& imageParamsBackBuffer() const { return imageParamsBackBuffer_; }
  void setImageParamsBackBuffer(platform::gpu::BufferPtr b) { imageParamsBackBuffer_ = std::move(b); }
  double currentTimeInSeconds() const { return currentTimeInSeconds_; }
  void setCurrentTimeInSeconds(double t) { currentTimeInSeconds_ = t; }
  const std::shared_ptr<ZVRendererMetalState>& metalState() const { return metalState_; }
  void setMetalState(std::shared_ptr<ZVRendererMetalState> s) { metalState_ = std::move(s); }
  const std::shared_ptr<ZVSphericalGeometryCalibrationProvider>& geoCalProvider() const { return geoCalProvider_; }
  void setGeoCalProvider(std::shared_ptr<ZVSphericalGeometryCalibrationProvider> p) { geoCalProvider_ = std::move(p); }
  vrqpreInputParams inputParamsFront() const { return inputParamsFront_; }
  void setInputParamsFront(const vrqpreInputParams& r) { inputParamsFront_ = r; }
  vrqpreInputParams inputParamsBack() const { return inputParamsBack_; }
  void setInputParamsBack(const vrqpreInputParams& r) { inputParamsBack_ = r; }

  // The metadata's gain or shutter time (in seconds, times 1000) in the records' units: times
  // 65535, rounded half away from zero, kept within 0 to 2^32 − 1.
  static uint32_t fixedPointFromValue(double value);

 private:
  ZVSphericalImageParams(std::shared_ptr<ZVRendererMetalState> metalState,
                         std::shared_ptr<ZVSphericalGeometryCalibrationProvider> provider)
      : metalState_(std::move(metalState)), geoCalProvider_(std::move(provider)) {}
  void fillBuffer(const LocalExpCompWrapper& wrapper, const platform::gpu::BufferPtr& buffer) const;

  // The LEC wrappers were handed the addresses of the two records below, so the object never moves.
  std::shared_ptr<LocalExpCompWrapper> lecCompWrapperFront_;
  std::shared_ptr<LocalExpCompWrapper> lecCompWrapperBack_;
  platform::gpu::BufferPtr imageParamsFrontBuffer_;
  platform::gpu::BufferPtr imageParamsBackBuffer_;
  double currentTimeInSeconds_ = 0;
  std::shared_ptr<ZVRendererMetalState> metalState_;
  std::shared_ptr<ZVSphericalGeometryCalibrationProvider> geoCalProvider_;
  vrqpreInputParams inputParamsFront_{};
  vrqpreInputParams inputParamsBack_{};
};
