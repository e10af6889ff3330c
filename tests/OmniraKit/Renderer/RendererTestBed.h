#pragma once
// A renderer's shared state for step and kernel tests: the state manager over the CPU device or a
// recording one, with a texture pool, and helpers to read what a recording device was asked.

#include <memory>
#include <string>
#include <vector>

#include "OmniraKit/Renderer/ZVRendererStateManager.h"
#include "platform/gpu/CommandBuffer.h"
#include "platform/gpu/CommandQueue.h"

struct RendererTestBed {
  explicit RendererTestBed(bool recording, platform::Value eacOverlapScales = {},
                           int64_t destinationType = ZVRendererDestinationTypePixelBuffer)
      : device(recording ? platform::gpu::Device::createRecording() : platform::gpu::Device::createSystemDefault()),
        metalState(ZVRendererMetalState::initWithDevice(device)),
        textureManager(ZVTextureManager::initWithDevice(device)),
        stateManager(ZVRendererStateManager::create(
            metalState, textureManager, std::make_shared<ZVRendererInputBundle>(std::move(eacOverlapScales)),
            std::make_shared<ZVRendererDestination>(destinationType))),
        queue(device->newCommandQueue()) {}

  platform::gpu::CommandBufferPtr commandBuffer() const { return queue->commandBuffer(); }
  std::vector<platform::gpu::RecordedPass> passes() const { return device->recording()->passes(); }
  std::vector<std::string> labels() const {
    std::vector<std::string> out;
    for (const auto& pass : passes()) out.push_back(pass.label);
    return out;
  }
  // A labelled 2-D or cube texture of the CPU or recording device.
  platform::gpu::TexturePtr texture(const std::string& label, platform::gpu::PixelFormat format, uint32_t width,
                                    uint32_t height) const {
    return labelled(device->newTexture(platform::gpu::TextureDescriptor::texture2D(format, width, height)), label);
  }
  platform::gpu::TexturePtr cube(const std::string& label, platform::gpu::PixelFormat format, uint32_t size) const {
    return labelled(device->newTexture(platform::gpu::TextureDescriptor::textureCube(format, size)), label);
  }
  static platform::gpu::TexturePtr labelled(platform::gpu::TexturePtr t, const std::string& label) {
    if (t) t->setLabel(label);
    return t;
  }

  platform::gpu::DevicePtr device;
  std::shared_ptr<ZVRendererMetalState> metalState;
  std::shared_ptr<ZVTextureManager> textureManager;
  std::shared_ptr<ZVRendererStateManager> stateManager;
  platform::gpu::CommandQueuePtr queue;
};
