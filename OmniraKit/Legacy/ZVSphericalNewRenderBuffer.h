#pragma once
// One frame's worth of GPU work of the older renderer, pooled by its state manager: handed out for
// one stitch or render pass with the snapshot, command queue and completion delegate of that
// moment, and returned to its pool through the delegate when the pass has finished or failed.
// This holds what the state manager and facade hand a buffer (the snapshot, the punch block, the
// frame's side data) and the punch uniform buffers; the stitch pipelines and the render pass are
// not here yet, so a pass reports "Render buffer passes are not available." through its delegate.
// A buffer is used by one pass at a time: set up on the requesting thread, then finished on the
// pass's thread.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "OmniraKit/Legacy/PunchState.h"
#include "OmniraKit/Legacy/ZVRendererStateOld.h"
#include "OmniraKit/Legacy/ZVSphericalRenderBufferCompletionDelegate.h"
#include "OmniraKit/Renderer/ZVFrameData.h"
#include "OmniraKit/Renderer/ZVRenderTexture.h"
#include "platform/foundation/Error.h"
#include "platform/gpu/Buffer.h"
#include "platform/gpu/CommandQueue.h"
#include "platform/gpu/SIMD.h"

class ZVERSStabilizationParser;
class ZVWarpSerializer;
class ZVNadirSerializer;

// The passes that a later build of this class brings.
inline constexpr int64_t kZVSphericalNewRenderBufferPassUnavailable = 15;

class ZVSphericalNewRenderBuffer : public std::enable_shared_from_this<ZVSphericalNewRenderBuffer> {
 public:
  static std::shared_ptr<ZVSphericalNewRenderBuffer> initWithState(std::shared_ptr<ZVRendererStateOld> state);

  // The textures of a stitch pass.
  void setupForStitch();
  // Copies the punch record into the uniform buffer of its kind (96 bytes for a single view, 2272
  // for motion blur), made on first use and rewritten in place.
  void updatePunchState(const std::shared_ptr<PunchState>& punchState);
  // Releases the frame's textures; the buffer stays usable.
  void free();
  // One stitch pass of the frame; the result also goes to the completion delegate.
  platform::ErrorPtr processPixelBuffersFromFrameData(const std::shared_ptr<ZVFrameData>& frameData, bool stitched);
  // One render pass of `renderTexture`; the result also goes to the completion delegate.
  platform::ErrorPtr render();

  std::shared_ptr<ZVRendererStateOld> renderState() const;
  void setRenderState(std::shared_ptr<ZVRendererStateOld> state);
  const platform::gpu::CommandQueuePtr& commandQueue() const { return commandQueue_; }
  void setCommandQueue(platform::gpu::CommandQueuePtr queue) { commandQueue_ = std::move(queue); }
  bool debugExport() const { return debugExport_; }
  void setDebugExport(bool v) { debugExport_ = v; }
  bool stitch() const { return stitch_; }
  void setStitch(bool v) { stitch_ = v; }
  std::shared_ptr<ZVSphericalRenderBufferCompletionDelegate> completionDelegate() const {
    return completionDelegate_.lock();
  }
  void setCompletionDelegate(std::weak_ptr<ZVSphericalRenderBufferCompletionDelegate> d) {
    completionDelegate_ = std::move(d);
  }
  std::shared_ptr<ZVRenderTexture> renderTexture() const;
  void setRenderTexture(std::shared_ptr<ZVRenderTexture> texture);
  bool setReadyToPresent() const { return setReadyToPresent_; }
  void setSetReadyToPresent(bool v) { setReadyToPresent_ = v; }

  const platform::gpu::BufferPtr& punchUniformsBuffer() const { return punchUniformsBuffer_; }
  const platform::gpu::BufferPtr& motionBlurPunchUniformsBuffer() const { return motionBlurPunchUniformsBuffer_; }

  const platform::simd_float4x4& stabilizationMatrix() const { return stabilizationMatrix_; }
  void setStabilizationMatrix(const platform::simd_float4x4& m) { stabilizationMatrix_ = m; }
  const platform::simd_float4x4& IORIMatrix() const { return IORIMatrix_; }
  void setIORIMatrix(const platform::simd_float4x4& m) { IORIMatrix_ = m; }
  const std::shared_ptr<ZVERSStabilizationParser>& stabilizationParser() const { return stabilizationParser_; }
  void setStabilizationParser(std::shared_ptr<ZVERSStabilizationParser> p) { stabilizationParser_ = std::move(p); }
  std::optional<int64_t> ERSStabilizationArrayIndex() const { return ersStabilizationArrayIndex_; }
  void setERSStabilizationArrayIndex(std::optional<int64_t> i) { ersStabilizationArrayIndex_ = i; }
  const platform::Value& EACOverlapScales() const { return eacOverlapScales_; }
  void setEACOverlapScales(platform::Value v) { eacOverlapScales_ = std::move(v); }
  const std::shared_ptr<ZVWarpSerializer>& warpSerializer() const { return warpSerializer_; }
  void setWarpSerializer(std::shared_ptr<ZVWarpSerializer> s) { warpSerializer_ = std::move(s); }
  std::optional<int64_t> warpFileFrameIndex() const { return warpFileFrameIndex_; }
  void setWarpFileFrameIndex(std::optional<int64_t> i) { warpFileFrameIndex_ = i; }
  const std::shared_ptr<ZVNadirSerializer>& nadirSerializer() const { return nadirSerializer_; }
  void setNadirSerializer(std::shared_ptr<ZVNadirSerializer> s) { nadirSerializer_ = std::move(s); }
  std::optional<int64_t> nadirFileFrameIndex() const { return nadirFileFrameIndex_; }
  void setNadirFileFrameIndex(std::optional<int64_t> i) { nadirFileFrameIndex_ = i; }

 private:
  ZVSphericalNewRenderBuffer() = default;
  platform::ErrorPtr finish(platform::ErrorPtr error);

  // The snapshot and render texture are handed over between the pool and the pass's thread.
  mutable std::mutex mutex_;
  std::shared_ptr<ZVRendererStateOld> renderState_;
  std::shared_ptr<ZVRenderTexture> renderTexture_;

  platform::gpu::CommandQueuePtr commandQueue_;
  bool debugExport_ = false;
  bool stitch_ = false;
  bool setReadyToPresent_ = false;
  std::weak_ptr<ZVSphericalRenderBufferCompletionDelegate> completionDelegate_;
  platform::gpu::BufferPtr punchUniformsBuffer_;
  platform::gpu::BufferPtr motionBlurPunchUniformsBuffer_;

  platform::simd_float4x4 stabilizationMatrix_;
  platform::simd_float4x4 IORIMatrix_;
  std::shared_ptr<ZVERSStabilizationParser> stabilizationParser_;
  std::optional<int64_t> ersStabilizationArrayIndex_;
  platform::Value eacOverlapScales_;
  std::shared_ptr<ZVWarpSerializer> warpSerializer_;
  std::optional<int64_t> warpFileFrameIndex_;
  std::shared_ptr<ZVNadirSerializer> nadirSerializer_;
  std::optional<int64_t> nadirFileFrameIndex_;
};
