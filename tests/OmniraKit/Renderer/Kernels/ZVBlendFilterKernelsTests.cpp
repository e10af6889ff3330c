/*
 * Checks the blur, addition, LUT, tone-curve and effect kernels from two sides. The first cases
 * encode on a bed built with `true`, whose device records passes, and compare pipelines, labels,
 * bindings and the order of work with what is expected. The later ones share the fixture
 * `CPUKernelsTest`, whose bed is built with `false` and really runs the work: they fill small
 * textures, hand an encoding lambda to `run`, and read the result's bytes once it returns.
 * Expected pixels come from plain arithmetic on constant images or single-pixel impulses, so a
 * wrong weight, slot or border rule shows up as a definite number.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "OmniraKit/Renderer/Kernels/ZVAdditionKernel.h"
#include "OmniraKit/Renderer/Kernels/ZVEffect.h"
#include "OmniraKit/Renderer/Kernels/ZVGaussianBlurKernel.h"
#include "OmniraKit/Renderer/Kernels/ZVIQApplyToneCurve.h"
#include "OmniraKit/Renderer/Kernels/ZVIQLut3DKernel.h"
#include "OmniraKit/Renderer/RendererTestBed.h"

namespace {

using platform::gpu::PixelFormat;
using platform::gpu::TexturePtr;
using Bindings = std::map<size_t, std::string>;

// One instance of each kernel under test, all made from the same device and default library.
// Pipelines belong to the instance, so a test that needs to see them unbuilt has to start from a
// fresh `Kernels`.
struct Kernels {
  explicit Kernels(const RendererTestBed& bed)
      : gaussian(bed.device, bed.metalState->defaultLibrary(), true),
        addition(bed.device, bed.metalState->defaultLibrary(), true),
        lut(bed.device, bed.metalState->defaultLibrary(), true),
        curve(bed.device, bed.metalState->defaultLibrary(), true),
        effect(bed.device, bed.metalState->defaultLibrary(), true) {}
  ZVGaussianBlurKernel gaussian;
  ZVAdditionKernel addition;
  ZVIQLut3DKernel lut;
  ZVIQApplyToneCurve curve;
  ZVEffect effect;
};

// Every compute encoder: nothing for no destination, then one build on the first real encode.
TEST(ZVBlendFilterKernels, PipelinesAreBuiltLazilyOnceAndNeverForAnEmptyDestination) {
  RendererTestBed bed(true);
  Kernels k(bed);
  auto t = [&](const char* label) { return bed.texture(label, PixelFormat::RGBA8Unorm, 8, 8); };
  // Eight bytes hold two floats, one weight for each LUT in the two-LUT overload; the CPU test
  // further down fills a buffer of the same size with 0.25 and 0.75.
  auto weights = bed.device->newBuffer(8);
  using Encode = std::function<void(const TexturePtr& destination)>;
  using Pipeline = std::function<platform::gpu::ComputePipelineStatePtr()>;
  // `encode` takes just the destination, so the loop below can try each kernel with none and with
  // a real one. `pipeline` is a getter and not a stored value, because the state it returns
  // changes from empty to built while the row runs.
  struct Row {
    const char* function;
    const char* label;
    Encode encode;
    Pipeline pipeline;
  };
  // One texture stands in for every input, since this test looks at pipelines and dispatches;
  // which texture lands in which slot is checked by the binding tests below.
  const TexturePtr in = t("in");
  const Row rows[] = {
      {"gaussianBlurNoMipMap", "gaussianBlurNoMipMap Encoder",
       [&](const TexturePtr& d) { k.gaussian.encodeToCommandBuffer(bed.commandBuffer(), in, d, false); },
       [&] { return k.gaussian.noMipMapComputePipeline(); }},
      {"gaussianBlurNoMipMapHalf", "gaussianBlurNoMipMap Encoder",
       [&](const TexturePtr& d) { k.gaussian.halfMethodEncodeToCommandBuffer(bed.commandBuffer(), in, d, false); },
       [&] { return k.gaussian.noMipMapHalfComputePipeline(); }},
      {"gaussianBlur5x5", "gaussianBlur5x5 Encoder",
       [&](const TexturePtr& d) { k.gaussian.encode5x5BlurCommandBuffer(bed.commandBuffer(), in, d, false); },
       [&] { return k.gaussian.fiveByFiveComputePipeline(); }},
      {"gaussianBlur5x5Half", "gaussianBlur5x5 Encoder",
       [&](const TexturePtr& d) { k.gaussian.encode5x5HalfBlurCommandBuffer(bed.commandBuffer(), in, d, true); },
       [&] { return k.gaussian.fiveByFiveHalfComputePipeline(); }},
      {"additionForLowestLaplacian", "additionForLowestLaplacian Encoder",
       [&](const TexturePtr& d) { k.addition.encodeToCommandBuffer(bed.commandBuffer(), in, in, in, d); },
       [&] { return k.addition.lowestLaplacianPipeline(); }},
      {"additionForLaplacian", "additionForLaplacian Encoder",
       [&](const TexturePtr& d) {
         // The constants (0, false, false) select the overload with a curve texture. The next row
         // leaves out both curve and constants, and so reaches a different function under the same
         // encoder label, which is why each row lists function and label separately.
         k.addition.encodeToCommandBuffer(bed.commandBuffer(), in, in, in, in, in, in, in, d, 0, false, false);
       },
       [&] { return k.addition.laplacianPipeline(); }},
      {"additionForLaplacianIQ8", "additionForLaplacian Encoder",
       [&](const TexturePtr& d) { k.addition.encodeToCommandBuffer(bed.commandBuffer(), in, in, in, in, in, in, d); },
       [&] { return k.addition.laplacianPipelineIQ8(); }},
      {"additionNoMultiband", "additionForNoMultiband Encoder",
       [&](const TexturePtr& d) { k.addition.encodeNoMultibandToCommandBuffer(bed.commandBuffer(), in, in, in, in, true, d); },
       [&] { return k.addition.noMultibandPipeline(); }},
      {"additionNoMultibandTestLimited", "additionForNoMultibandTestLimited Encoder",
       [&](const TexturePtr& d) { k.addition.encodeNoMultibandToCommandBuffer(bed.commandBuffer(), in, in, in, d); },
       [&] { return k.addition.noMultibandTestLimitedPipeline(); }},
      {"applyColorMapping", "iqLut3DEncoder",
       [&](const TexturePtr& d) { k.lut.encodeToCommandBuffer(bed.commandBuffer(), in, in, in, d); },
       [&] { return k.lut.computePipeline(); }},
      {"applyColorMappingWithLutInterp", "iqLut3DEncoder",
       [&](const TexturePtr& d) { k.lut.encodeToCommandBuffer(bed.commandBuffer(), in, in, in, in, d, weights); },
       [&] { return k.lut.computePipelineCombined(); }},
      {"applyToneCurveKernel", "applyToneCurveEncoder",
       [&](const TexturePtr& d) { k.curve.encodeToCommandBuffer(bed.commandBuffer(), in, in, d); },
       [&] { return k.curve.computePipeline(); }},
      {"genericEffect", "Generic Effect",
       [&](const TexturePtr& d) { k.effect.encodeToCommandBuffer(bed.commandBuffer(), in, d, {}); },
       [&] { return k.effect.computePipeline(); }},
  };
  for (const Row& row : rows) {
    // The recording belongs to the bed and outlives a row, so without this the pass count below
    // would include the passes of earlier rows.
    bed.device->recording()->clear();
    // A null destination has to return before both the encoder and the pipeline are made. The
    // order matters: this must come before the first real encode, because afterwards the getter
    // would return a pipeline anyway and prove nothing.
    row.encode(nullptr);
    EXPECT_TRUE(bed.passes().empty()) << row.function;
    EXPECT_FALSE(row.pipeline()) << row.function << " built for nothing";
    row.encode(t("dest"));
    const auto built = row.pipeline();
    ASSERT_TRUE(built) << row.function;
    row.encode(t("dest"));
    // Compares pointers, so a second encode that built an equal but new pipeline would fail here.
    EXPECT_EQ(row.pipeline(), built) << row.function;
    const auto passes = bed.passes();
    // Two passes for three calls: the call without a destination left no trace.
    ASSERT_EQ(passes.size(), 2u) << row.function;
    EXPECT_EQ(passes[1].pipeline, row.function);
    EXPECT_EQ(passes[1].label, row.label);
    // With no fences in play the dispatch is the last work item. The 8 in 32x8x1 follows the
    // height of the destination: the 4-high texture in the fence test gives 32x4x1. An 8-wide
    // image fits in one group 32 threads across, hence 1x1x1 groups.
    EXPECT_EQ(passes[1].work.back(), "dispatchThreadgroups 1x1x1 32x8x1") << row.function;
  }
}

TEST(ZVBlendFilterKernels, LaplacianBindsItsDestinationAfterSevenTexturesAndItsConstantsByValue) {
  RendererTestBed bed(true);
  Kernels k(bed);
  auto t = [&](const char* label) { return bed.texture(label, PixelFormat::RGBA8Unorm, 8, 8); };
  // Four overloads are encoded in a row and told apart afterwards by their place in `passes`, so
  // the indices 0 to 3 below depend on the order of these calls.
  k.addition.encodeToCommandBuffer(bed.commandBuffer(), t("fL"), t("fS"), t("bL"), t("bS"), t("mask"), t("curve"),
                                   t("lower"), t("dest"), 3, true, false);
  k.addition.encodeToCommandBuffer(bed.commandBuffer(), t("fL"), t("fS"), t("bL"), t("bS"), t("mask"), t("lower"),
                                   t("dest"));
  k.addition.encodeNoMultibandToCommandBuffer(bed.commandBuffer(), t("f"), t("b"), t("m"), t("curve"), true, t("dest"));
  k.addition.encodeNoMultibandToCommandBuffer(bed.commandBuffer(), t("f"), t("b"), t("m"), t("dest"));
  const auto passes = bed.passes();
  ASSERT_EQ(passes.size(), 4u);
  EXPECT_EQ(passes[0].textures, (Bindings{{0, "fL"}, {1, "fS"}, {2, "bL"}, {3, "bS"}, {4, "mask"}, {5, "curve"},
                                          {6, "lower"}, {7, "dest"}}));
  // The level is bound as a 32-bit integer, so 3 arrives as the little-endian bytes 3, 0, 0, 0.
  // The two flags take one byte each at indices 1 and 2; passing true then false shows that they
  // are not swapped.
  EXPECT_EQ(passes[0].bytes.at(0), (std::vector<uint8_t>{3, 0, 0, 0}));
  EXPECT_EQ(passes[0].bytes.at(1), std::vector<uint8_t>{1});
  EXPECT_EQ(passes[0].bytes.at(2), std::vector<uint8_t>{0});
  // Without a curve the later textures move up: `lower` goes from slot 6 to 5 and the destination
  // from 7 to 6. The two Laplacian functions therefore cannot share one binding table.
  EXPECT_EQ(passes[1].textures,
            (Bindings{{0, "fL"}, {1, "fS"}, {2, "bL"}, {3, "bS"}, {4, "mask"}, {5, "lower"}, {6, "dest"}}));
  EXPECT_TRUE(passes[1].bytes.empty());
  // Here the slots do not follow the argument order. The destination keeps slot 3, as in the
  // variant without a curve, and the curve comes after it in slot 4 although the call passes it
  // earlier.
  EXPECT_EQ(passes[2].textures, (Bindings{{0, "f"}, {1, "b"}, {2, "m"}, {3, "dest"}, {4, "curve"}}));
  EXPECT_EQ(passes[2].bytes.at(0), std::vector<uint8_t>{1});
  EXPECT_EQ(passes[3].textures, (Bindings{{0, "f"}, {1, "b"}, {2, "m"}, {3, "dest"}}));
  EXPECT_TRUE(passes[3].bytes.empty());
}

TEST(ZVBlendFilterKernels, OtherComputeBindings) {
  RendererTestBed bed(true);
  Kernels k(bed);
  auto t = [&](const char* label) { return bed.texture(label, PixelFormat::RGBA8Unorm, 8, 8); };
  auto weights = bed.device->newBuffer(8);
  weights->setLabel("weights");
  // The last argument, true, must reach the shader as a single byte at index 0. The CPU tests show
  // its effect: it keeps the blur inside its own face.
  k.gaussian.encode5x5BlurCommandBuffer(bed.commandBuffer(), t("in"), t("dest"), true);
  k.lut.encodeToCommandBuffer(bed.commandBuffer(), t("in"), t("left"), t("right"), t("curve"), t("dest"), weights);
  k.curve.encodeToCommandBuffer(bed.commandBuffer(), t("in"), t("curve"), t("dest"));
  const auto passes = bed.passes();
  ASSERT_EQ(passes.size(), 3u);
  EXPECT_EQ(passes[0].textures, (Bindings{{0, "in"}, {1, "dest"}}));
  EXPECT_EQ(passes[0].bytes.at(0), std::vector<uint8_t>{1});
  EXPECT_EQ(passes[1].textures, (Bindings{{0, "in"}, {1, "left"}, {2, "right"}, {3, "curve"}, {4, "dest"}}));
  // Buffers are numbered apart from textures, so the weights sit at index 0 alongside the texture
  // in slot 0.
  EXPECT_EQ(passes[1].buffers.at(0), "weights");
  EXPECT_EQ(passes[2].textures, (Bindings{{0, "in"}, {1, "curve"}, {2, "dest"}}));
}

// The wait for each fence has to precede the dispatch, or the effect could read a texture that an
// earlier pass is still writing. The updates have to follow it, or later passes could be released
// before the output is ready. Three fences, not one, show that the whole list is walked and in the
// same order both times.
TEST(ZVBlendFilterKernels, TheEffectWaitsForEveryFenceBeforeItsWorkAndUpdatesThemAfter) {
  RendererTestBed bed(true);
  Kernels k(bed);
  std::vector<platform::gpu::FencePtr> fences;
  for (const char* name : {"a", "b", "c"}) {
    fences.push_back(bed.device->newFence());
    fences.back()->setLabel(name);
  }
  k.effect.encodeToCommandBuffer(bed.commandBuffer(), bed.texture("in", PixelFormat::RGBA8Unorm, 4, 4),
                                 bed.texture("out", PixelFormat::RGBA8Unorm, 4, 4), fences);
  const auto passes = bed.passes();
  ASSERT_EQ(passes.size(), 1u);
  EXPECT_EQ(passes[0].work, (std::vector<std::string>{"waitForFence a", "waitForFence b", "waitForFence c",
                                                      "dispatchThreadgroups 1x1x1 32x4x1", "updateFence a",
                                                      "updateFence b", "updateFence c"}));
}

TEST(ZVBlendFilterKernels, CubeRenderPassesBindFragmentTexturesInOrder) {
  RendererTestBed bed(true);
  Kernels k(bed);
  auto cube = [&](const char* label) { return bed.cube(label, PixelFormat::RGBA8Unorm, 8); };
  // The three passes reuse this descriptor and go without a pipeline, as the cube encoders take
  // theirs from the caller. That is enough to record labels, bindings and draws; the CPU test for
  // cubes has to build a real one.
  auto pass = ZVRendererMetalState::renderPassDescriptorForDestinationCubeMap(cube("target"));
  const auto& quad = bed.metalState->vertexBufferStandard();
  k.gaussian.gaussianCubeEncodeToCommandBuffer(bed.commandBuffer(), pass, nullptr, quad, cube("in"));
  k.addition.laplacianCubeEncodeToCommandBuffer(bed.commandBuffer(), pass, nullptr, quad, cube("f"), cube("b"), cube("m"));
  k.addition.laplacianCubeEncodeToCommandBuffer(bed.commandBuffer(), pass, nullptr, quad, cube("fL"), cube("fS"),
                                                cube("bL"), cube("bS"), cube("m"), cube("lower"));
  const auto passes = bed.passes();
  ASSERT_EQ(passes.size(), 3u);
  EXPECT_EQ(passes[0].label, "Cube Map Gaussian Blur Encoder");
  EXPECT_EQ(passes[0].textures, (Bindings{{0, "in"}}));
  EXPECT_EQ(passes[1].label, "Cube Map Laplacian First Level Encoder");
  EXPECT_EQ(passes[1].textures, (Bindings{{0, "f"}, {1, "b"}, {2, "m"}}));
  EXPECT_EQ(passes[2].label, "Cube Map Laplacian Encoder");
  EXPECT_EQ(passes[2].textures,
            (Bindings{{0, "fL"}, {1, "fS"}, {2, "bL"}, {3, "bS"}, {4, "m"}, {5, "lower"}}));
  for (const auto& p : passes) {
    EXPECT_EQ(p.vertexBuffers.at(0), "vertexBufferStandard");
    // Four vertices as a triangle strip make one quad, and a single draw call has to serve the
    // whole cube target.
    EXPECT_EQ(p.work, std::vector<std::string>{"draw triangleStrip 0 4"});
  }
}

TEST(ZVBlendFilterKernels, AFunctionTheLibraryLacksLeavesThePipelineEmptyAndTheBufferFailed) {
  RendererTestBed bed(false);
  // The kernel is made directly instead of through `Kernels`, so that it can be given a library
  // without the function it asks for. Construction still succeeds, because the lookup happens at
  // the first encode.
  ZVGaussianBlurKernel kernel(bed.device, std::make_shared<platform::gpu::Library>("no such library"), true);
  auto cb = bed.commandBuffer();
  kernel.encode5x5BlurCommandBuffer(cb, bed.texture("in", PixelFormat::RGBA8Unorm, 4, 4),
                                    bed.texture("out", PixelFormat::RGBA8Unorm, 4, 4), false);
  EXPECT_FALSE(kernel.fiveByFiveComputePipeline());
  cb->commit();
  cb->waitUntilCompleted();
  // The failure travels through the command buffer and not through a return value, so a caller has
  // to look at `error()` after completion to learn that the pass did not run.
  EXPECT_TRUE(cb->error()) << "a pass that cannot run is not reported as done";
}

// ---- what the kernels compute, on the CPU device ----

class CPUKernelsTest : public ::testing::Test {
 protected:
  // Fills a texture with one repeated pixel. `texel` must have exactly as many bytes as a pixel of
  // `format`, in storage order: one for R8Unorm, four for RGBA8Unorm. Its length is also the step
  // from pixel to pixel, so a wrong count would misplace the writes or run past the row.
  TexturePtr filled(PixelFormat format, uint32_t w, uint32_t h, std::initializer_list<uint8_t> texel) {
    auto t = bed_.texture("t", format, w, h);
    const std::vector<uint8_t> v(texel);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) std::memcpy(t->row(y) + x * v.size(), v.data(), v.size());
    return t;
  }
  // A one-row float texture whose entries are spread evenly over the input range: {0, 1} leaves a
  // value as it is, and {1, 0} turns v into 1 - v.
  TexturePtr curve(std::initializer_list<float> values) {
    auto t = bed_.device->newTexture(platform::gpu::TextureDescriptor::texture2D(
        PixelFormat::R32Float, static_cast<uint32_t>(values.size()), 1));
    std::memcpy(t->row(0), std::data(values), values.size() * sizeof(float));
    return t;
  }
  // Encodes everything into one command buffer and blocks until it has finished, so the caller may
  // read its textures as soon as this returns. A failed ASSERT leaves this helper but not the
  // calling test, whose own pixel checks still run afterwards.
  void run(const std::function<void(const platform::gpu::CommandBufferPtr&)>& encode) {
    auto cb = bed_.commandBuffer();
    encode(cb);
    cb->commit();
    cb->waitUntilCompleted();
    ASSERT_FALSE(cb->error()) << platform::describeError(cb->error());
  }
  // Compares raw bytes in the storage order of the texture, so a BGRA image needs its blue value
  // first. `slice` picks the cube face. The first mismatch ends the helper and reports its
  // position.
  static void expectEveryTexel(const TexturePtr& t, std::initializer_list<uint8_t> texel, uint32_t slice = 0) {
    const std::vector<uint8_t> v(texel);
    for (uint32_t y = 0; y < t->height(); ++y)
      for (uint32_t x = 0; x < t->width(); ++x)
        ASSERT_EQ(std::memcmp(t->row(y, slice) + x * v.size(), v.data(), v.size()), 0) << x << "," << y;
  }

  // Must stay declared before `k_`: members are initialised in order of declaration, and the
  // kernels take their device and library from the bed.
  RendererTestBed bed_{false};
  Kernels k_{bed_};
};

TEST_F(CPUKernelsTest, BlendingConstantImagesGivesTheConstantMix) {
  const auto front = filled(PixelFormat::RGBA8Unorm, 16, 12, {200, 100, 0, 255});
  // Green is 100 on both sides, so it must stay 100 under any mask value; red and blue run in
  // opposite directions and would reveal a mask applied the wrong way round.
  const auto back = filled(PixelFormat::RGBA8Unorm, 16, 12, {0, 100, 200, 255});
  const auto mask = filled(PixelFormat::R8Unorm, 16, 12, {64});
  // The small images are half size with the same colours as the full ones. Full minus enlarged
  // small is then zero, which leaves the Laplacian levels nothing to add to `lower`.
  const auto frontSmall = filled(PixelFormat::RGBA8Unorm, 8, 6, {200, 100, 0, 255});
  const auto backSmall = filled(PixelFormat::RGBA8Unorm, 8, 6, {0, 100, 200, 255});
  const auto lower = filled(PixelFormat::RGBA8Unorm, 8, 6, {10, 20, 30, 255});
  auto lowest = bed_.texture("lowest", PixelFormat::RGBA8Unorm, 16, 12);
  auto level = bed_.texture("level", PixelFormat::RGBA8Unorm, 16, 12);
  auto levelIQ8 = bed_.texture("levelIQ8", PixelFormat::RGBA8Unorm, 16, 12);
  auto plain = bed_.texture("plain", PixelFormat::RGBA8Unorm, 16, 12);
  auto limited = bed_.texture("limited", PixelFormat::RGBA8Unorm, 16, 12);
  auto inverted = bed_.texture("inverted", PixelFormat::RGBA8Unorm, 16, 12);
  const auto invert = curve({1.0f, 0.0f});
  run([&](const auto& cb) {
    k_.addition.encodeToCommandBuffer(cb, front, back, mask, lowest);
    // The inverting curve is passed in at level 1 on purpose: if it were applied, the result would
    // be {245, 235, 225} instead of the plain lower level.
    k_.addition.encodeToCommandBuffer(cb, front, frontSmall, back, backSmall, mask, invert, lower, level, 1, true, false);
    k_.addition.encodeToCommandBuffer(cb, front, frontSmall, back, backSmall, mask, lower, levelIQ8);
    k_.addition.encodeNoMultibandToCommandBuffer(cb, front, back, mask, limited);
    k_.addition.encodeNoMultibandToCommandBuffer(cb, front, back, mask, plain);
    k_.addition.encodeNoMultibandToCommandBuffer(cb, front, back, mask, invert, true, inverted);
  });
  // 64/255 of the front: 200·64/255 = 50.2, 200·191/255 = 149.8.
  expectEveryTexel(lowest, {50, 100, 150, 255});
  expectEveryTexel(plain, {50, 100, 150, 255});
  expectEveryTexel(limited, {50, 100, 150, 255});
  // The curve acts on the blended colour: 255 - 50 = 205, 255 - 100 = 155 and 255 - 150 = 105.
  // Alpha stays at 255, where an inverted one would be 0.
  expectEveryTexel(inverted, {205, 155, 105, 255});
  // No detail: the lower level; the curve applies on level 0 only.
  expectEveryTexel(level, {10, 20, 30, 255});
  expectEveryTexel(levelIQ8, {10, 20, 30, 255});
}

TEST_F(CPUKernelsTest, LevelZeroWithIQBGoesThroughTheInverseCurve) {
  // The same texture serves as both sides and both sizes, so mask and detail drop out and the
  // result before the curve is exactly `lower`.
  const auto a = filled(PixelFormat::RGBA8Unorm, 4, 4, {90, 90, 90, 255});
  const auto mask = filled(PixelFormat::R8Unorm, 4, 4, {255});
  const auto lower = filled(PixelFormat::RGBA8Unorm, 2, 2, {40, 80, 120, 255});
  auto out = bed_.texture("out", PixelFormat::RGBA8Unorm, 4, 4);
  run([&](const auto& cb) {
    k_.addition.encodeToCommandBuffer(cb, a, a, a, a, mask, curve({1.0f, 0.0f}), lower, out, 0, true, false);
  });
  // Inverted colours of the lower level: 255 - 40 = 215, 255 - 80 = 175, 255 - 120 = 135. Only the
  // level differs in kind from the call in the previous test, where the same flags left the
  // colours alone.
  expectEveryTexel(out, {215, 175, 135, 255});
}

TEST_F(CPUKernelsTest, FiveByFiveBlurKeepsAConstantAndSpreadsAnImpulseAsBinomialWeights) {
  // Odd sizes and a check of every pixel include the borders, where a blur that counted outside
  // samples as black would darken the constant.
  const auto constant = filled(PixelFormat::RGBA8Unorm, 13, 9, {17, 130, 250, 255});
  auto blurred = bed_.texture("blurred", PixelFormat::RGBA8Unorm, 13, 9);
  auto impulse = filled(PixelFormat::R8Unorm, 11, 11, {0});
  // The centre of an 11 × 11 image, three pixels further from each edge than the kernel reaches,
  // so border handling cannot disturb the spread.
  impulse->row(5)[5] = 255;
  auto spread = bed_.texture("spread", PixelFormat::R8Unorm, 11, 11);
  run([&](const auto& cb) {
    k_.gaussian.encode5x5BlurCommandBuffer(cb, constant, blurred, false);
    k_.gaussian.encode5x5BlurCommandBuffer(cb, impulse, spread, false);
  });
  expectEveryTexel(blurred, {17, 130, 250, 255});
  const int binomial[5] = {1, 4, 6, 4, 1};
  int sum = 0;
  for (int y = 0; y < 11; ++y)
    for (int x = 0; x < 11; ++x) {
      const int dy = y - 5, dx = x - 5;
      const bool inside = std::abs(dx) <= 2 && std::abs(dy) <= 2;
      // The weight is the product of the row and column entries over 256, rounded to nearest by
      // the added 128. The centre gives (255·36 + 128) >> 8 = 36 and a corner (255 + 128) >> 8 =
      // 1. The table is indexed only when `inside` holds, which keeps dx + 2 and dy + 2 within 0
      // to 4.
      const int expected = inside ? (255 * binomial[dx + 2] * binomial[dy + 2] + 128) >> 8 : 0;
      ASSERT_EQ(spread->row(y)[x], expected) << x << "," << y;
      ASSERT_EQ(spread->row(y)[x], spread->row(10 - y)[x]) << "symmetric";
      ASSERT_EQ(spread->row(y)[x], spread->row(x)[y]) << "symmetric";
      sum += spread->row(y)[x];
    }
  // Rounding can shift each of the 25 pixels by up to half a step, about 13 together. The values
  // expected above add up to 256.
  EXPECT_NEAR(sum, 255, 13) << "the weights sum to one, less rounding";
}

// The warp step's band pyramids are 16-bit: the same weights, full and half size.
TEST_F(CPUKernelsTest, SixteenBitBlursKeepAConstantAndSpreadAnImpulseAsBinomialWeights) {
  // Reads one 16-bit channel. The row pointer is cast first, so the index counts channels and not
  // bytes: four for each pixel.
  auto texel16 = [](const TexturePtr& t, uint32_t x, uint32_t y, uint32_t c) {
    return reinterpret_cast<const uint16_t*>(t->row(y))[x * 4 + c];
  };
  auto constant = bed_.texture("constant", PixelFormat::RGBA16Unorm, 12, 8);
  // The channels hold 1000, 2000, 3000 and 4000, so a blur that mixed or reordered them could not
  // pass.
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 12; ++x)
      for (uint32_t c = 0; c < 4; ++c) reinterpret_cast<uint16_t*>(constant->row(y))[x * 4 + c] = uint16_t(1000 * (c + 1));
  auto impulse = bed_.texture("impulse", PixelFormat::RGBA16Unorm, 11, 11);
  for (uint32_t y = 0; y < 11; ++y) std::memset(impulse->row(y), 0, 11 * 8);
  reinterpret_cast<uint16_t*>(impulse->row(5))[5 * 4] = 65535;
  auto blurred = bed_.texture("blurred", PixelFormat::RGBA16Unorm, 12, 8);
  auto half = bed_.texture("half", PixelFormat::RGBA16Unorm, 6, 4);
  auto spread = bed_.texture("spread", PixelFormat::RGBA16Unorm, 11, 11);
  run([&](const auto& cb) {
    k_.gaussian.encode5x5BlurCommandBuffer(cb, constant, blurred, false);
    k_.gaussian.encode5x5HalfBlurCommandBuffer(cb, constant, half, false);
    k_.gaussian.encode5x5BlurCommandBuffer(cb, impulse, spread, false);
  });
  for (uint32_t c = 0; c < 4; ++c) {
    // Opposite corners, where the kernel hangs over two edges at once; the half-size check takes
    // its last pixel for the same reason.
    EXPECT_EQ(texel16(blurred, 0, 0, c), 1000 * (c + 1));
    EXPECT_EQ(texel16(blurred, 11, 7, c), 1000 * (c + 1));
    EXPECT_EQ(texel16(half, 5, 3, c), 1000 * (c + 1));
  }
  const int binomial[5] = {1, 4, 6, 4, 1};
  // Covers the 5 × 5 area around the impulse at (5, 5), so x - 3 and y - 3 index the weights from
  // 0 to 4. The centre gives (65535·36 + 128) / 256 = 9216, far finer than the 36 of the 8-bit
  // case.
  for (int y = 3; y <= 7; ++y)
    for (int x = 3; x <= 7; ++x)
      ASSERT_EQ(texel16(spread, x, y, 0), (65535 * binomial[x - 3] * binomial[y - 3] + 128) / 256) << x << "," << y;
  EXPECT_EQ(texel16(spread, 5, 5, 1), 0) << "channels stay apart";
}

TEST_F(CPUKernelsTest, EACBlursStayInsideTheirFaceAndHalfFormsDownsample) {
  // A 24 × 16 picture is three by two faces of 8 × 8, so the dark area ends exactly on the face
  // border between x = 7 and x = 8.
  auto picture = filled(PixelFormat::R8Unorm, 24, 16, {255});
  for (uint32_t y = 0; y < 16; ++y) std::memset(picture->row(y), 0, 8);  // the left face column is dark
  auto withFaces = bed_.texture("withFaces", PixelFormat::R8Unorm, 24, 16);
  auto across = bed_.texture("across", PixelFormat::R8Unorm, 24, 16);
  auto half = bed_.texture("half", PixelFormat::R8Unorm, 12, 8);
  run([&](const auto& cb) {
    k_.gaussian.encodeToCommandBuffer(cb, picture, withFaces, true);
    k_.gaussian.encodeToCommandBuffer(cb, picture, across, false);
    k_.gaussian.encode5x5HalfBlurCommandBuffer(cb, picture, half, true);
  });
  // With the face flag set, the pixels on either side of the border keep their full values;
  // without it, both take in some of their neighbour. Checking both settings proves that the flag
  // makes the difference.
  EXPECT_EQ(withFaces->row(3)[7], 0);
  EXPECT_EQ(withFaces->row(3)[8], 255);
  EXPECT_GT(across->row(3)[7], 0);
  EXPECT_LT(across->row(3)[8], 255);
  // At half size a face is 4 pixels wide, so the border lies between x = 3 and x = 4. Both values
  // staying pure shows that the limit is applied to the source faces as the picture shrinks.
  EXPECT_EQ(half->row(2)[3], 0);
  EXPECT_EQ(half->row(2)[4], 255);
}

TEST_F(CPUKernelsTest, CubeGaussianPassKeepsEachConstantFace) {
  auto in = bed_.cube("in", PixelFormat::RGBA8Unorm, 8);
  for (uint32_t face = 0; face < 6; ++face)
    for (uint32_t y = 0; y < 8; ++y)
      for (uint32_t x = 0; x < 8; ++x) {
        // Red is 0, 40, 80, 120, 160 and 200 for the six faces, which all fit in a byte, so a face
        // drawn from the wrong slice is noticed.
        const uint8_t texel[4] = {static_cast<uint8_t>(40 * face), 7, 9, 255};
        std::memcpy(in->row(y, face) + 4 * x, texel, 4);
      }
  auto out = bed_.cube("out", PixelFormat::RGBA8Unorm, 4);
  auto pipeline = bed_.device->newRenderPipelineState([&] {
    platform::gpu::RenderPipelineDescriptor d;
    d.vertexFunction = bed_.metalState->defaultLibrary()->newFunctionWithName("vertexTransformCubeFace");
    d.fragmentFunction = bed_.metalState->defaultLibrary()->newFunctionWithName("fragmentShaderGaussian3x3Cube");
    return d;
  }());
  ASSERT_TRUE(pipeline);
  run([&](const auto& cb) {
    k_.gaussian.gaussianCubeEncodeToCommandBuffer(cb, ZVRendererMetalState::renderPassDescriptorForDestinationCubeMap(out),
                                                  pipeline, bed_.metalState->vertexBufferStandard(), in);
  });
  for (uint32_t face = 0; face < 6; ++face) expectEveryTexel(out, {static_cast<uint8_t>(40 * face), 7, 9, 255}, face);

  // At the same size an impulse spreads as 1 2 1 / 4 each way and stays on its face.
  auto impulse = bed_.cube("impulse", PixelFormat::RGBA8Unorm, 7);
  // Red of the middle pixel on face 2: rows are addressed as (y, face), and the byte offset is
  // four per pixel.
  impulse->row(3, 2)[4 * 3] = 255;
  auto spread = bed_.cube("spread", PixelFormat::RGBA8Unorm, 7);
  run([&](const auto& cb) {
    k_.gaussian.gaussianCubeEncodeToCommandBuffer(cb, ZVRendererMetalState::renderPassDescriptorForDestinationCubeMap(spread),
                                                  pipeline, bed_.metalState->vertexBufferStandard(), impulse);
  });
  const int binomial[3] = {1, 2, 1};
  for (uint32_t face = 0; face < 6; ++face)
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 7; ++x) {
        const bool inside = face == 2 && std::abs(x - 3) <= 1 && std::abs(y - 3) <= 1;
        // The weights here add up to 16, so 8 is the rounding half. The centre gives (255·4 + 8)
        // >> 4 = 64, a side 32 and a corner 16. Other faces expect 0, which is how a leak across a
        // cube edge would show.
        const int expected = inside ? (255 * binomial[x - 2] * binomial[y - 2] + 8) >> 4 : 0;
        ASSERT_EQ(spread->row(y, face)[4 * x], expected) << face << " " << x << "," << y;
      }
}

// A 2 × 2 × 2 LUT of the identity, and one that maps everything to one colour.
TexturePtr lutOf(const platform::gpu::DevicePtr& device, bool identity, uint16_t r, uint16_t g, uint16_t b) {
  // Starts from a 2D descriptor and turns it into a volume; both the type and the depth have to be
  // set before the texture is made. Two entries along an axis are enough for the identity, since
  // interpolating between 0 and 65535 gives back the input.
  platform::gpu::TextureDescriptor d = platform::gpu::TextureDescriptor::texture2D(PixelFormat::RGBA16Unorm, 2, 2);
  d.textureType = platform::gpu::TextureType::Type3D;
  d.depth = 2;
  auto t = device->newTexture(d);
  for (uint32_t z = 0; z < 2; ++z)
    for (uint32_t y = 0; y < 2; ++y)
      for (uint32_t x = 0; x < 2; ++x) {
        // The library's element order: red along the slices, blue along x.
        const uint16_t texel[4] = {identity ? static_cast<uint16_t>(z * 65535) : r,
                                   identity ? static_cast<uint16_t>(y * 65535) : g,
                                   identity ? static_cast<uint16_t>(x * 65535) : b, 65535};
        // The second argument of `row` is the depth slice here, not a cube face. Eight bytes are
        // four 16-bit channels.
        std::memcpy(reinterpret_cast<uint16_t*>(t->row(y, z)) + 4 * x, texel, 8);
      }
  return t;
}

TEST_F(CPUKernelsTest, ColourMappingThroughOneOrTwoLutsAndACurve) {
  const auto in = filled(PixelFormat::RGBA8Unorm, 6, 4, {30, 120, 210, 77});
  const auto straight = curve({0.0f, 1.0f});
  const auto identity = lutOf(bed_.device, true, 0, 0, 0);
  const auto red = lutOf(bed_.device, false, 65535, 0, 0), blue = lutOf(bed_.device, false, 0, 0, 65535);
  auto weights = bed_.device->newBuffer(8);
  // With these weights the red LUT on the left counts 0.75 and the blue one on the right 0.25:
  // 0.75·255 rounds to 191 and 0.25·255 to 64. Unequal weights are needed, as equal ones would
  // hide a swap.
  const float w[2] = {0.25f, 0.75f};
  std::memcpy(weights->contents(), w, 8);
  auto same = bed_.texture("same", PixelFormat::RGBA8Unorm, 6, 4);
  auto mixed = bed_.texture("mixed", PixelFormat::BGRA8Unorm, 6, 4);
  auto inverted = bed_.texture("inverted", PixelFormat::RGBA8Unorm, 6, 4);
  auto copy = bed_.texture("copy", PixelFormat::RGBA8Unorm, 6, 4);
  run([&](const auto& cb) {
    k_.lut.encodeToCommandBuffer(cb, in, identity, straight, same);
    k_.lut.encodeToCommandBuffer(cb, in, red, blue, straight, mixed, weights);
    k_.curve.encodeToCommandBuffer(cb, in, curve({1.0f, 0.0f}), inverted);
    k_.effect.encodeToCommandBuffer(cb, in, copy, {});
  });
  expectEveryTexel(same, {30, 120, 210, 77});
  // The first weight is the right (second) LUT's: BGRA blue 0.25, red 0.75.
  expectEveryTexel(mixed, {64, 0, 191, 77});
  // Each colour becomes 255 minus itself: 225, 135, 45. The odd alpha of 77 passes through the
  // LUTs, the curve and the plain effect unchanged, which an alpha of 255 would show less clearly.
  expectEveryTexel(inverted, {225, 135, 45, 77});
  expectEveryTexel(copy, {30, 120, 210, 77});
}

}  // namespace
