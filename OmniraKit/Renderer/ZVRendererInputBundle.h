#pragma once
// What a renderer is fed from: the frame source (not owned), the lens calibration, the overlap
// scales of EAC media with overlap (five numbers: three scales, then overlap size and width), the
// rolling-shutter stabilization file, the source projection (3 dual fisheye, 4 equirectangular,
// 6 EAC, 7 EAC with overlap, 9 flat, 1 a source that may be sharpened; absent when unknown),
// whether the media needs stitching and a first frame (not retained). Immutable but for the
// first frame.
#include <cstdint>
#include <memory>
#include <optional>
#include "OmniraKit/Renderer/ZVPixelBufferProvider.h"
#include "platform/foundation/Value.h"
#include "platform/media/PixelBuffer.h"

class ZVSphericalGeometryCalibrationProvider;
class ZVERSStabilizationParser;

class ZVRendererInputBundle {
 public:
  explicit ZVRendererInputBundle(platform::Value eacOverlapScales = {}) : eacOverlapScales_(std::move(eacOverlapScales)) {}
  ZVRendererInputBundle(std::weak_ptr<ZVPixelBufferProvider> pixelBufferProvider,
                        std::shared_ptr<ZVSphericalGeometryCalibrationProvider> geoCalProvider,
                        platform::Value eacOverlapScales, std::shared_ptr<ZVERSStabilizationParser> ersStabilizationParser,
                        std::optional<int64_t> sourceProjection, bool mediaNeedsToBeStitched,
                        std::weak_ptr<platform::media::PixelBuffer> initialFrame)
      : pixelBufferProvider_(std::move(pixelBufferProvider)),
        geoCalProvider_(std::move(geoCalProvider)),
        eacOverlapScales_(std::move(eacOverlapScales)),
        ersStabilizationParser_(std::move(ersStabilizationParser)),
        sourceProjection_(sourceProjection),
        mediaNeedsToBeStitched_(mediaNeedsToBeStitched),
        initialFrame_(std::move(initialFrame)) {}

  std::shared_ptr<ZVPixelBufferProvider> pixelBufferProvider() const { return pixelBufferProvider_.lock(); }
  const std::weak_ptr<ZVPixelBufferProvider>& weakPixelBufferProvider() const { return pixelBufferProvider_; }
  const std::shared_ptr<ZVSphericalGeometryCalibrationProvider>& geoCalProvider() const { return geoCalProvider_; }
  const platform::Value& eacOverlapScales() const { return eacOverlapScales_; }
  const std::shared_ptr<ZVERSStabilizationParser>& ersStabilizationParser() const { return ersStabilizationParser_; }
  std::optional<int64_t> sourceProjection() const { return sourceProjection_; }
  bool mediaNeedsToBeStitched() const { return mediaNeedsToBeStitched_; }
  platform::media::PixelBufferPtr initialFrame() const { return initialFrame_.lock(); }
  const std::weak_ptr<platform::media::PixelBuffer>& weakInitialFrame() const { return initialFrame_; }
  void setInitialFrame(std::weak_ptr<platform::media::PixelBuffer> frame) { initialFrame_ = std::move(frame); }

 private:
  std::weak_ptr<ZVPixelBufferProvider> pixelBufferProvider_;
  std::shared_ptr<ZVSphericalGeometryCalibrationProvider> geoCalProvider_;
  platform::Value eacOverlapScales_;
  std::shared_ptr<ZVERSStabilizationParser> ersStabilizationParser_;
  std::optional<int64_t> sourceProjection_;
  bool mediaNeedsToBeStitched_ = false;
  std::weak_ptr<platform::media::PixelBuffer> initialFrame_;
};
