#pragma once
// A vertex and fragment function pair ready to draw, with the attachment formats it was made for.

#include <memory>

#include "platform/gpu/RenderPipelineDescriptor.h"

namespace platform::gpu {

class RenderPipelineState {
 public:
  explicit RenderPipelineState(RenderPipelineDescriptor descriptor) : descriptor_(std::move(descriptor)) {}

  const std::string& label() const { return descriptor_.label; }
  const FunctionPtr& vertexFunction() const { return descriptor_.vertexFunction; }
  const FunctionPtr& fragmentFunction() const { return descriptor_.fragmentFunction; }
  PixelFormat colorAttachmentPixelFormat(size_t index) const {
    return index < descriptor_.colorAttachmentPixelFormats.size() ? descriptor_.colorAttachmentPixelFormats[index]
                                                                  : PixelFormat::Invalid;
  }

 private:
  RenderPipelineDescriptor descriptor_;
};
using RenderPipelineStatePtr = std::shared_ptr<const RenderPipelineState>;

}  // namespace platform::gpu
