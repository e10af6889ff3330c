#pragma once
// A depth test set-up, kept as asked: the render passes here draw one full-screen quad with no
// depth attachment, so it changes nothing they draw.

#include <memory>

namespace platform::gpu {

enum class CompareFunction : uint32_t { Never = 0, Less = 1, Equal = 2, LessEqual = 3, Greater = 4, NotEqual = 5, GreaterEqual = 6, Always = 7 };

struct DepthStencilDescriptor {
  CompareFunction depthCompareFunction = CompareFunction::Always;
  bool depthWriteEnabled = false;
};

class DepthStencilState {
 public:
  explicit DepthStencilState(DepthStencilDescriptor descriptor) : descriptor_(descriptor) {}
  CompareFunction depthCompareFunction() const { return descriptor_.depthCompareFunction; }
  bool depthWriteEnabled() const { return descriptor_.depthWriteEnabled; }

 private:
  DepthStencilDescriptor descriptor_;
};
using DepthStencilStatePtr = std::shared_ptr<const DepthStencilState>;

}  // namespace platform::gpu
