#pragma once
// The input of one frame, built by the frame source each time the renderer asks for the current
// frame: the frame's pixel buffers (one, or front then back for a dual-track source) and the side
// data the render steps read: stabilization and image-orientation rotations, indexes into the
// rolling-shutter, warp and nadir side files (absent when there is none) and the lenses' exposure
// record. Stores what it is given and checks nothing; the count of buffers promised and the
// orientation matrix are fixed when it is made. One thread at a time.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "OmniraKit/AssetProviders/FrameMetadata/ZVSphericalFrameMetadata.h"
#include "platform/gpu/SIMD.h"
#include "platform/media/PixelBuffer.h"

class ZVFrameData {
 public:
  // The matrices are column-major 4 × 4, copied.
  ZVFrameData(std::vector<platform::media::PixelBufferPtr> pixelBuffers, int32_t expectedNumberOfPixelBuffers,
              const platform::simd_float4x4& frameStabilizationMatrix,
              std::optional<int64_t> frameERSStabilizationArrayIndex, std::optional<int64_t> warpFileFrameIndex,
              std::optional<int64_t> nadirFileFrameIndex, const platform::simd_float4x4& frameIORIMatrix,
              std::shared_ptr<ZVSphericalFrameMetadata> frameMetadata)
      : pixelBuffers_(std::move(pixelBuffers)),
        expectedNumberOfPixelBuffers_(expectedNumberOfPixelBuffers),
        frameStabilizationMatrix_(frameStabilizationMatrix),
        frameERSStabilizationArrayIndex_(frameERSStabilizationArrayIndex),
        warpFileFrameIndex_(warpFileFrameIndex),
        nadirFileFrameIndex_(nadirFileFrameIndex),
        frameIORIMatrix_(frameIORIMatrix),
        frameMetadata_(std::move(frameMetadata)) {}

  const std::vector<platform::media::PixelBufferPtr>& pixelBuffers() const { return pixelBuffers_; }
  void setPixelBuffers(std::vector<platform::media::PixelBufferPtr> v) { pixelBuffers_ = std::move(v); }
  int32_t expectedNumberOfPixelBuffers() const { return expectedNumberOfPixelBuffers_; }
  const platform::simd_float4x4& frameStabilizationMatrix() const { return frameStabilizationMatrix_; }
  void setFrameStabilizationMatrix(const platform::simd_float4x4& v) { frameStabilizationMatrix_ = v; }
  std::optional<int64_t> frameERSStabilizationArrayIndex() const { return frameERSStabilizationArrayIndex_; }
  void setFrameERSStabilizationArrayIndex(std::optional<int64_t> v) { frameERSStabilizationArrayIndex_ = v; }
  std::optional<int64_t> warpFileFrameIndex() const { return warpFileFrameIndex_; }
  void setWarpFileFrameIndex(std::optional<int64_t> v) { warpFileFrameIndex_ = v; }
  std::optional<int64_t> nadirFileFrameIndex() const { return nadirFileFrameIndex_; }
  void setNadirFileFrameIndex(std::optional<int64_t> v) { nadirFileFrameIndex_ = v; }
  const platform::simd_float4x4& frameIORIMatrix() const { return frameIORIMatrix_; }
  const std::shared_ptr<ZVSphericalFrameMetadata>& frameMetadata() const { return frameMetadata_; }
  void setFrameMetadata(std::shared_ptr<ZVSphericalFrameMetadata> v) { frameMetadata_ = std::move(v); }

 private:
  std::vector<platform::media::PixelBufferPtr> pixelBuffers_;
  int32_t expectedNumberOfPixelBuffers_;
  platform::simd_float4x4 frameStabilizationMatrix_;
  std::optional<int64_t> frameERSStabilizationArrayIndex_;
  std::optional<int64_t> warpFileFrameIndex_;
  std::optional<int64_t> nadirFileFrameIndex_;
  platform::simd_float4x4 frameIORIMatrix_;
  std::shared_ptr<ZVSphericalFrameMetadata> frameMetadata_;
};
