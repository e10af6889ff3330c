#pragma once
// The GPU stand-in: a compute device that runs on the CPU. It makes command queues, buffers,
// textures, pipelines, fences and shared events, and loads shader libraries from the process
// registry. A recording device makes the same objects, but its encoders log what they are asked
// (GPURecording) and its command buffers run nothing. Thread-safe.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/Error.h"
#include "platform/gpu/Buffer.h"
#include "platform/gpu/CommandQueue.h"
#include "platform/gpu/ComputePipelineState.h"
#include "platform/gpu/DepthStencilState.h"
#include "platform/gpu/Fence.h"
#include "platform/gpu/GPURecording.h"
#include "platform/gpu/Library.h"
#include "platform/gpu/RenderPipelineState.h"
#include "platform/gpu/SharedEvent.h"
#include "platform/gpu/Texture.h"

namespace platform::gpu {

inline constexpr std::string_view kLibraryErrorDomain = "platform.gpu.Library";
inline constexpr int64_t kLibraryErrorNotFound = 1;
inline constexpr std::string_view kPipelineErrorDomain = "platform.gpu.Pipeline";
inline constexpr int64_t kPipelineErrorInvalidFunction = 1;

class Device : public std::enable_shared_from_this<Device> {
 public:
  // The process's CPU device, the same one on every call.
  static std::shared_ptr<Device> createSystemDefault();
  // A new recording device.
  static std::shared_ptr<Device> createRecording();

  const std::string& name() const { return name_; }
  // The macOS GPU family 1 feature sets up to version 3 (10000 to 10003): what the renderer asks
  // before it dispatches exact grids, which this device runs.
  bool supportsFeatureSet(uint64_t featureSet) const { return featureSet >= 10000 && featureSet <= 10003; }
  // Null on the CPU device.
  GPURecording* recording() const { return recording_.get(); }

  CommandQueuePtr newCommandQueue();
  BufferPtr newBuffer(size_t length, uint32_t options = kResourceStorageModeShared);
  BufferPtr newBuffer(const void* bytes, size_t length, uint32_t options = kResourceStorageModeShared);
  TexturePtr newTexture(const TextureDescriptor& descriptor);
  // The library registered under the bundle's name, or none with an error of kLibraryErrorDomain.
  LibraryPtr newDefaultLibrary(std::string_view bundle, ErrorPtr* error = nullptr);
  // None, with an error, for no function or one of the wrong kind.
  ComputePipelineStatePtr newComputePipelineState(const FunctionPtr& function, ErrorPtr* error = nullptr);
  RenderPipelineStatePtr newRenderPipelineState(const RenderPipelineDescriptor& descriptor, ErrorPtr* error = nullptr);
  DepthStencilStatePtr newDepthStencilState(const DepthStencilDescriptor& descriptor);
  FencePtr newFence();
  SharedEventPtr newSharedEvent();

 private:
  Device(std::string name, std::shared_ptr<GPURecording> recording)
      : name_(std::move(name)), recording_(std::move(recording)) {}

  std::string name_;
  std::shared_ptr<GPURecording> recording_;
};
using DevicePtr = std::shared_ptr<Device>;

}  // namespace platform::gpu
