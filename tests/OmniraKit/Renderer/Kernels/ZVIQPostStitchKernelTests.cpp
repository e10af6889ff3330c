/*
 * Checks the post-stitch kernel from two sides. Two tests record the encoded passes and compare
 * pipelines, labels and binding indices with the expected ones; the other two execute the shaders
 * on small inputs and compare the pixels with values worked out by hand. The forms share one
 * pattern: the input is read through a stabilization rotation, with or without the further ERS
 * buffers, and its colour then goes through the steps that belong to the form. Inputs are uniform
 * or two-coloured, so that colour and position can be checked apart from each other.
 */
#include "OmniraKit/Renderer/Kernels/ZVIQPostStitchKernel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "OmniraKit/Renderer/IQTestTextures.h"
#include "OmniraKit/Renderer/RendererTestBed.h"
#include "OmniraKit/Renderer/ShaderDoubles.h"
#include "OmniraKit/Renderer/ZVRendererAWBState.h"

namespace {

using platform::gpu::PixelFormat;
using platform::gpu::TexturePtr;
using Bindings = std::map<size_t, std::string>;

TEST(ZVIQPostStitchKernel, EachPassBindsItsArgumentsInOrderAndNothingIsEncodedForAnEmptyDestination) {
  RendererTestBed bed(true);
  ZVIQPostStitchKernel k(bed.device, bed.metalState->defaultLibrary(), true);
  auto t = [&](const char* label) { return bed.texture(label, PixelFormat::RGBA8Unorm, 8, 8); };
  auto b = [&](const char* label) {
    // No command buffer is committed in this test, so the contents do not matter and only the
    // label is compared.
    auto buffer = bed.device->newBuffer(16);
    buffer->setLabel(label);
    return buffer;
  };
  const ZVIQPostStitchKernel::ERSBuffers ers{b("stab"), b("ers"), b("master"), b("slave"), b("quat")};
  const auto cb = [&] { return bed.commandBuffer(); };
  // One expected pass. The destination is a parameter of encode, so the same call can be made with
  // an empty texture and then with a real one.
  struct Row {
    const char* function;
    const char* label;
    std::function<void(const TexturePtr&)> encode;
    Bindings textures, buffers;
  };
  // The five ERS buffers keep one order, but their first index depends on what the form binds
  // before them: 2 here after awb and w, 4 in the full form and 0 in the default form.
  const Bindings ersBuffersAt2 = {{0, "awb"}, {1, "w"}, {2, "stab"}, {3, "ers"}, {4, "master"}, {5, "slave"}, {6, "quat"}};
  // The three colour forms without ERS share the label PostStitchEncoder, and the two
  // stabilization forms share theirs, so the pipeline name is what tells the rows apart.
  const Row rows[] = {
      {"applyPostStitchERS", "PostStitchEncoderERS",
       [&](const TexturePtr& d) {
         k.encodeERS(cb(), t("in"), t("gtm"), t("left"), t("right"), t("display"), t("static"), d, b("awb"), b("luma"),
                     b("bp"), b("w"), ers);
       },
       {{0, "in"}, {1, "gtm"}, {2, "left"}, {3, "right"}, {4, "display"}, {5, "static"}, {6, "dest"}},
       {{0, "awb"}, {1, "luma"}, {2, "bp"}, {3, "w"}, {4, "stab"}, {5, "ers"}, {6, "master"}, {7, "slave"}, {8, "quat"}}},
      {"applyPostStitchERSDefault", "PostStitchEncoderERSDefault",
       [&](const TexturePtr& d) { k.encodeERSDefault(cb(), t("in"), t("display"), d, ers); },
       {{0, "in"}, {1, "display"}, {2, "dest"}},
       {{0, "stab"}, {1, "ers"}, {2, "master"}, {3, "slave"}, {4, "quat"}}},
      {"applyPostStitchERSAWB", "PostStitchEncoderERSAWB",
       [&](const TexturePtr& d) {
         k.encodeERSAWB(cb(), t("in"), t("left"), t("right"), t("display"), d, b("awb"), b("w"), ers);
       },
       {{0, "in"}, {1, "left"}, {2, "right"}, {3, "display"}, {4, "dest"}}, ersBuffersAt2},
      {"applyPostStitch", "PostStitchEncoder",
       [&](const TexturePtr& d) {
         k.encode(cb(), t("in"), t("gtm"), t("left"), t("right"), t("display"), t("static"), d, b("awb"), b("luma"),
                  b("bp"), b("w"), b("stab"));
       },
       {{0, "in"}, {1, "gtm"}, {2, "left"}, {3, "right"}, {4, "display"}, {5, "static"}, {6, "dest"}},
       {{0, "awb"}, {1, "luma"}, {2, "bp"}, {3, "w"}, {4, "stab"}}},
      {"applyPostStitchDefault", "PostStitchEncoder",
       [&](const TexturePtr& d) { k.encodeDefault(cb(), t("in"), t("display"), d, b("stab")); },
       {{0, "in"}, {1, "display"}, {2, "dest"}}, {{0, "stab"}}},
      {"applyPostStitchAWB", "PostStitchEncoder",
       [&](const TexturePtr& d) {
         k.encodeAWB(cb(), t("in"), t("left"), t("right"), t("display"), d, b("awb"), b("w"), b("stab"));
       },
       {{0, "in"}, {1, "left"}, {2, "right"}, {3, "display"}, {4, "dest"}}, {{0, "awb"}, {1, "w"}, {2, "stab"}}},
      {"applyStabilizationERS", "StabilizationEncoder",
       [&](const TexturePtr& d) { k.encodeStabilizationERS(cb(), t("in"), d, ers); }, {{0, "in"}, {1, "dest"}},
       {{0, "stab"}, {1, "ers"}, {2, "master"}, {3, "slave"}, {4, "quat"}}},
      {"applyStabilization", "StabilizationEncoder",
       [&](const TexturePtr& d) { k.encodeStabilization(cb(), t("in"), d, b("stab")); }, {{0, "in"}, {1, "dest"}},
       {{0, "stab"}}},
  };
  for (const Row& row : rows) {
    ensureKernelFunction(row.function);
    // Drops the passes of the previous row, so the counts below concern this row alone.
    bed.device->recording()->clear();
    // Eight texels wide but none high: one zero dimension is enough to make a destination empty.
    row.encode(bed.texture("empty", PixelFormat::RGBA8Unorm, 8, 0));
    EXPECT_TRUE(bed.passes().empty()) << row.function;
    row.encode(t("dest"));
    const auto passes = bed.passes();
    ASSERT_EQ(passes.size(), 1u) << row.function;
    EXPECT_EQ(passes[0].pipeline, row.function);
    EXPECT_EQ(passes[0].label, row.label);
    EXPECT_EQ(passes[0].textures, row.textures) << row.function;
    EXPECT_EQ(passes[0].buffers, row.buffers) << row.function;
    // A single entry means the dispatch stands alone, with no fence wait or update recorded beside
    // it.
    EXPECT_EQ(passes[0].work.size(), 1u) << row.function << ": no fences";
  }
}

TEST(ZVIQPostStitchKernel, CubeStabilizationPassesBindTheInputCubeAndTheirBuffers) {
  RendererTestBed bed(true);
  ZVIQPostStitchKernel k(bed.device, bed.metalState->defaultLibrary(), true);
  auto b = [&](const char* label) {
    auto buffer = bed.device->newBuffer(16);
    buffer->setLabel(label);
    return buffer;
  };
  // Both encodes take the same descriptor and input cube, so the two recorded passes differ in
  // pipeline, label and buffers.
  auto pass = ZVRendererMetalState::renderPassDescriptorForDestinationCubeMap(bed.cube("out", PixelFormat::RGBA8Unorm, 4));
  const auto input = bed.cube("in", PixelFormat::RGBA8Unorm, 4);
  k.encodeStabilizationERSCube(bed.commandBuffer(), pass, bed.stateManager->ersStabilizationPipelineState(),
                               bed.metalState->vertexBufferStandard(), input,
                               {b("stab"), b("ers"), b("master"), b("slave"), b("quat")});
  k.encodeStabilizationCube(bed.commandBuffer(), pass, bed.stateManager->stabilizationPipelineState(),
                            bed.metalState->vertexBufferStandard(), input, b("stab"));
  const auto passes = bed.passes();
  ASSERT_EQ(passes.size(), 2u);
  EXPECT_EQ(passes[0].label, "Stabilization ERS Cube Encoder");
  EXPECT_EQ(passes[0].textures, (Bindings{{0, "in"}}));
  EXPECT_EQ(passes[0].buffers, (Bindings{{0, "stab"}, {1, "ers"}, {2, "master"}, {3, "slave"}, {4, "quat"}}));
  EXPECT_EQ(passes[1].label, "Stabilization Cube Encoder");
  EXPECT_EQ(passes[1].buffers, (Bindings{{0, "stab"}}));
  // Four vertices from index 0 as a triangle strip make two triangles, which is one quad.
  EXPECT_EQ(passes[1].work.back(), "draw triangleStrip 0 4");
}

// The colour chain after stitching on a uniform linear input, so every texel has one known colour:
// white balance (red doubled), the black point, the tone-mapping gain, the even blend of a grey and
// an identity LUT and a bent display curve, each form with the steps it names.
TEST(ZVIQPostStitchKernel, EachColourPassAppliesItsPartOfTheColourChainAndFailsWithoutItsArguments) {
  RendererTestBed bed(false);
  ZVIQPostStitchKernel k(bed.device, bed.metalState->defaultLibrary(), true);
  // All texels are alike, so it does not matter which one the rotation leads to and the result
  // depends on the colour steps alone. Sixteen bits hold the three values to within 1/65535.
  auto input = bed.texture("in", PixelFormat::RGBA16Unorm, 8, 4);
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 8; ++x) {
      auto* p = reinterpret_cast<uint16_t*>(input->row(y)) + 4 * x;
      p[0] = 16384, p[1] = 32768, p[2] = 8192, p[3] = 65535;  // (0.25, 0.5, 0.125)
    }
  ZVAWBAndColorCorrection awb{};
  // Red goes from 0.25 to 0.5, and the unit diagonal at 0, 5 and 10 leaves the channels unmixed.
  awb.rgbScales[0] = 2, awb.rgbScales[1] = 1, awb.rgbScales[2] = 1;
  awb.colorMatrix[0] = awb.colorMatrix[5] = awb.colorMatrix[10] = 1;
  auto awbBuffer = bed.device->newBuffer(&awb, sizeof awb);
  const float luma[4] = {0.3f, 0.6f, 0.1f, 0}, blackpoint[4] = {0.1f, 0, 0, 0}, weights[2] = {0.5f, 0.5f};
  auto lumaBuffer = bed.device->newBuffer(luma, sizeof luma);
  auto blackpointBuffer = bed.device->newBuffer(blackpoint, sizeof blackpoint);
  auto weightsBuffer = bed.device->newBuffer(weights, sizeof weights);
  const auto identity = lutTexture(bed, [](const float* in, float* out) { std::copy(in, in + 3, out); });
  // Returns 0.2 for any input. Blended half and half with the identity LUT this gives 0.5 · v +
  // 0.5 · 0.2, so 0.5 becomes 0.35.
  const auto grey = lutTexture(bed, [](const float*, float* out) { out[0] = out[1] = out[2] = 0.2f; });
  // Constant curves: the gain is 0.5 whatever the luma, and the ones in the static curve leave the
  // colour at that.
  const auto halfGain = curveTexture(bed, {0.5f, 0.5f});
  const auto flatStatic = curveTexture(bed, {1, 1});
  // The points lie at 0, 0.5 and 1. No value that reaches this curve exceeds 0.5, so all of them
  // fall on the first segment.
  const auto display = curveTexture(bed, {0, 0.75f, 1});  // 1.5·v up to one half
  const float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  auto stabilization = bed.device->newBuffer(matrix, sizeof matrix);
  const ZVIQPostStitchKernel::ERSBuffers ers{stabilization, bed.device->newBuffer(16), bed.device->newBuffer(68),
                                             bed.device->newBuffer(68), bed.device->newBuffer(1020 * sizeof(float))};
  // Differs from ers in its first member alone, so an error can be put down to the missing
  // rotation.
  const ZVIQPostStitchKernel::ERSBuffers ersWithoutRotation{nullptr, ers.ersUniforms, ers.masterCalibration,
                                                            ers.slaveCalibration, ers.ersQuaternions};
  using Encode = std::function<void(const platform::gpu::CommandBufferPtr&, const TexturePtr& displayCurve,
                                    const TexturePtr& destination, bool withRotation)>;
  // Red in the full form: 0.25 doubled is 0.5, the black point gives (0.5 − 0.1) / 0.9 = 0.4444,
  // the gain 0.2222, the LUT blend 0.2111 and the display curve 0.3167, which times 255 is 81. The
  // AWB forms skip the black point and the gain: 0.5, 0.35, 0.525, so 134. The default forms apply
  // the display curve alone: 0.25 becomes 0.375, so 96.
  struct Row {
    const char* form;
    Encode encode;
    uint8_t expected[3];
  };
  // After white balance (0.5, 0.5, 0.125); with tone mapping (0.4444, 0.5, 0.125) · 0.5; LUT blend
  // 0.5·v + 0.1; then the display curve.
  const Row rows[] = {
      {"applyPostStitchERS",
       [&](const auto& cb, const auto& curve, const auto& d, bool rotation) {
         k.encodeERS(cb, input, halfGain, grey, identity, curve, flatStatic, d, awbBuffer, lumaBuffer, blackpointBuffer,
                     weightsBuffer, rotation ? ers : ersWithoutRotation);
       },
       {81, 86, 50}},
      {"applyPostStitch",
       [&](const auto& cb, const auto& curve, const auto& d, bool rotation) {
         k.encode(cb, input, halfGain, grey, identity, curve, flatStatic, d, awbBuffer, lumaBuffer, blackpointBuffer,
                  weightsBuffer, rotation ? stabilization : nullptr);
       },
       {81, 86, 50}},
      {"applyPostStitchERSAWB",
       [&](const auto& cb, const auto& curve, const auto& d, bool rotation) {
         k.encodeERSAWB(cb, input, grey, identity, curve, d, awbBuffer, weightsBuffer,
                        rotation ? ers : ersWithoutRotation);
       },
       {134, 134, 62}},
      {"applyPostStitchAWB",
       [&](const auto& cb, const auto& curve, const auto& d, bool rotation) {
         k.encodeAWB(cb, input, grey, identity, curve, d, awbBuffer, weightsBuffer, rotation ? stabilization : nullptr);
       },
       {134, 134, 62}},
      {"applyPostStitchERSDefault",
       [&](const auto& cb, const auto& curve, const auto& d, bool rotation) {
         k.encodeERSDefault(cb, input, curve, d, rotation ? ers : ersWithoutRotation);
       },
       {96, 191, 48}},
      {"applyPostStitchDefault",
       [&](const auto& cb, const auto& curve, const auto& d, bool rotation) {
         k.encodeDefault(cb, input, curve, d, rotation ? stabilization : nullptr);
       },
       {96, 191, 48}},
  };
  for (const Row& row : rows) {
    auto destination = bed.texture("out", PixelFormat::RGBA8Unorm, 8, 4);
    auto cb = bed.commandBuffer();
    row.encode(cb, display, destination, true);
    cb->commit();
    cb->waitUntilCompleted();
    ASSERT_FALSE(cb->error()) << row.form << ": " << platform::describeError(cb->error());
    for (uint32_t y = 0; y < 4; ++y)
      for (uint32_t x = 0; x < 8; ++x) {
        const uint8_t* p = destination->row(y) + 4 * x;
        for (int c = 0; c < 3; ++c) ASSERT_NEAR(p[c], row.expected[c], 1) << row.form << " channel " << c;
        ASSERT_EQ(p[3], 255) << row.form;
      }
    // One argument is missing in each round: first the display curve with the rotation given, then
    // the rotation with the curve given. With both missing at once, one error would hide whether
    // the other is reported.
    for (bool withCurve : {false, true}) {
      auto failing = bed.commandBuffer();
      row.encode(failing, withCurve ? display : nullptr, destination, !withCurve);
      failing->commit();
      failing->waitUntilCompleted();
      EXPECT_TRUE(failing->error()) << row.form << (withCurve ? ": without the rotation" : ": without the curve");
    }
  }
}

