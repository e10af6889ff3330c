/*
 * Runs the older mask generator on the CPU-backed device and checks what it draws and what it
 * reports. Bed builds the generator from a shared Metal state, and Outcome records how often its
 * completion ran and with what error. Generation is asynchronous once commands are submitted, so a
 * test drains the stitch queue before it reads a result that depends on the GPU. A recording state
 * logs passes so they can be counted by pipeline name, while a plain state runs the shaders and
 * can make one fail.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "OmniraKit/Legacy/LegacyTestBed.h"
#include "OmniraKit/Legacy/ZVSphericalMaskGeneratorOld.h"
#include "OmniraKit/Renderer/ZVRendererOptionKeys.h"
#include "platform/gpu/CommandQueue.h"

namespace {

struct Bed {
  explicit Bed(std::shared_ptr<ZVRendererMetalState> s) : state(std::move(s)) {
    textureManager = ZVTextureManager::initWithDevice(state->device());
    kernels = ZVRendererKernels::initWithMetalDevice(state->device(), state->defaultLibrary());
  }
  // The levels value becomes the working texture's mip level count, and the multiband flag is the
  // one renderer option set, so these two decide how many blur passes to expect.
  std::shared_ptr<ZVSphericalMaskGeneratorOld> generator(bool multiband, float levels, double width = 64) {
    auto texture = std::make_shared<ZVSphericalWorkingTextureState>(platform::Size{width, width},
                                                                    platform::Size{width, width});
    texture->setTextureSize({width, width});
    texture->setMipMapScaleValue(2);
    texture->setNumberOfMipMapLevels(levels);
    platform::Value options = platform::Value::dictionary({});
    (*options.dictionaryPtr())[kZVRendererMultibandKey] = platform::Value(multiband);
    auto settings = std::make_shared<ZVRendererStitchSettings>(1, 0, false, true, 1, platform::Value(), options);
    return ZVSphericalMaskGeneratorOld::initWithTextureManager(textureManager, kernels, state, texture, settings);
  }
  std::shared_ptr<ZVRendererMetalState> state;
  std::shared_ptr<ZVTextureManager> textureManager;
  std::shared_ptr<ZVRendererKernels> kernels;
};

// What one generation told its completion.
struct Outcome {
  std::atomic<int> calls{0};
  platform::ErrorPtr error;
  ZVSphericalMaskGeneratorOld::Completion completion() {
    // The closure keeps a raw pointer to this Outcome, which must therefore outlive the
    // generation, even where the generator itself does not. The error is stored before the atomic
    // count rises, so a reader that sees the new count also sees the error.
    return [this](const platform::ErrorPtr& e) {
      error = e;
      ++calls;
    };
  }
};

TEST(ZVSphericalMaskGeneratorOld, DrawsTheMaskAndOneBlurPerCoarserLevelWithMultiband) {
  struct Case {
    bool multiband;
    float levels;
    size_t blurs;
  };
  // Level 0 is the mask itself and needs no blur, so 5 levels give 4 blurs and 1 level gives none.
  // Without multiband even 5 levels give none.
  for (const Case c : {Case{false, 5, 0}, Case{true, 1, 0}, Case{true, 5, 4}}) {
    SCOPED_TRACE(testing::Message() << "multiband " << c.multiband << ", levels " << c.levels);
    Bed bed(legacytest::metalState(true));
    const auto g = bed.generator(c.multiband, c.levels);
    ASSERT_TRUE(g);
    EXPECT_FALSE(g->maskGenerated());
    EXPECT_FALSE(g->maskCreationCubePipelineState()) << "built on first use";
    Outcome outcome;
    g->generateMaskWithCompletion(outcome.completion());
    legacytest::drainStitchQueue(*bed.state);
    ASSERT_EQ(outcome.calls, 1);
    EXPECT_FALSE(outcome.error);
    EXPECT_TRUE(g->maskGenerated());
    size_t masks = 0, blurs = 0;
    for (const auto& pass : bed.state->device()->recording()->passes()) {
      if (pass.pipeline == "vertexPassthrough/fragmentShaderCreateMaskCube") ++masks;
      if (pass.pipeline == "vertexTransformCubeFace/fragmentShaderGaussian3x3Cube") ++blurs;
    }
    EXPECT_EQ(masks, 1u);
    EXPECT_EQ(blurs, c.blurs);
  }
}

TEST(ZVSphericalMaskGeneratorOld, AMissingShaderFunctionCompletesOnceWithAnErrorAndNoMask) {
  // The list names the functions left out of the library copy, so the pipeline for the mask cannot
  // be built.
  Bed bed(legacytest::metalState(false, legacytest::libraryCopy("LegacyNoMaskShader", {"fragmentShaderCreateMaskCube"})));
  const auto g = bed.generator(true, 3);
  Outcome outcome;
  g->generateMaskWithCompletion(outcome.completion());
  EXPECT_EQ(outcome.calls, 1) << "at once: nothing was submitted";
  EXPECT_TRUE(outcome.error);
  EXPECT_FALSE(g->maskGenerated());
  legacytest::drainStitchQueue(*bed.state);
  EXPECT_EQ(outcome.calls, 1);
}

TEST(ZVSphericalMaskGeneratorOld, AFailedCommandBufferReportsItsErrorAndLeavesTheMaskNotGenerated) {
  // The third argument lists functions that are present but fail when run, so the error comes from
  // the command buffer and not from building the pipeline. The state must not be a recording one,
  // as that runs no shader.
  Bed bed(legacytest::metalState(
      false, legacytest::libraryCopy("LegacyFailingMaskShader", {}, {"fragmentShaderCreateMaskCube"})));
  const auto g = bed.generator(false, 1, 16);
  Outcome outcome;
  g->generateMaskWithCompletion(outcome.completion());
  legacytest::drainStitchQueue(*bed.state);
  ASSERT_EQ(outcome.calls, 1);
  ASSERT_TRUE(outcome.error);
  EXPECT_NE(platform::describeError(outcome.error).find("mask shader failed"), std::string::npos);
  EXPECT_FALSE(g->maskGenerated()) << "no stitch may blend with an unfinished mask";
}

TEST(ZVSphericalMaskGeneratorOld, AGeneratorReleasedBeforeCompletionStillCallsTheCompletion) {
  Bed bed(legacytest::metalState(true));
  Outcome outcome;
  {
    // The gate holds the stitch queue, so the generator is certainly gone before its command
    // buffer completes. Outcome is declared outside this block because the completion still writes
    // to it after the reset.
    legacytest::StitchQueueGate gate(*bed.state);
    auto g = bed.generator(false, 1);
    g->generateMaskWithCompletion(outcome.completion());
    g.reset();
    gate.open();
  }
  legacytest::drainStitchQueue(*bed.state);
  EXPECT_EQ(outcome.calls, 1);
  EXPECT_FALSE(outcome.error);
}

}  // namespace
