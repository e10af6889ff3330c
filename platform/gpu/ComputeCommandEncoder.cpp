/*
 * Checks each dispatch while encoding and adds it as a step that later runs the kernel over the
 * grid in bands of rows. A dispatch that cannot run adds a failing step instead, so the error
 * surfaces when the buffer runs.
 */
#include "platform/gpu/ComputeCommandEncoder.h"

#include <algorithm>

namespace platform::gpu {
namespace {

std::string sizeText(Size3 s) {
  return std::to_string(s.width) + "x" + std::to_string(s.height) + "x" + std::to_string(s.depth);
}

}  // namespace

void ComputeCommandEncoder::dispatchThreads(Size3 threads, Size3 group) {
  dispatch(threads, group, "dispatchThreads " + sizeText(threads) + " " + sizeText(group));
}

void ComputeCommandEncoder::dispatchThreadgroups(Size3 groups, Size3 group) {
  // 3x2x1 groups of 8x8x1 threads make a grid of 24x16x1.
  const Size3 grid{groups.width * group.width, groups.height * group.height, groups.depth * group.depth};
  dispatch(grid, group, "dispatchThreadgroups " + sizeText(groups) + " " + sizeText(group));
}

void ComputeCommandEncoder::dispatch(Size3 grid, Size3 group, std::string description) {
  if (recording()) {
    if (pipeline_ && pipeline_->function()) recorded_.pipeline = pipeline_->function()->name();
    recordWork(std::move(description));
    return;
  }
  // Widened first so the product is formed in 64 bits.
  const uint64_t groupThreads = uint64_t{group.width} * group.height * group.depth;
  if (!pipeline_ || !pipeline_->function() || !pipeline_->function()->computeKernel()) {
    buffer_->addStep([] { return std::string("compute dispatch without a pipeline"); });
    return;
  }
  if (groupThreads == 0 || groupThreads > pipeline_->maxTotalThreadsPerThreadgroup()) {
    buffer_->addStep([n = groupThreads] { return "thread group of " + std::to_string(n) + " threads"; });
    return;
  }
  ArgumentTable arguments = bindings_;
  // The copy still shares the encoder's failure record; a fresh one keeps dispatches from
  // reporting each other's failures.
  arguments.resetFailure();
  buffer_->addStep([pipeline = pipeline_, arguments, grid] {
    return runGrid(pipeline->function()->computeKernel(), arguments, grid);
  });
}

std::string ComputeCommandEncoder::runGrid(const ComputeKernel& kernel, const ArgumentTable& arguments, Size3 grid) {
  // An empty grid succeeds without calling the kernel, and the divisions by height below never see
  // 0.
  if (grid.width == 0 || grid.height == 0 || grid.depth == 0) return {};
  const uint32_t rows = grid.height * grid.depth;
  return runBands(arguments, rows, [&](uint32_t first, uint32_t end) {
    // A band may cross from one slice into the next.
    while (first < end) {
      const uint32_t slice = first / grid.height;
      const uint32_t y = first % grid.height;
      // With height 10, the band 8 to 24 becomes rows 8 to 10 of slice 0, 0 to 10 of slice 1 and 0
      // to 4 of slice 2, ends excluded.
      const uint32_t stop = std::min(end - first, grid.height - y);
      kernel(arguments, ComputeRows{grid.width, y, y + stop, slice});
      first += stop;
    }
  });
}

}  // namespace platform::gpu
