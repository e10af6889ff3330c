#pragma once
// When and where a frame's image-quality analysis runs. A full analysis is due when the frame's
// media time moved more than 0.09 s from the last one (a move of more than 0.18 s, either way,
// also restarts the white balance's smoothing); other frames reuse the last results. A due
// analysis hands the GPU's statistics copy to the CPU inside the frame's own command buffer: the
// buffer signals a shared event to 1, the event's listener queue runs the white balance (and
// what the caller adds) and sets the event to 2, and the buffer waits for 2 before the passes
// that read the results. Made and driven from the render thread; the CPU work runs on its one
// serial listener queue, so two analyses never overlap.

#include <functional>
#include <memory>
#include <string>

#include "OmniraKit/Renderer/ZVNewIQPostStitchParams.h"
#include "OmniraKit/Renderer/ZVRendererIQState.h"
#include "OmniraKit/Renderer/ZVSphericalImageParams.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/gpu/CommandBuffer.h"
#include "platform/gpu/Device.h"
#include "platform/gpu/SharedEvent.h"
#include "platform/gpu/SharedEventListener.h"

class ZVRendererIQAnalysisSchedule {
 public:
  enum class Analysis { Reuse, Update, UpdateWithReset };
  static constexpr double kAnalysisInterval = 0.09;
  static constexpr double kResetInterval = 0.18;
  // The values the command buffer signals and then waits for.
  static constexpr uint64_t kStatisticsReady = 1;
  static constexpr uint64_t kResultsReady = 2;

  // The listener queue is made on the first analysis, with this label.
  explicit ZVRendererIQAnalysisSchedule(std::string queueLabel) : queueLabel_(std::move(queueLabel)) {}

  // What the frame at `frameTime` needs; a due analysis becomes the state's last analysis time.
  static Analysis analysisForFrameTime(ZVRendererIQState& state, double frameTime);
  // The last white balance into the parameters again, and the LUT choice.
  static void reuseLastAnalysis(ZVRendererIQState& state, const std::shared_ptr<ZVNewIQPostStitchParams>& params);

  // A new shared event and listener; `work` runs on the listener queue once the command buffer
  // has signalled kStatisticsReady, and the buffer goes on past its wait once `work` is done.
  // False, with nothing encoded, when the device gives no event.
  bool encodeCPUWork(const platform::gpu::CommandBufferPtr& commandBuffer, const platform::gpu::DevicePtr& device,
                     std::function<void()> work);
  // encodeCPUWork() with the white balance of `statsBuffer` (the GPU's copy of the statistics
  // thumbnail, kept alive until read), then `afterWhiteBalance` when given. The state is held
  // weakly: once it is gone, the GPU is only released.
  bool encodeWhiteBalanceUpdate(const platform::gpu::CommandBufferPtr& commandBuffer,
                                const platform::gpu::DevicePtr& device, const std::shared_ptr<ZVRendererIQState>& state,
                                platform::gpu::BufferPtr statsBuffer,
                                std::shared_ptr<ZVSphericalImageParams> sphericalImageParams,
                                std::shared_ptr<ZVNewIQPostStitchParams> postStitchParams, bool needsReset,
                                std::function<void()> afterWhiteBalance = nullptr);

  const platform::gpu::SharedEventPtr& coordinationEvent() const { return coordinationEvent_; }
  const platform::gpu::SharedEventListenerPtr& sharedEventListener() const { return sharedEventListener_; }
  const platform::DispatchQueuePtr& dispatchQueue() const { return queue_; }

 private:
  std::string queueLabel_;
  platform::DispatchQueuePtr queue_;
  platform::gpu::SharedEventPtr coordinationEvent_;
  platform::gpu::SharedEventListenerPtr sharedEventListener_;
};
