#pragma once
// A compute kernel ready to dispatch, with the thread-group limits the dispatch sizing reads.

#include <cstdint>
#include <memory>

#include "platform/gpu/Function.h"

namespace platform::gpu {

class ComputePipelineState {
 public:
  static constexpr uint32_t kThreadExecutionWidth = 32;
  static constexpr uint32_t kMaxTotalThreadsPerThreadgroup = 1024;

  explicit ComputePipelineState(FunctionPtr function) : function_(std::move(function)) {}

  const FunctionPtr& function() const { return function_; }
  uint32_t threadExecutionWidth() const { return kThreadExecutionWidth; }
  uint32_t maxTotalThreadsPerThreadgroup() const { return kMaxTotalThreadsPerThreadgroup; }

 private:
  FunctionPtr function_;
};
using ComputePipelineStatePtr = std::shared_ptr<const ComputePipelineState>;

}  // namespace platform::gpu
