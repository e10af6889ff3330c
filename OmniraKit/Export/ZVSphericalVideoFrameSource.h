#pragma once
// The frame source that the offline users of a 360° movie (the data-file exporter, the frame
// extractor) offer their renderer: one frame slot (the frame's pixel buffers, stabilization and
// orientation rotations, rolling-shutter, warp and nadir frame indexes, image metadata and a
// new-frame flag) guarded by a serial queue labelled "com.pixelBuffer.serialQueue" that is only
// entered synchronously, and the answers read from the movie's provider. Any thread.

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "OmniraKit/Renderer/ZVPixelBufferProvider.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Value.h"
#include "platform/gpu/SIMD.h"

class ZVERSStabilizationParser;
class ZVSphericalVideoAssetProvider;

class ZVSphericalVideoFrameSource : public ZVPixelBufferProvider {
 public:
  explicit ZVSphericalVideoFrameSource(std::shared_ptr<ZVSphericalVideoAssetProvider> provider);

  bool hasNewPixelBuffer() override;
  // The slot as a frame; marks it taken.
  std::shared_ptr<ZVFrameData> getCurrentFrameData() override;
  void clearCurrentPixelBuffer() override;
  // The provider's read-mode side files.
  std::shared_ptr<ZVWarpSerializer> getWarpSerializer() override;
  std::shared_ptr<ZVNadirSerializer> getNadirSerializer() override;
  // The provider's projection; 1 without one.
  int64_t sourceProjection() const;
  platform::Value getEACOverlapScales() const;
  std::shared_ptr<ZVERSStabilizationParser> getERSStabilizationParser() const;
  // The provider's buffers per frame, kept from the first answer that is positive; 0 without a
  // provider.
  int32_t expectedNumberOfPixelBuffers();
  // Takes the frame's buffers like getCurrentFrameData.
  std::vector<platform::media::PixelBufferPtr> getCurrentPixelBuffer();
  void setCurrentPixelBuffers(std::vector<platform::media::PixelBufferPtr> pixelBuffers,
                              const platform::simd_float4x4& frameStabilizationMatrix,
                              std::optional<int64_t> frameERSStabilizationArrayIndex,
                              std::optional<int64_t> warpFileFrameIndex, std::optional<int64_t> nadirFileFrameIndex,
                              const platform::simd_float4x4& frameIORIMatrix,
                              std::shared_ptr<ZVSphericalFrameMetadata> frameMetadata);
  // Slot readers.
  std::optional<int64_t> frameERSStabilizationArrayIndex() const;
  std::optional<int64_t> warpFileFrameIndex() const;
  std::optional<int64_t> nadirFileFrameIndex() const;
  std::shared_ptr<ZVSphericalFrameMetadata> frameMetadata() const;
  void setFrameMetadata(std::shared_ptr<ZVSphericalFrameMetadata> metadata);

  const std::shared_ptr<ZVSphericalVideoAssetProvider>& videoAssetProvider() const { return videoAssetProvider_; }

  static platform::simd_float4x4 identityMatrix();

 protected:
  std::shared_ptr<ZVSphericalVideoAssetProvider> videoAssetProvider_;

 private:
  std::shared_ptr<platform::DispatchQueue> pixelBufferSerialQueue_;
  // The frame slot, on pixelBufferSerialQueue_.
  std::vector<platform::media::PixelBufferPtr> pixelBuffers_;
  platform::simd_float4x4 frameStabilizationMatrix_;
  platform::simd_float4x4 frameIORIMatrix_;
  std::optional<int64_t> frameERSStabilizationArrayIndex_, warpFileFrameIndex_, nadirFileFrameIndex_;
  std::shared_ptr<ZVSphericalFrameMetadata> frameMetadata_;
  bool isNewPixelBuffers_ = false;

  std::mutex countMutex_;
  std::optional<int32_t> correctNumberOfPixelBuffers_;
};
