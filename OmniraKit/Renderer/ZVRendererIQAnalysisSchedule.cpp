/*
 * Decides from media time whether a frame needs a new analysis, and fits the CPU part of one into
 * the frame's command buffer. encodeWhiteBalanceUpdate() wraps the white balance in a closure and
 * passes it to encodeCPUWork(), which does the event handling. Passes that read the results must
 * be encoded after either call returns.
 */
#include "OmniraKit/Renderer/ZVRendererIQAnalysisSchedule.h"

#include <cmath>

ZVRendererIQAnalysisSchedule::Analysis ZVRendererIQAnalysisSchedule::analysisForFrameTime(ZVRendererIQState& state,
                                                                                           double frameTime) {
  // The distance is to the last analysed frame, not the previous one, so short steps add up. After
  // an analysis at 1.00 s, frames at 1.03 and 1.06 reuse it, 1.10 updates, and a jump to 5.00
  // resets.
  const double dt = std::fabs(frameTime - state.previousTimeInSeconds());
  // Written as a negated test so that a NaN time also means reuse and is not stored as the last
  // analysis time.
  if (!(dt > kAnalysisInterval)) return Analysis::Reuse;
  state.updatePreviousTimeInSeconds(frameTime);
  return dt > kResetInterval ? Analysis::UpdateWithReset : Analysis::Update;
}

void ZVRendererIQAnalysisSchedule::reuseLastAnalysis(ZVRendererIQState& state,
                                                     const std::shared_ptr<ZVNewIQPostStitchParams>& params) {
  state.updateAWBScalesAndColorCorrectionMatrixToPostStitchParams(params);
  state.iq3DLutAnalysisToPostStitchParams(params);
}

bool ZVRendererIQAnalysisSchedule::encodeCPUWork(const platform::gpu::CommandBufferPtr& commandBuffer,
                                                 const platform::gpu::DevicePtr& device, std::function<void()> work) {
  if (!commandBuffer || !device) return false;
  // Kept in a local until it is known to exist, so a failure leaves the members of the last
  // analysis untouched.
  platform::gpu::SharedEventPtr event = device->newSharedEvent();
  if (!event) return false;
  if (!queue_) queue_ = platform::DispatchQueue::createSerial(queueLabel_);
  coordinationEvent_ = event;
  sharedEventListener_ = platform::gpu::SharedEventListener::create(queue_);
  coordinationEvent_->notifyListener(sharedEventListener_, kStatisticsReady,
                                     [work = std::move(work)](platform::gpu::SharedEvent& e, uint64_t) {
                                       if (work) work();
                                       // Set even when `work` is empty; without it the command
                                       // buffer would stay at its wait.
                                       e.setSignaledValue(kResultsReady);
                                     });
  commandBuffer->encodeSignalEvent(coordinationEvent_, kStatisticsReady);
  commandBuffer->encodeWaitForEvent(coordinationEvent_, kResultsReady);
  return true;
}

bool ZVRendererIQAnalysisSchedule::encodeWhiteBalanceUpdate(
    const platform::gpu::CommandBufferPtr& commandBuffer, const platform::gpu::DevicePtr& device,
    const std::shared_ptr<ZVRendererIQState>& state, platform::gpu::BufferPtr statsBuffer,
    std::shared_ptr<ZVSphericalImageParams> sphericalImageParams,
    std::shared_ptr<ZVNewIQPostStitchParams> postStitchParams, bool needsReset,
    std::function<void()> afterWhiteBalance) {
  std::weak_ptr<ZVRendererIQState> weakState = state;
  return encodeCPUWork(commandBuffer, device,
                       [weakState, statsBuffer = std::move(statsBuffer), imageParams = std::move(sphericalImageParams),
                        params = std::move(postStitchParams), needsReset,
                        after = std::move(afterWhiteBalance)] {
                         const std::shared_ptr<ZVRendererIQState> s = weakState.lock();
                         // Leaving here skips `after` too, but returns into the handler of
                         // encodeCPUWork(), which still releases the GPU.
                         if (!s) return;
                         s->updateAWBWithStatsBuffer(statsBuffer, imageParams, params, needsReset);
                         // Runs before the event advances, so whatever it writes is also ready for
                         // the passes behind the wait.
                         if (after) after();
                       });
}