// The stabilization rotation decides where the stitched image is read: a half turn about the
// vertical axis swaps the front and back halves of the picture.
TEST(ZVIQPostStitchKernel, TheColourPassReadsTheInputThroughTheStabilizationRotation) {
  RendererTestBed bed(false);
  ZVIQPostStitchKernel k(bed.device, bed.metalState->defaultLibrary(), true);
  auto input = bed.texture("in", PixelFormat::RGBA8Unorm, 8, 4);
  // The eight columns span 45° each, with centres from −157.5° to 157.5°. Columns 2 to 5 are
  // centred within 67.5° of straight ahead and are red; the others are blue.
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 8; ++x) {
      uint8_t* p = input->row(y) + 4 * x;
      const bool front = x >= 2 && x < 6;  // longitudes within 90° of straight ahead
      p[0] = front ? 255 : 0, p[1] = 0, p[2] = front ? 0 : 255, p[3] = 255;
    }
  // Negates x and z and keeps y, which is a rotation by 180° and not a mirror image.
  const float halfTurn[16] = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};
  auto destination = bed.texture("out", PixelFormat::RGBA8Unorm, 8, 4);
  auto cb = bed.commandBuffer();
  // The default form with an identity curve changes no colour, so what differs between input and
  // output comes from the rotation.
  k.encodeDefault(cb, input, identityCurve(bed), destination, bed.device->newBuffer(halfTurn, sizeof halfTurn));
  cb->commit();
  cb->waitUntilCompleted();
  ASSERT_FALSE(cb->error()) << platform::describeError(cb->error());
  // Half a turn is four whole columns, so reads fall on texel centres and the comparison can be
  // exact. Column 2 at −67.5° reads column 6 at 112.5°, which is blue. One row is enough, since
  // the picture does not vary with height.
  for (uint32_t x = 0; x < 8; ++x) {
    const bool front = x >= 2 && x < 6;
    EXPECT_EQ(destination->row(1)[4 * x], front ? 0 : 255) << x;
    EXPECT_EQ(destination->row(1)[4 * x + 2], front ? 255 : 0) << x;
  }
}

}  // namespace
