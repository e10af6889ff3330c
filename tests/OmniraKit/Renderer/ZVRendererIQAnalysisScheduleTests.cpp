/*
 * Tests when a frame's picture analysis is due and how CPU white balance work is placed between
 * the steps of a GPU command buffer. The choice compares the frame time with the time of the last
 * analysis, kept in the state, and moves that time on. The encoded work runs on the schedule's own
 * queue and signals an event, so that later steps read its results. The state has to be alive when
 * the GPU gets there for the work to happen, while the wait is released either way.
 */
#include "OmniraKit/Renderer/ZVRendererIQAnalysisSchedule.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <vector>

namespace {

using Analysis = ZVRendererIQAnalysisSchedule::Analysis;

std::shared_ptr<ZVRendererIQState> iqState() {
  auto metal = ZVRendererMetalState::initWithDevice(platform::gpu::Device::createSystemDefault());
  return ZVRendererIQState::initWithMetalState(metal, std::make_shared<ZVRendererIQTextures>(), {1344, 1344}, {});
}

TEST(ZVRendererIQAnalysisSchedule, AnalysisIsDueAfterMoreThanANinetiethOfASecond) {
  // The rows are one sequence on one state, so their order matters: 0.09 is measured from the
  // analysis at 0.0, not from the frame at 0.05. A gap of 0.15 gives a plain update, and one of
  // 0.25 (from 0.15 to 0.40) also resets.
  auto state = iqState();
  struct {
    double time;
    Analysis analysis;
    double lastAnalysis;
  } const frames[] = {
      {0.0, Analysis::UpdateWithReset, 0.0},  // the first frame always
      {0.05, Analysis::Reuse, 0.0},
      {0.09, Analysis::Reuse, 0.0},
      {0.15, Analysis::Update, 0.15},
      {0.40, Analysis::UpdateWithReset, 0.40},
      {0.25, Analysis::Update, 0.25},  // backwards counts the same
      {-1.0, Analysis::UpdateWithReset, -1.0},
  };
  for (const auto& f : frames) {
    EXPECT_EQ(ZVRendererIQAnalysisSchedule::analysisForFrameTime(*state, f.time), f.analysis) << f.time;
    EXPECT_EQ(state->previousTimeInSeconds(), f.lastAnalysis) << f.time;
  }
}

TEST(ZVRendererIQAnalysisSchedule, PassesAfterTheWaitReadTheNewWhiteBalance) {
  auto device = platform::gpu::Device::createSystemDefault();
  auto state = iqState();
  auto params = std::make_shared<ZVNewIQPostStitchParams>();
  // The parameter buffer has to exist before awbParamsBuffer() is captured below, because that
  // happens before any analysis has run.
  state->createAWBParamsBufferForPostStitchParams(params);
  const ZVAWBAndColorCorrection before = state->awbState()->awbAndColorCorrection();

  // What the blit leaves in the statistics copy: a strong blue cast.
  auto stats = device->newBuffer(ZVRendererAWBState::kStatsBufferLength);
  auto queue = device->newCommandQueue();
  auto commandBuffer = queue->commandBuffer();
  commandBuffer->addStep([stats] {
    auto* s = static_cast<uint16_t*>(stats->contents());
    for (int i = 0; i < 1350; ++i) {
      s[4 * i] = 9000;
      s[4 * i + 1] = 20000;
      s[4 * i + 2] = 36000;
      s[4 * i + 3] = 65535;
    }
    return std::string();
  });

  ZVRendererIQAnalysisSchedule schedule("com.zelvo.tests.iqAnalysis");
  // Atomic because the callback writes it on the schedule's queue while this thread reads it.
  std::atomic<bool> ranOnListenerQueue{false};
  ASSERT_TRUE(schedule.encodeWhiteBalanceUpdate(commandBuffer, device, state, stats, nullptr, params, true, [&] {
    ranOnListenerQueue = schedule.dispatchQueue()->isCurrent();
  }));
  std::vector<uint8_t> seenAfterWait(80);
  const auto awbBuffer = params->awbParamsBuffer();
  commandBuffer->addStep([&] {
    std::memcpy(seenAfterWait.data(), awbBuffer->contents(), 80);
    return std::string();
  });
  commandBuffer->commit();
  commandBuffer->waitUntilCompleted();

  EXPECT_EQ(commandBuffer->status(), platform::gpu::CommandBufferStatus::Completed);
  EXPECT_TRUE(ranOnListenerQueue);
  EXPECT_EQ(schedule.coordinationEvent()->signaledValue(), ZVRendererIQAnalysisSchedule::kResultsReady);
  const ZVAWBAndColorCorrection after = state->awbState()->awbAndColorCorrection();
  EXPECT_NE(std::memcmp(&before, &after, 80), 0) << "the white balance changed the block";
  EXPECT_EQ(std::memcmp(seenAfterWait.data(), &after, 80), 0) << "the pass after the wait saw the new block";
  // Each record has four 16-bit words and the third is 36000, so a match at index 1349 shows that
  // the copy reached the last of the 1350 records.
  EXPECT_EQ(state->awbState()->awbStats().b[1349], 36000);
}

TEST(ZVRendererIQAnalysisSchedule, AStateGoneBeforeTheGPUGetsThereOnlyReleasesTheWait) {
  auto device = platform::gpu::Device::createSystemDefault();
  auto state = iqState();
  ZVRendererIQAnalysisSchedule schedule("com.zelvo.tests.iqAnalysis");
  auto commandBuffer = device->newCommandQueue()->commandBuffer();
  bool afterRan = false;
  ASSERT_TRUE(schedule.encodeWhiteBalanceUpdate(commandBuffer, device, state, nullptr, nullptr, nullptr, false,
                                                [&] { afterRan = true; }));
  const auto firstEvent = schedule.coordinationEvent();
  // Drops the test's reference before the commit. The encoded work must not keep the state alive,
  // or the callback would run.
  state.reset();
  commandBuffer->commit();
  commandBuffer->waitUntilCompleted();
  EXPECT_EQ(commandBuffer->status(), platform::gpu::CommandBufferStatus::Completed);
  EXPECT_FALSE(afterRan);

  // Every analysis has its own event and listener on the one queue.
  auto next = device->newCommandQueue()->commandBuffer();
  const auto queue = schedule.dispatchQueue();
  ASSERT_TRUE(schedule.encodeCPUWork(next, device, nullptr));
  EXPECT_NE(schedule.coordinationEvent(), firstEvent);
  EXPECT_EQ(schedule.dispatchQueue(), queue);
  next->commit();
  next->waitUntilCompleted();
  EXPECT_FALSE(schedule.encodeCPUWork(nullptr, device, nullptr));
}

}  // namespace
