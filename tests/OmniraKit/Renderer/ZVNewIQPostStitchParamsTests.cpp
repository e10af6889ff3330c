#include "OmniraKit/Renderer/ZVNewIQPostStitchParams.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/gpu/Device.h"

namespace {

// The white balance (on its listener queue) and the render thread may both find the block
// missing on the first frame: one buffer must come of it, or one side writes where no pass reads.
TEST(ZVNewIQPostStitchParams, TheAWBBlockIsMadeOnceWhoeverAsksFirst) {
  auto params = std::make_shared<ZVNewIQPostStitchParams>();
  auto device = platform::gpu::Device::createSystemDefault();
  std::atomic<int> made{0};
  std::vector<platform::gpu::BufferPtr> seen(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&, i] {
      seen[i] = params->ensureAwbParamsBuffer([&] {
        ++made;
        return device->newBuffer(80);
      });
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(made, 1);
  for (const auto& buffer : seen) EXPECT_EQ(buffer, params->awbParamsBuffer());

  auto empty = std::make_shared<ZVNewIQPostStitchParams>();
  EXPECT_FALSE(empty->ensureAwbParamsBuffer([] { return platform::gpu::BufferPtr(); }));
  EXPECT_FALSE(empty->awbParamsBuffer()) << "a failed make leaves the field absent";
  EXPECT_FALSE(empty->interpolationWeightsBuffer());
  EXPECT_FALSE(empty->left3DLutTexture());
}

}  // namespace
