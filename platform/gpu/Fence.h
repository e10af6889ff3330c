#pragma once
// Orders work between encoders. The command queues here run one encoder's work after the one
// before, so a fence has nothing left to order: it is kept for the recording device and callers.

#include <memory>
#include <string>

namespace platform::gpu {

class Fence {
 public:
  const std::string& label() const { return label_; }
  void setLabel(std::string label) { label_ = std::move(label); }

 private:
  std::string label_;
};
using FencePtr = std::shared_ptr<Fence>;

}  // namespace platform::gpu
