/*
 * Exercises the compute and cube passes that run before stitching in two ways. Beds built with
 * true are read back through passes(), so those tests compare pipeline names, labels, binding
 * slots and fence order without looking at a pixel. Beds built with false commit the command
 * buffer, wait for it, check its error and then read the output texture. The expected pixels come
 * from the lec library, run on the same input, or from plain colours whose result can be worked
 * out by hand. Cases with bad input expect an error on the command buffer after it completes.
 */
#include "OmniraKit/Renderer/Kernels/ZVIQPreStitchKernel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

#include "OmniraKit/Renderer/BackToBackLenses.h"
#include "OmniraKit/Renderer/IQTestTextures.h"
#include "OmniraKit/Renderer/RendererTestBed.h"
#include "OmniraKit/Renderer/ZVRendererAWBState.h"
#include "OmniraKit/Renderer/ZVRendererIQTextures.h"
#include "OmniraKit/Renderer/ZVSphericalImageParams.h"
#include "ZelvoIQ_QMR/research/libs/c/sources/liblocalexpocomp/lec.h"
#include "platform/gpu/Fence.h"
#include "platform/gpu/RenderPipelineDescriptor.h"
#include "platform/gpu/Region.h"

namespace {

using platform::gpu::PixelFormat;
using platform::gpu::TexturePtr;
using Bindings = std::map<size_t, std::string>;

// The label is what a recorded pass reports for a bound buffer, so the binding tests compare slots
// by name. The contents are never written here, which is enough where only bindings are read.
platform::gpu::BufferPtr labelledBuffer(const RendererTestBed& bed, const char* label, size_t length = 16) {
  auto b = bed.device->newBuffer(length);
  b->setLabel(label);
  return b;
}

// Each table row is encoded four times: into a zero-width texture, into null, into a real
// destination with fences, and into a real destination without them. Only the last two may leave a
// pass behind.
TEST(ZVIQPreStitchKernel, ComputePassesBindTheirArgumentsAndWaitThenUpdateEveryFence) {
  RendererTestBed bed(true);
  ZVIQPreStitchKernel k(bed.device, bed.metalState->defaultLibrary(), true);
  auto t = [&](const char* label) { return bed.texture(label, PixelFormat::RGBA16Unorm, 8, 8); };
  auto b = [&](const char* label) { return labelledBuffer(bed, label); };
  // The array holds two fences, and their labels turn up in the recorded work strings, which is
  // how the order of waits and updates is checked below.
  const ZVIQPreStitchKernel::Fences fences = {bed.device->newFence(), bed.device->newFence()};
  fences[0]->setLabel("f0");
  fences[1]->setLabel("f1");
  // One expected pass: the maps go from slot index to resource label, and front holds the bytes of
  // the constant expected in the slot after the last buffer.
  struct Row {
    const char* function;
    const char* label;
    std::function<void(const TexturePtr&, const ZVIQPreStitchKernel::Fences*)> encode;
    Bindings textures, buffers;
    std::vector<uint8_t> front;  // empty: no constant
  };
  // The lambdas capture the bed, the kernel and the helpers by reference, so they can run only
  // inside this test. Function names and labels are compared as exact strings, spelling included.
  const Row rows[] = {
      {"rgbExposureCompIQ8", "RGBExposuerCompensationCommandEncoder",
       [&](const TexturePtr& d, auto f) { k.encodeRgbExposureComp(bed.commandBuffer(), t("in"), d, t("flat"), t("srgb"), b("cal"), b("ip"), f); },
       {{0, "in"}, {1, "dest"}, {2, "flat"}, {3, "srgb"}}, {{0, "cal"}, {1, "ip"}}, {}},
      {"yCbCrExposureCompIQ8", "YCbCrExposuerCompensationCommandEncoder",
       [&](const TexturePtr& d, auto f) { k.encodeYCbCrExposureComp(bed.commandBuffer(), t("y"), t("cbcr"), d, t("flat"), t("srgb"), b("cal"), b("ip"), f); },
       {{0, "y"}, {1, "cbcr"}, {2, "dest"}, {3, "flat"}, {4, "srgb"}}, {{0, "cal"}, {1, "ip"}}, {}},
      {"eacStatsImageGenerate", "EacStatsImageGeneratorCommandEncoder",
       [&](const TexturePtr& d, auto f) { k.encodeEacStatsImage(bed.commandBuffer(), t("front"), t("back"), d, b("fcal"), b("bcal"), f); },
       {{0, "front"}, {1, "back"}, {2, "dest"}}, {{0, "fcal"}, {1, "bcal"}}, {}},
      {"fishEyeToProjectionIQ8GTM", "fishEyeToProjectionIQ8GTMCommandEncoder",
       [&](const TexturePtr& d, auto f) {
         // Eight textures and five buffers, with the destination always in slot 1. The argument
         // order of the call is the slot order, so two swapped arguments show up as swapped
         // labels.
         k.encodeProjectionGTM(bed.commandBuffer(), t("in"), d, t("gtm"), t("left"), t("right"), t("rgb"), t("colour"),
                               t("static"), b("awb"), b("luma"), b("bp"), b("w"), b("cal"), f);
       },
       {{0, "in"}, {1, "dest"}, {2, "gtm"}, {3, "left"}, {4, "right"}, {5, "rgb"}, {6, "colour"}, {7, "static"}},
       {{0, "awb"}, {1, "luma"}, {2, "bp"}, {3, "w"}, {4, "cal"}}, {}},
      {"fishEyeToProjectionIQ8GTMWarp", "fishEyeToProjectionIQ8GTMWarpCommandEncoder",
       [&](const TexturePtr& d, auto f) {
         // The warp texture takes slot 2 and moves every later texture up by one, so gtm goes from
         // 2 to 3. The buffers keep their slots, and the flag follows them in slot 5.
         k.encodeProjectionGTMWarp(bed.commandBuffer(), t("in"), d, t("warp"), t("gtm"), t("left"), t("right"), t("rgb"),
                                   t("colour"), t("static"), b("awb"), b("luma"), b("bp"), b("w"), b("cal"), true, f);
       },
       {{0, "in"}, {1, "dest"}, {2, "warp"}, {3, "gtm"}, {4, "left"}, {5, "right"}, {6, "rgb"}, {7, "colour"}, {8, "static"}},
       {{0, "awb"}, {1, "luma"}, {2, "bp"}, {3, "w"}, {4, "cal"}}, {1}},
      {"fishEyeToProjectionIQ8", "fishEyeToProjectionIQ8CommandEncoder",
       [&](const TexturePtr& d, auto f) {
         // Without the gtm and static textures there are no luma and bp buffers either, so w and
         // cal close up to slots 1 and 2.
         k.encodeProjection(bed.commandBuffer(), t("in"), d, t("left"), t("right"), t("rgb"), t("colour"), b("awb"),
                            b("w"), b("cal"), f);
       },
       {{0, "in"}, {1, "dest"}, {2, "left"}, {3, "right"}, {4, "rgb"}, {5, "colour"}}, {{0, "awb"}, {1, "w"}, {2, "cal"}}, {}},
      {"fishEyeToProjectionIQ8Warp", "fishEyeToProjectionIQ8WarpCommandEncoder",
       [&](const TexturePtr& d, auto f) {
         // A false flag must still be bound: the row expects one byte of 0 in slot 3, which
         // differs from an empty front, where nothing may be bound at all.
         k.encodeProjectionWarp(bed.commandBuffer(), t("in"), d, t("warp"), t("left"), t("right"), t("rgb"), t("colour"),
                                b("awb"), b("w"), b("cal"), false, f);
       },
       {{0, "in"}, {1, "dest"}, {2, "warp"}, {3, "left"}, {4, "right"}, {5, "rgb"}, {6, "colour"}},
       {{0, "awb"}, {1, "w"}, {2, "cal"}}, {0}},
  };
  for (const Row& row : rows) {
    // Drops what the previous row recorded; otherwise the counts of zero and two passes below
    // would include it.
    bed.device->recording()->clear();
    // A texture object that exists but has no area must be refused just like a null one. Fences
    // are passed here to show that they don't cause a pass of their own.
    row.encode(bed.texture("empty", PixelFormat::RGBA16Unorm, 0, 8), &fences);
    row.encode(nullptr, nullptr);
    EXPECT_TRUE(bed.passes().empty()) << row.function << " encoded into an empty destination";
    // The order matters to the checks: passes[0] is the call with fences and passes[1] the one
    // without.
    row.encode(t("dest"), &fences);
    row.encode(t("dest"), nullptr);
    const auto passes = bed.passes();
    ASSERT_EQ(passes.size(), 2u) << row.function;
    EXPECT_EQ(passes[0].pipeline, row.function);
    EXPECT_EQ(passes[0].label, row.label);
    EXPECT_EQ(passes[0].textures, row.textures) << row.function;
    std::map<size_t, std::string> buffers;
    // Slots whose buffer has no label are left out, so the comparison covers the named buffers
    // only.
    for (const auto& [i, label] : passes[0].buffers)
      if (!label.empty()) buffers[i] = label;
    EXPECT_EQ(buffers, row.buffers) << row.function;
    // The buffer slots of each row start at 0 without gaps, so their count is also the next free
    // index: 5 for the GTM warp row, 3 for the plain warp row.
    const size_t frontIndex = row.buffers.size();
    if (row.front.empty())
      EXPECT_EQ(passes[0].bytes.count(frontIndex), 0u) << row.function;
    else
      EXPECT_EQ(passes[0].bytes.at(frontIndex), row.front) << row.function << ": one byte of front flag";
    // Both fences waited for before the dispatch and updated after it, in order.
    const auto& work = passes[0].work;
    // Two waits, one dispatch and two updates make five. The assertion stops the test before a
    // shorter list is indexed.
    ASSERT_EQ(work.size(), 5u) << row.function;
    EXPECT_EQ(work[0], "waitForFence f0");
    EXPECT_EQ(work[1], "waitForFence f1");
    // rfind with position 0 is a prefix test, so whatever follows the word dispatch is not
    // compared.
    EXPECT_EQ(work[2].rfind("dispatch", 0), 0u);
    EXPECT_EQ(work[3], "updateFence f0");
    EXPECT_EQ(work[4], "updateFence f1");
    ASSERT_EQ(passes[1].work.size(), 1u) << row.function << ": no fences without an array";
  }
}

// The four cube variants are encoded one after another into the same render pass descriptor, and
// the recorded passes are then checked in call order.
TEST(ZVIQPreStitchKernel, CubePassesBindTheirFragmentArgumentsAndTheWarpPassSharesTheLabel) {
  RendererTestBed bed(true);
  ZVIQPreStitchKernel k(bed.device, bed.metalState->defaultLibrary(), true);
  auto t = [&](const char* label) { return bed.texture(label, PixelFormat::RGBA16Unorm, 8, 8); };
  auto b = [&](const char* label) { return labelledBuffer(bed, label); };
  auto pass = ZVRendererMetalState::renderPassDescriptorForDestinationCubeMap(bed.cube("cube", PixelFormat::RGBA8Unorm, 4));
  // All four calls get the same pipeline state, so only labels and bindings tell the recorded
  // passes apart.
  const auto state = bed.stateManager->IQ8FisheyeToCubePipelineState();
  const auto quad = bed.metalState->vertexBufferStandard();
  k.encodeCubeGTM(bed.commandBuffer(), pass, state, quad, t("in"), t("gtm"), t("left"), t("right"), t("rgb"),
                  t("colour"), t("static"), b("awb"), b("luma"), b("bp"), b("w"), b("cal"));
  k.encodeCubeGTMWarp(bed.commandBuffer(), pass, state, quad, t("in"), t("warp"), t("gtm"), t("left"), t("right"),
                      t("rgb"), t("colour"), t("static"), b("awb"), b("luma"), b("bp"), b("w"), b("cal"), true);
  k.encodeCube(bed.commandBuffer(), pass, state, quad, t("in"), t("left"), t("right"), t("rgb"), t("colour"), b("awb"),
               b("w"), b("cal"));
  k.encodeCubeWarp(bed.commandBuffer(), pass, state, quad, t("in"), t("warp"), t("left"), t("right"), t("rgb"),
                   t("colour"), b("awb"), b("w"), b("cal"), false);
  const auto passes = bed.passes();
  ASSERT_EQ(passes.size(), 4u);
  EXPECT_EQ(passes[0].label, "fishEyeToCubeIQ8GTMCommandEncoder");
  EXPECT_EQ(passes[0].textures, (Bindings{{0, "in"}, {1, "gtm"}, {2, "left"}, {3, "right"}, {4, "rgb"}, {5, "colour"},
                                          {6, "static"}}));
  EXPECT_EQ(passes[0].buffers, (Bindings{{0, "awb"}, {1, "luma"}, {2, "bp"}, {3, "w"}, {4, "cal"}}));
  EXPECT_EQ(passes[1].label, "fishEyeToCubeIQ8GTMWarpCommandEncoder");
  EXPECT_EQ(passes[1].textures, (Bindings{{0, "in"}, {1, "warp"}, {2, "gtm"}, {3, "left"}, {4, "right"}, {5, "rgb"},
                                          {6, "colour"}, {7, "static"}}));
  // The flag sits after the five buffers, in slot 5. The plain warp pass below has three buffers,
  // so its flag is in slot 3.
  EXPECT_EQ(passes[1].bytes.at(5), std::vector<uint8_t>{1});
  EXPECT_EQ(passes[2].label, "fishEyeToCubeIQ8CommandEncoder");
  EXPECT_EQ(passes[2].textures, (Bindings{{0, "in"}, {1, "left"}, {2, "right"}, {3, "rgb"}, {4, "colour"}}));
  EXPECT_EQ(passes[2].buffers, (Bindings{{0, "awb"}, {1, "w"}, {2, "cal"}}));
  // This is the same label as the pass without a warp, so the label alone can't identify the
  // variant; the warp texture in slot 1 does.
  EXPECT_EQ(passes[3].label, "fishEyeToCubeIQ8CommandEncoder");
  EXPECT_EQ(passes[3].textures, (Bindings{{0, "in"}, {1, "warp"}, {2, "left"}, {3, "right"}, {4, "rgb"}, {5, "colour"}}));
  EXPECT_EQ(passes[3].bytes.at(3), std::vector<uint8_t>{0});
  for (const auto& p : passes) {
    EXPECT_EQ(p.vertexBuffers.count(0), 1u);
    // The last piece of work must be the quad: four vertices from vertex 0 as a strip, with its
    // vertices in vertex buffer 0.
    EXPECT_EQ(p.work.back(), "draw triangleStrip 0 4");
  }
}

// The exposure pass computes exactly what the library's own local exposure compensation does to
// the linearised image.
TEST(ZVIQPreStitchKernel, ExposureCompensationEqualsTheLibraryOnTheLinearisedImage) {
  // Both paths start from the same random bytes. The reference linearises them in C++ and lets
  // executeLEC correct them in place; the GPU pass does both steps itself, with parameters taken
  // from computeLEC. The results must match to the last bit.
  RendererTestBed bed(false);
  ZVIQPreStitchKernel k(bed.device, bed.metalState->defaultLibrary(), true);
  const auto curves = ZVRendererIQTextures::initWithTextureManager(*bed.textureManager);
  constexpr uint32_t W = 96, H = 64;
  for (const bool brighter : {true, false}) {
    lec::params p{};
    // The circle's centre is (51, 30), away from the image centre (48, 32), so a pass that ignored
    // the given centre or swapped its coordinates would not match.
    const lec::imageCircle circle{W / 2 + 3, H / 2 - 2};
    // p is carried through initLEC, updateInputParams, computeLEC and executeLEC, each of which
    // relies on the calls before it, so the order must stay.
    lec::initLEC(&p, &circle);
    // One lens exposed twice as long as the other: this one is brightened at its edge, or darkened.
    const vrqpre::inputParams self{65536, brighter ? 1000u : 2000u, circle.centerX, circle.centerY};
    const vrqpre::inputParams other{65536, brighter ? 2000u : 1000u, 0, 0};
    lec::updateInputParams(&p, self, other);
    lec::results r{};
    // The library takes height before width, here and in executeLEC, the reverse of the texture
    // helper.
    lec::computeLEC(H, W, p, r);
    // The record is filled by position, so these values must stay in the order of the layout's
    // fields; a swapped pair of the same type would still compile.
    const ZVIQImageParamsBufferLayout layout{r.thresholdLow, r.thresholdHigh, r.slope, r.r, 0, r.correctionMin,
                                             r.imageCircle.centerX, r.imageCircle.centerY};
    auto params = bed.device->newBuffer(&layout, sizeof layout);

    auto rgb = bed.texture("rgb", PixelFormat::RGBA8Unorm, W, H);
    // Fixed seeds make a failure repeatable, and each direction gets its own image.
    std::mt19937 random(brighter ? 7 : 8);
    std::vector<uint16_t> planar(size_t{3} * W * H);
    // The curve is read as one row of floats with n entries, the very table handed to the GPU pass
    // below.
    const auto* curve = reinterpret_cast<const float*>(curves->toneCurveSRGBInverseLutTexture()->texture()->row(0));
    const uint32_t n = curves->toneCurveSRGBInverseLutTexture()->texture()->width();
    for (uint32_t y = 0; y < H; ++y)
      for (uint32_t x = 0; x < W; ++x)
        for (int c = 0; c < 4; ++c) {
          const auto v = static_cast<uint8_t>(random() % 256);
          rgb->row(y)[4 * x + c] = v;
          // The fourth byte is random in the texture but has no plane in the library's image, so
          // it must not affect the comparison.
          if (c == 3) continue;
          // Linear interpolation between neighbouring entries. If n were 1024, v = 51 would give
          // position 204.6, which is entry 204 plus 0.6 of the step to entry 205. At v = 255 the
          // position is n - 1, and the clamped neighbour keeps the read inside the table.
          const float position = v / 255.0f * (n - 1);
          const auto i = std::min(static_cast<uint32_t>(position), n - 1);
          const float f = curve[i] + (curve[std::min(i + 1, n - 1)] - curve[i]) * (position - i);
          // Planes lie one after another, 96 × 64 = 6144 values each, so green at (2, 1) is
          // element 6144 + 96 + 2 = 6242. Values are rounded to the nearest level, not cut off.
          planar[static_cast<size_t>(c) * W * H + size_t{y} * W + x] =
              static_cast<uint16_t>(std::lround(std::clamp(f, 0.0f, 1.0f) * 65535.0f));
        }
    const std::vector<uint16_t> linear = planar;
    lec::executeLEC(planar.data(), H, W, p);
    // executeLEC works in place. If it changed nothing, the comparison below would also pass for a
    // shader that only linearises.
    ASSERT_NE(planar, linear) << "the lenses' exposures differ, so the edge is corrected";

    auto out = bed.texture("out", PixelFormat::RGBA16Unorm, W, H);
    auto cb = bed.commandBuffer();
    // Neither a calibration buffer nor fences are passed, and the pass must still complete without
    // an error.
    k.encodeRgbExposureComp(cb, rgb, out, curves->toneCurveFlatInverseLutTexture()->texture(),
                            curves->toneCurveSRGBInverseLutTexture()->texture(), nullptr, params, nullptr);
    cb->commit();
    cb->waitUntilCompleted();
    ASSERT_FALSE(cb->error()) << platform::describeError(cb->error());
    size_t differences = 0;
    for (uint32_t y = 0; y < H; ++y)
      for (uint32_t x = 0; x < W; ++x) {
        const auto* texel = reinterpret_cast<const uint16_t*>(out->row(y)) + 4 * x;
        // Mismatches are counted and checked once at the end, so a wrong shader gives one number
        // instead of thousands of messages.
        for (int c = 0; c < 3; ++c) differences += texel[c] != planar[static_cast<size_t>(c) * W * H + size_t{y} * W + x];
        // The input alpha was random, so this shows that the pass writes opaque alpha and does not
        // copy it.
        EXPECT_EQ(texel[3], 65535);
      }
    EXPECT_EQ(differences, 0u) << (brighter ? "brightening" : "darkening");
  }
}

TEST(ZVIQPreStitchKernel, VideoExposureIsReducedInSizeAndBadInputFailsTheCommandBuffer) {
  RendererTestBed bed(false);
  ZVIQPreStitchKernel k(bed.device, bed.metalState->defaultLibrary(), true);
  const auto curves = ZVRendererIQTextures::initWithTextureManager(*bed.textureManager);
  // Neutral compensation: a gain of exactly 1.0 everywhere.
  const ZVIQImageParamsBufferLayout neutral{0, 1024, 0, 32, 0, 1024, 32, 32};
  auto params = bed.device->newBuffer(&neutral, sizeof neutral);
  auto y = bed.texture("y", PixelFormat::R8Unorm, 64, 64);
  auto cbcr = bed.texture("cbcr", PixelFormat::RG8Unorm, 32, 32);
  for (uint32_t r = 0; r < 64; ++r) std::memset(y->row(r), 255, 64);
  // Each row is 32 texels of two bytes, hence 64. The value 128 is neutral chroma, so the result
  // must be grey.
  for (uint32_t r = 0; r < 32; ++r) std::memset(cbcr->row(r), 128, 64);
  // The output is a quarter of the luma plane's size on each side, so the pass has to scale while
  // it converts.
  auto out = bed.texture("out", PixelFormat::RGBA16Unorm, 16, 16);
  auto cb = bed.commandBuffer();
  k.encodeYCbCrExposureComp(cb, y, cbcr, out, curves->toneCurveFlatInverseLutTexture()->texture(),
                            curves->toneCurveSRGBInverseLutTexture()->texture(), nullptr, params, nullptr);
  cb->commit();
  cb->waitUntilCompleted();
  ASSERT_FALSE(cb->error()) << platform::describeError(cb->error());
  // White through the flat-inverse curve stays (almost) white.
  const auto* texel = reinterpret_cast<const uint16_t*>(out->row(8)) + 4 * 8;
  EXPECT_GT(texel[0], 60000);
  EXPECT_EQ(texel[0], texel[1]);
  EXPECT_EQ(texel[1], texel[2]);

  // No image parameters, or planes of the wrong format: the command buffer fails, nothing crashes.
  for (int bad = 0; bad < 2; ++bad) {
    // Round 0 has good planes but no parameters. Round 1 has parameters but puts the two-channel
    // chroma plane where luma belongs. Each round needs its own command buffer, as its error is
    // read after completion.
    auto failing = bed.commandBuffer();
    k.encodeYCbCrExposureComp(failing, bad ? cbcr : y, cbcr, out, curves->toneCurveFlatInverseLutTexture()->texture(),
                              curves->toneCurveSRGBInverseLutTexture()->texture(), nullptr, bad ? params : nullptr,
                              nullptr);
    failing->commit();
    failing->waitUntilCompleted();
    EXPECT_TRUE(failing->error()) << bad;
  }
}

// Two lens images of plain colours: every statistics texel takes the lens its direction is nearer.
TEST(ZVIQPreStitchKernel, TheStatisticsImageTakesEachDirectionFromTheNearerLens) {
  RendererTestBed bed(false);
  ZVIQPreStitchKernel k(bed.device, bed.metalState->defaultLibrary(), true);
  // Fills a whole lens image with one opaque colour, so an output texel shows which lens it came
  // from wherever in that image it was sampled.
  auto plain = [&](uint16_t r, uint16_t g, uint16_t b) {
    auto t = bed.texture("lens", PixelFormat::RGBA16Unorm, 32, 32);
    for (uint32_t y = 0; y < 32; ++y)
      for (uint32_t x = 0; x < 32; ++x) {
        auto* p = reinterpret_cast<uint16_t*>(t->row(y)) + 4 * x;
        p[0] = r, p[1] = g, p[2] = b, p[3] = 65535;
      }
    return t;
  };
  const LensCalibrationV1 front = equidistantV1Lens(0), back = equidistantV1Lens(180);
  auto frontCal = bed.device->newBuffer(&front, sizeof front), backCal = bed.device->newBuffer(&back, sizeof back);
  // Three columns by two rows of faces, each 30 texels wide. Texel (45, 45) is therefore the
  // middle of column 1, row 1, and (75, 45) the middle of column 2, row 1.
  auto stats = bed.texture("stats", PixelFormat::RGBA16Unorm, 90, 60);
  auto cb = bed.commandBuffer();
  k.encodeEacStatsImage(cb, plain(60000, 0, 0), plain(0, 0, 60000), stats, frontCal, backCal, nullptr);
  cb->commit();
  cb->waitUntilCompleted();
  ASSERT_FALSE(cb->error()) << platform::describeError(cb->error());
  const auto texel = [&](uint32_t x, uint32_t y) { return reinterpret_cast<const uint16_t*>(stats->row(y)) + 4 * x; };
  // Face 4 (+Z, the front lens's axis) is the second column of the second row, face 5 (−Z) the third.
  EXPECT_EQ(texel(45, 45)[0], 60000);
  EXPECT_EQ(texel(45, 45)[2], 0);
  EXPECT_EQ(texel(75, 45)[0], 0);
  EXPECT_EQ(texel(75, 45)[2], 60000);
  EXPECT_EQ(texel(75, 45)[3], 65535);

  // A lens record of unknown length fails the pass.
  auto failing = bed.commandBuffer();
  // Only the front record has the odd size of 12 bytes; the back one is the record that worked
  // above, so the error comes from the front.
  k.encodeEacStatsImage(failing, plain(1, 1, 1), plain(1, 1, 1), stats, bed.device->newBuffer(12), backCal, nullptr);
  failing->commit();
  failing->waitUntilCompleted();
  EXPECT_TRUE(failing->error());
}

// The colour chain of a cube pass: white balance, the LUT pair and the curve, read in the
// library's element order with the first weight on the right LUT.
TEST(ZVIQPreStitchKernel, TheCubePassAppliesWhiteBalanceAndTheRightLutOfThePair) {
  RendererTestBed bed(false);
  ZVIQPreStitchKernel k(bed.device, bed.metalState->defaultLibrary(), true);
  auto lens = bed.texture("lens", PixelFormat::RGBA16Unorm, 32, 32);
  for (uint32_t y = 0; y < 32; ++y)
    for (uint32_t x = 0; x < 32; ++x) {
      auto* p = reinterpret_cast<uint16_t*>(lens->row(y)) + 4 * x;
      p[0] = 32768, p[1] = 0, p[2] = 0, p[3] = 65535;  // half red
    }
  const LensCalibrationV1 front = equidistantV1Lens(0);
  auto calibration = bed.device->newBuffer(&front, sizeof front);
  ZVAWBAndColorCorrection awb{};
  awb.rgbScales[0] = 2, awb.rgbScales[1] = 1, awb.rgbScales[2] = 1;  // red doubled: full red
  // Elements 0, 5 and 10 are the diagonal of columns that are four floats long, so the matrix
  // leaves colours as they are.
  awb.colorMatrix[0] = awb.colorMatrix[5] = awb.colorMatrix[10] = 1;
  auto awbBuffer = bed.device->newBuffer(&awb, sizeof awb);
  const auto identity = lutTexture(bed, [](const float* in, float* out) { std::copy(in, in + 3, out); });
  // The grey LUT turns every colour into 0.2, or 51 in eight bits, so any weight on the wrong LUT
  // shows in all three channels.
  const auto grey = lutTexture(bed, [](const float*, float* out) { out[0] = out[1] = out[2] = 0.2f; });
  // The first weight belongs to the right LUT. Read the other way round, the result would be 51,
  // 51, 51 instead of pure red.
  const float rightOnly[2] = {1, 0};
  auto weights = bed.device->newBuffer(rightOnly, sizeof rightOnly);
  auto cube = bed.cube("cube", PixelFormat::RGBA8Unorm, 4);
  auto pass = ZVRendererMetalState::renderPassDescriptorForDestinationCubeMap(cube);
  auto cb = bed.commandBuffer();
  k.encodeCube(cb, pass, bed.stateManager->IQ8FisheyeToCubePipelineState(), bed.metalState->vertexBufferStandard(),
               lens, grey, identity, identityCurve(bed), identityCurve(bed), awbBuffer, weights, calibration);
  cb->commit();
  cb->waitUntilCompleted();
  ASSERT_FALSE(cb->error()) << platform::describeError(cb->error());
  // Face 4 looks down the front lens's axis: red stays red through the identity (right) LUT.
  const uint8_t* centre = cube->row(1, 4) + 4 * 1;
  // 32768 / 65535 doubled is just over 1, which an eight-bit target stores as 255.
  EXPECT_EQ(centre[0], 255);
  EXPECT_EQ(centre[1], 0);
  EXPECT_EQ(centre[2], 0);
  EXPECT_EQ(centre[3], 255);
  // Face 5 looks straight backwards, past the 200° lens: transparent.
  EXPECT_EQ(cube->row(1, 5)[4 * 1 + 3], 0);

  // Without the white-balance record the pass fails its command buffer.
  auto failing = bed.commandBuffer();
  // Everything but the missing white-balance buffer is the same as in the pass that succeeded, so
  // the error can only come from that argument.
  k.encodeCube(failing, pass, bed.stateManager->IQ8FisheyeToCubePipelineState(), bed.metalState->vertexBufferStandard(),
               lens, grey, identity, identityCurve(bed), identityCurve(bed), nullptr, weights, calibration);
  failing->commit();
  failing->waitUntilCompleted();
  EXPECT_TRUE(failing->error());
}

}  // namespace
