#pragma once
// What the two live-preview sources share: a pass-through of decoded sample buffers to a
// delegate that also answers the 360 asset-provider protocol with fixed values, so that the
// renderer and players treat a live stream like a file. Nothing is decoded, copied, queued or
// kept: one batch costs one delegate call, on the caller's thread. The delegate is not owned and
// may be replaced or released on any thread; the other properties are plain values for one
// thread at a time.

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "OmniraKit/AssetProviders/ZVAssetProjection.h"
#include "OmniraKit/AssetProviders/ZVSphericalAssetProviderProtocol.h"
#include "platform/media/SampleBuffer.h"

template <class Delegate>
class ZVLiveAssetProvider : public ZVSphericalAssetProviderProtocol {
 public:
  // Hands the very array to the delegate; nothing happens once the delegate is gone.
  void updateSampleBuffers(const std::vector<platform::media::SampleBufferPtr>& sampleBuffers) {
    if (const std::shared_ptr<Delegate> delegate = delegate_.load().lock()) delegate->sampleBuffersUpdated(sampleBuffers);
  }
  std::shared_ptr<Delegate> delegate() const { return delegate_.load().lock(); }
  void setDelegate(const std::shared_ptr<Delegate>& delegate) { delegate_.store(delegate); }

  // A live source is ready when made: set-up only reports success.
  void setupAssets(SetupCompletion completion) override {
    if (completion) completion(nullptr);
  }
  void setupMotionMap() override {}
  // Projection 0 is never stitched for a live source.
  bool assetIsStitched() const override { return projectionIsStitched(assetProjection_); }
  int numberOfBuffers() const override { return bufferCount_; }
  platform::Size defaultExportSize() const override { return assetSize_; }
  platform::Size assetSize() const override { return assetSize_; }
  void setAssetSize(platform::Size size) { assetSize_ = size; }
  int bufferCount() const { return bufferCount_; }
  void setBufferCount(int count) { bufferCount_ = count; }
  int64_t assetProjection() const override { return assetProjection_; }
  void setAssetProjection(int64_t projection) { assetProjection_ = projection; }
  std::shared_ptr<ZVZVMFFrameMetadata> frameMetadataProvider() const override { return frameMetadataProvider_; }
  void setFrameMetadataProvider(std::shared_ptr<ZVZVMFFrameMetadata> provider) {
    frameMetadataProvider_ = std::move(provider);
  }
  platform::ErrorPtr providerError() const override { return providerError_; }
  void setProviderError(platform::ErrorPtr error) { providerError_ = std::move(error); }

  std::optional<std::filesystem::path> directorTrackURL() const override { return directorTrackURL_; }
  std::shared_ptr<MotionMap> motionMap() const override { return motionMap_; }
  std::shared_ptr<ZVSphericalGeometryCalibrationProvider> geoCalProvider() const override { return geoCalProvider_; }
  std::shared_ptr<const ZVMGeoCalibration> geoCalibration() const override { return geoCalibration_; }
  std::shared_ptr<ZVERSStabilizationParser> stabilizationParser() const override { return stabilizationParser_; }
  std::optional<std::string> stabilizationFilePath() const override { return stabilizationFilePath_; }
  std::shared_ptr<ZVOldSphericalStabilizationParser> oldStabilizationParser() const override {
    return oldStabilizationParser_;
  }
  std::optional<std::string> etaSecondStabilizationFilePath() const override { return etaSecondStabilizationFilePath_; }

 protected:
  ZVLiveAssetProvider(platform::Size assetSize, int bufferCount) : assetSize_(assetSize), bufferCount_(bufferCount) {}

  // Only the 360 source lets clients set these; the flat one always answers none.
  std::optional<std::filesystem::path> directorTrackURL_;
  std::shared_ptr<MotionMap> motionMap_;
  std::shared_ptr<ZVSphericalGeometryCalibrationProvider> geoCalProvider_;
  std::shared_ptr<const ZVMGeoCalibration> geoCalibration_;
  std::shared_ptr<ZVERSStabilizationParser> stabilizationParser_;
  std::optional<std::string> stabilizationFilePath_;
  std::shared_ptr<ZVOldSphericalStabilizationParser> oldStabilizationParser_;
  std::optional<std::string> etaSecondStabilizationFilePath_;

 private:
  std::atomic<std::weak_ptr<Delegate>> delegate_;
  platform::Size assetSize_;
  int bufferCount_;
  int64_t assetProjection_ = kZVAssetProjectionUnknown;
  std::shared_ptr<ZVZVMFFrameMetadata> frameMetadataProvider_;
  platform::ErrorPtr providerError_;
};
