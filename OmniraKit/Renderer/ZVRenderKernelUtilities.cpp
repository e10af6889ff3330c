/*
 * Sizes the grid of a compute pass and encodes it. Both dispatchCommandEncoder() overloads read
 * the pipeline's limits, let dispatchFor() choose the form and pass the result to encode(); they
 * differ in depth, 1 for a flat destination and 6 for a cube.
 */
#include "OmniraKit/Renderer/ZVRenderKernelUtilities.h"

#include <algorithm>

namespace {

constexpr uint64_t kMacGPUFamily1V3 = 10003;

// Clamps rather than wraps, so a non-zero size never becomes zero.
uint32_t narrow(uint64_t v) { return static_cast<uint32_t>(std::min<uint64_t>(v, UINT32_MAX)); }

void encode(platform::gpu::ComputeCommandEncoder& encoder, const ZVRenderKernelUtilities::Dispatch& d) {
  // A zero width marks the empty dispatch that dispatchFor() returns when there is nothing to run.
  if (d.size.width == 0) return;
  if (d.threads)
    encoder.dispatchThreads(d.size, d.threadsPerThreadgroup);
  else
    encoder.dispatchThreadgroups(d.size, d.threadsPerThreadgroup);
}

}  // namespace

bool ZVRenderKernelUtilities::checkForDispatchThreadsSupportForDevice(const platform::gpu::DevicePtr& device) {
  return device && device->supportsFeatureSet(kMacGPUFamily1V3);
}

ZVRenderKernelUtilities::Dispatch ZVRenderKernelUtilities::dispatchFor(uint32_t w, uint32_t maxThreads, uint64_t width,
                                                                       uint64_t height, uint32_t depth, bool support) {
  if (w == 0 || width == 0 || height == 0 || depth == 0) return {};
  // Rows per group: a width of 32 and a limit of 512 give 16.
  const uint64_t q = maxThreads / w;
  if (q == 0) return {};
  const uint64_t h = std::min(q, height);
  if (support && q <= height) return {true, {narrow(width), narrow(height), depth}, {w, narrow(q), 1}};
  // Rounds up to cover the edges: 1920 × 1080 in 32 × 16 groups takes 60 × 68, reaching row 1088.
  // A destination only 10 high gets groups 10 high.
  return {false, {narrow((width + w - 1) / w), narrow((height + h - 1) / h), depth}, {w, narrow(h), 1}};
}

void ZVRenderKernelUtilities::dispatchCommandEncoder(platform::gpu::ComputeCommandEncoder& encoder,
                                                     const platform::gpu::ComputePipelineState& pipeline,
                                                     uint64_t width, uint64_t height, bool support) {
  encode(encoder, dispatchFor(pipeline.threadExecutionWidth(), pipeline.maxTotalThreadsPerThreadgroup(), width, height,
                              1, support));
}

void ZVRenderKernelUtilities::dispatchCommandEncoder(platform::gpu::ComputeCommandEncoder& encoder,
                                                     const platform::gpu::ComputePipelineState& pipeline,
                                                     uint64_t size, bool support) {
  encode(encoder,
         dispatchFor(pipeline.threadExecutionWidth(), pipeline.maxTotalThreadsPerThreadgroup(), size, size, 6, support));
}
