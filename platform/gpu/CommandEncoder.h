#pragma once
// What every encoder shares: its command buffer, its label, the bindings its functions see, fences
// and, on a recording device, the pass it records (bindings by index, work in order), handed to
// the buffer at the end.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/gpu/ArgumentTable.h"
#include "platform/gpu/Buffer.h"
#include "platform/gpu/CommandBuffer.h"
#include "platform/gpu/Fence.h"
#include "platform/gpu/GPURecording.h"
#include "platform/gpu/Texture.h"

namespace platform::gpu {

class CommandEncoder {
 public:
  const std::string& label() const { return label_; }
  void setLabel(std::string label) { label_ = std::move(label); }

  void waitForFence(const FencePtr& fence);
  void updateFence(const FencePtr& fence);
  void endEncoding();

 protected:
  // `kind` names the recorded pass: "compute", "render", "blit".
  CommandEncoder(CommandBufferPtr buffer, std::string kind) : buffer_(std::move(buffer)), kind_(std::move(kind)) {}
  ~CommandEncoder() = default;

  bool recording() const { return buffer_->recording() != nullptr; }
  // Bind into `bindings_` and, when recording, record the binding; a buffer and bytes share an
  // index, so each replaces the other.
  void bindTexture(TexturePtr texture, size_t index);
  void bindBuffer(BufferPtr buffer, size_t offset, size_t index);
  void bindBytes(const void* bytes, size_t length, size_t index);
  void recordWork(std::string work);
  // Runs band(first, end) over [0, rows) in bands on the fork-join pool; a band that throws
  // fails `arguments`, whose failure comes back as the answer.
  static std::string runBands(const ArgumentTable& arguments, uint32_t rows,
                              const std::function<void(uint32_t first, uint32_t end)>& band);
  // A resource as the recording names it.
  template <typename Resource>
  static std::string labelOf(const std::shared_ptr<Resource>& resource) {
    return resource ? resource->label() : "(none)";
  }

  CommandBufferPtr buffer_;
  ArgumentTable bindings_;  // a compute pass's, or a render pass's fragment stage
  RecordedPass recorded_;

 private:
  std::string kind_;
  std::string label_;
  bool ended_ = false;
};

}  // namespace platform::gpu
