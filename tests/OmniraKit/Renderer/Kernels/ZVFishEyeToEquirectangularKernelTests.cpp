/*
 * Checks the fisheye projection kernel on lens pictures whose projection can be worked out by
 * hand. The fixture paints an image whose texel values tell where they lie, runs the kernel into a
 * cube map or an equirectangular texture, waits for the command buffer and compares the texels
 * with the place the lens model predicts. The image-quality and warp tests then set one form of
 * the projection beside another and use the simpler one, or the pre-stitch chain, as the
 * reference. The last test reads no pixels and compares the recorded bindings instead.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>

#include "OmniraKit/AssetProviders/Calibration/LensCalibrationV1.h"
#include "OmniraKit/AssetProviders/Calibration/LensCalibrationV2.h"
#include "OmniraKit/Renderer/Kernels/ZVFishEyeToEquirectangularKernel.h"
#include "OmniraKit/Renderer/Kernels/ZVIQPreStitchKernel.h"
#include "OmniraKit/Renderer/IQTestTextures.h"
#include "OmniraKit/Renderer/RendererTestBed.h"
#include "OmniraKit/Renderer/ZVRendererAWBState.h"
#include "OmniraKit/Renderer/ZVSphericalImageParams.h"

namespace {

using platform::gpu::BufferPtr;
using platform::gpu::PixelFormat;
using platform::gpu::TexturePtr;

constexpr double kPi = std::numbers::pi;
// A 64 × 64 equidistant lens whose image circle touches the frame at 90° off axis.
constexpr uint32_t kLens = 64;
// 32 pixels for a quarter turn of π/2 radians, about 20.37. A direction 45° off axis therefore
// lands 16 pixels from the centre, and one at 90° lands 32 pixels away, on the border of the
// frame.
constexpr double kPixelsPerRadian = (kLens / 2) / (kPi / 2);

// Of the lens terms this sets only lensKp1, which makes the distance from the centre proportional
// to the angle. poseY turns the lens about the vertical axis in degrees: the tests pass 0 for a
// lens that looks ahead and 180 for one that looks back.
BufferPtr v2Record(const platform::gpu::DevicePtr& device, float poseY) {
  LensCalibrationV2 r;
  r.lensKp1 = static_cast<float>(kPixelsPerRadian);
  r.poseangleYdeg = poseY;
  r.stretchFactor = 1;
  r.calibImgWidth = kLens;
  r.calibImgHeight = kLens;
  return device->newBuffer(&r, sizeof(r));
}

// The same lens as a version 1 record.
BufferPtr v1Record(const platform::gpu::DevicePtr& device, float poseY) {
  LensCalibrationV1 r;
  // With a normalization length of 1 the focal length is directly in pixels per radian, so it
  // takes the same number as lensKp1 in the version 2 record. One table of expected values can
  // then serve both records.
  r.unNormalizationLength = 1;
  r.focalLength = static_cast<float>(kPixelsPerRadian);
  r.imageWidthpix = kLens;
  r.imageHeightpix = kLens;
  r.scaleX = 1;
  r.scaleY = 1;
  r.poseangleYdeg = poseY;
  return device->newBuffer(&r, sizeof(r));
}

// For the tests that execute the shaders and read pixels back. Textures may be read only after
// run() has returned, because that is where the work is waited for.
class FisheyeProjectionTest : public ::testing::Test {
 protected:
  // Texel (x, y): R = x, G = y, B = `blue`, so a sample tells where it was read.
  TexturePtr ramp(uint32_t width, uint32_t height, uint8_t leftBlue, uint8_t rightBlue) {
    auto t = bed_.texture("lens", PixelFormat::RGBA8Unorm, width, height);
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x) {
        // Coordinates go into single bytes, so a width or height above 256 would wrap; the widest
        // frame used here is 128. With two different blues, a sample also tells which half of a
        // side-by-side frame it came from.
        const uint8_t texel[4] = {static_cast<uint8_t>(x), static_cast<uint8_t>(y),
                                  x < width / 2 ? leftBlue : rightBlue, 255};
        std::memcpy(t->row(y) + 4 * x, texel, 4);
      }
    return t;
  }
  // Y/CbCr planes of a lens: luma 2·x, neutral chroma.
  std::pair<TexturePtr, TexturePtr> greyRampPlanes() {
    auto luma = bed_.texture("y", PixelFormat::R8Unorm, kLens, kLens);
    auto chroma = bed_.texture("cbcr", PixelFormat::RG8Unorm, kLens / 2, kLens / 2);
    for (uint32_t y = 0; y < kLens; ++y)
      for (uint32_t x = 0; x < kLens; ++x) luma->row(y)[x] = static_cast<uint8_t>(2 * x);
    // A chroma row has 32 texels of two bytes, which makes kLens = 64 bytes. With 128 in both
    // channels the converted colour has equal red, green and blue.
    for (uint32_t y = 0; y < kLens / 2; ++y) std::memset(chroma->row(y), 128, kLens);
    return {luma, chroma};
  }
  platform::gpu::RenderPipelineStatePtr cubePipeline(const char* fragment) {
    platform::gpu::RenderPipelineDescriptor d;
    d.vertexFunction = bed_.metalState->defaultLibrary()->newFunctionWithName("vertexTransformCubeFace");
    d.fragmentFunction = bed_.metalState->defaultLibrary()->newFunctionWithName(fragment);
    return bed_.device->newRenderPipelineState(d);
  }
  // Encodes, commits and waits, so the textures hold their final contents on return. A fatal
  // assertion leaves only the function it stands in, so the calling test still goes on to its own
  // checks after a failed command buffer. Tests that expect an error must drive the command buffer
  // themselves.
  void run(const std::function<void(const platform::gpu::CommandBufferPtr&)>& encode) {
    auto cb = bed_.commandBuffer();
    encode(cb);
    cb->commit();
    cb->waitUntilCompleted();
    ASSERT_FALSE(cb->error()) << platform::describeError(cb->error());
  }
  // Steps four bytes a texel, so it fits only the 8-bit four-channel cubes. Faces are in cube map
  // order: 0 is +X, 2 is +Y, 4 is +Z (ahead) and 5 is −Z (behind).
  static const uint8_t* at(const TexturePtr& t, uint32_t face, uint32_t x, uint32_t y) {
    return t->row(y, face) + 4 * x;
  }

  // The pixel checks need passes that are really executed, hence false; the test that inspects
  // recorded passes builds its own bed with true. The bed must stay declared before the kernel,
  // since members are initialised in declaration order and the kernel takes its device and library
  // from it.
  RendererTestBed bed_{false};
  ZVFishEyeToEquirectangularKernel kernel_{bed_.device, bed_.metalState->defaultLibrary(), true};
};

// A 9-texel face has a texel at its centre (face coordinate 0) and one at s = 8/9.
constexpr uint32_t kFace = 9;

TEST_F(FisheyeProjectionTest, ACalibratedLensMapsKnownDirectionsWhereTheEquidistantModelPuts) {
  const auto image = ramp(kLens, kLens, 10, 10);
  const auto pipeline = cubePipeline("fragmentShaderFisheyeRGBFunctionV2CubeMap");
  ASSERT_TRUE(pipeline);
  // An equidistant lens: r = k·θ from the centre (32, 32); the sample's R is its x less half a texel.
  const double offAxis = kPixelsPerRadian * std::atan(8.0 / 9.0);
  struct Record {
    const char* name;
    std::function<BufferPtr(float poseY)> make;
  };
  for (const Record& record : {Record{"version 2", [&](float y) { return v2Record(bed_.device, y); }},
                               Record{"version 1", [&](float y) { return v1Record(bed_.device, y); }}}) {
    SCOPED_TRACE(record.name);
    const auto front = bed_.cube("front", PixelFormat::RGBA8Unorm, kFace);
    const auto back = bed_.cube("back", PixelFormat::RGBA8Unorm, kFace);
    // Both passes read the same image; only the pose differs, 0° for the front cube and 180° for
    // the back one.
    run([&](const auto& cb) {
      kernel_.encodeToCommandBuffer(cb, ZVRendererMetalState::renderPassDescriptorForDestinationCubeMap(front), pipeline,
                                    bed_.metalState->vertexBufferStandard(), image, record.make(0));
      kernel_.encodeToCommandBuffer(cb, ZVRendererMetalState::renderPassDescriptorForDestinationCubeMap(back), pipeline,
                                    bed_.metalState->vertexBufferStandard(), image, record.make(180));
    });
    struct Case {
      const char* what;
      const TexturePtr* cube;
      uint32_t face, x, y;
      double r, g;  // expected; negative: no source, transparent black
    };
    // atan(8/9) is 0.7266 radians, which times 20.37 is 14.8 pixels, so the second row expects red
    // near 46.3. Straight up is 90° off axis and lands 32 pixels above the centre, on row 0. The
    // back lens is turned by 180° and so has +X on its left, which puts that direction on column
    // 0.
    const Case cases[] = {
        {"front axis", &front, 4, 4, 4, 31.5, 31.5},
        {"front, 41.6° to the right", &front, 4, 8, 4, 31.5 + offAxis, 31.5},
        {"front, straight up at the top edge", &front, 2, 4, 4, 31.5, 0},
        {"front cannot see behind it", &front, 5, 4, 4, -1, -1},
        {"back axis", &back, 5, 4, 4, 31.5, 31.5},
        {"back sees +X on its left edge", &back, 0, 4, 4, 0, 31.5},
        {"back cannot see ahead", &back, 4, 4, 4, -1, -1},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      const uint8_t* texel = at(*c.cube, c.face, c.x, c.y);
      if (c.r < 0) {
        // The OR is zero only if all four channels are, so a stray alpha is caught as well as a
        // stray colour.
        EXPECT_EQ(texel[0] | texel[1] | texel[2] | texel[3], 0);
        continue;
      }
      // The axis falls between columns 31 and 32, so a step of tolerance absorbs filtering and
      // rounding to 8 bits. Blue is constant over the image, which filtering cannot change, and is
      // compared exactly.
      EXPECT_NEAR(texel[0], c.r, 1.0);
      EXPECT_NEAR(texel[1], c.g, 1.0);
      EXPECT_EQ(texel[2], 10);
      EXPECT_EQ(texel[3], 255);
    }
  }
}

TEST_F(FisheyeProjectionTest, ALensDrawnAgainReadsItsNewImageAtTheSamePlaces) {
  // The second frame reuses the taps the first worked out; only the pictures differ.
  const auto pipeline = cubePipeline("fragmentShaderFisheyeRGBFunctionV2CubeMap");
  // Made once and passed for both frames, so the second draw repeats the first in everything but
  // the image. A record made inside the loop would be a new buffer each time.
  const auto calibration = v2Record(bed_.device, 0);
  TexturePtr cubes[2];
  for (int frame = 0; frame < 2; ++frame) {
    // Red and green carry the same coordinates in both frames, while blue goes from 10 to 30 and
    // marks which image was read.
    const auto image = ramp(kLens, kLens, frame ? 30 : 10, frame ? 30 : 10);
    cubes[frame] = bed_.cube("front", PixelFormat::RGBA8Unorm, kFace);
    run([&](const auto& cb) {
      kernel_.encodeToCommandBuffer(cb, ZVRendererMetalState::renderPassDescriptorForDestinationCubeMap(cubes[frame]),
                                    pipeline, bed_.metalState->vertexBufferStandard(), image, calibration);
    });
  }
  for (uint32_t face = 0; face < 6; ++face)
    for (uint32_t y = 0; y < kFace; ++y)
      for (uint32_t x = 0; x < kFace; ++x) {
        const uint8_t *first = at(cubes[0], face, x, y), *second = at(cubes[1], face, x, y);
        // Equal red and green mean the same source position, and equal alpha the same coverage.
        // Blue is compared only where alpha is set, since texels outside the lens hold no image.
        ASSERT_EQ(first[0], second[0]);
        ASSERT_EQ(first[1], second[1]);
        ASSERT_EQ(first[3], second[3]);
        if (first[3]) ASSERT_EQ(second[2], 30) << "face " << face << " texel " << x << "," << y;
      }
}

TEST_F(FisheyeProjectionTest, SideBySideFramesTakeEachLensFromItsHalf) {
  // The frame is 128 columns wide: red runs to 127, the right half starts at 64, and blue is 10 on
  // the left and 20 on the right.
  const auto frame = ramp(2 * kLens, kLens, 10, 20);
  const auto calibration = v2Record(bed_.device, 0), backCalibration = v2Record(bed_.device, 180);
  const auto pipeline = cubePipeline("fragmentShaderSideBySideFisheyeRGBFunctionV2CubeMap");
  const auto front = bed_.cube("front", PixelFormat::RGBA8Unorm, kFace);
  const auto back = bed_.cube("back", PixelFormat::RGBA8Unorm, kFace);
  // Odd sizes put texel centres on the axes: column 8 of 17 looks straight ahead and row 4 of 9
  // lies on the horizon. Column 0 is centred 10.6° short of straight back, 3.8 pixels for this
  // lens, so its red should be about 99.3.
  const auto erp = bed_.texture("erp", PixelFormat::RGBA8Unorm, 17, 9);
  run([&](const auto& cb) {
    // The last argument picks the pixels, true for the left half and false for the right, while
    // the record gives the direction the lens looks in. The two have to agree, so the back record
    // goes with false.
    kernel_.encodeSideBySideToCommandBuffer(cb, ZVRendererMetalState::renderPassDescriptorForDestinationCubeMap(front),
                                            pipeline, bed_.metalState->vertexBufferStandard(), frame, calibration, true);
    kernel_.encodeSideBySideToCommandBuffer(cb, ZVRendererMetalState::renderPassDescriptorForDestinationCubeMap(back),
                                            pipeline, bed_.metalState->vertexBufferStandard(), frame, backCalibration,
                                            false);
    kernel_.encodeSideBySideToCommandBuffer(cb, frame, erp, backCalibration, false);
  });
  // Each axis lies at 31.5 within its own half, so in the whole frame the back one reads 95.5.
  EXPECT_NEAR(at(front, 4, 4, 4)[0], 31.5, 1.0);
  EXPECT_EQ(at(front, 4, 4, 4)[2], 10);
  EXPECT_NEAR(at(back, 5, 4, 4)[0], 64 + 31.5, 1.0);
  EXPECT_EQ(at(back, 5, 4, 4)[2], 20);
  // The back lens's own left edge is the frame's middle, not the front lens's pixels.
  EXPECT_NEAR(at(back, 0, 4, 4)[0], 64, 1.0);
  // Filtering across the middle of the frame would mix 10 and 20 here, so an exact 20 shows that
  // the read stays within the lens's own half.
  EXPECT_EQ(at(back, 0, 4, 4)[2], 20);
  // Equirectangular: the left edge looks backwards, half a column (π/17) towards −X, which the
  // back lens sees right of its centre.
  EXPECT_NEAR(erp->row(4)[0], 64 + 31.5 + kPixelsPerRadian * kPi / 17, 1.0);
  EXPECT_EQ(erp->row(4)[4 * 8 + 3], 0) << "the back lens does not see ahead";
}

TEST_F(FisheyeProjectionTest, YCbCrPlanesGiveTheirGreyAndEquirectangularCentreIsTheLensAxis) {
  const auto [luma, chroma] = greyRampPlanes();
  const auto calibration = v2Record(bed_.device, 0);
  const auto cube = bed_.cube("cube", PixelFormat::BGRA8Unorm, kFace);
  const auto erp = bed_.texture("erp", PixelFormat::RGBA8Unorm, 17, 9);
  run([&](const auto& cb) {
    kernel_.encodeToCommandBuffer(cb, ZVRendererMetalState::renderPassDescriptorForDestinationCubeMap(cube),
                                  cubePipeline("fragmentShaderFisheyeYUVFunctionV2CubeMap"),
                                  bed_.metalState->vertexBufferStandard(), luma, chroma, calibration);
    kernel_.encodeV2ToCommandBuffer(cb, luma, chroma, erp, calibration);
  });
  for (int c = 0; c < 3; ++c) {
    // The axis samples luma at x = 31.5, and luma is 2·x, hence 63. Grey has three equal channels,
    // so the same loop holds for the BGRA cube and the RGBA texture.
    EXPECT_NEAR(at(cube, 4, 4, 4)[c], 63, 1.0);
    EXPECT_NEAR(erp->row(4)[4 * 8 + c], 63, 1.0);
  }
  EXPECT_EQ(erp->row(4)[4 * 0 + 3], 0) << "straight back is outside the front lens";
}

TEST_F(FisheyeProjectionTest, AnUnknownRecordFailsTheCommandBufferInsteadOfProjectingZeros) {
  const auto image = ramp(kLens, kLens, 10, 10);
  const auto erp = bed_.texture("erp", PixelFormat::RGBA8Unorm, 17, 9);
  const uint8_t junk[12] = {};
  // run() would count the expected error as a failure, so the command buffer is committed and
  // awaited here.
  auto cb = bed_.commandBuffer();
  kernel_.encodeV2ToCommandBuffer(cb, image, erp, bed_.device->newBuffer(junk, sizeof(junk)));
  cb->commit();
  cb->waitUntilCompleted();
  EXPECT_TRUE(cb->error());
}

// The image-quality projections against the plain ones: with useIQA off, or on with unit curves
// and a flat unit gain, they draw the plain picture; the exposure gain grows with the distance of
// the source pixel from the image-circle centre; useIQA on without its curves or parameters fails.
TEST_F(FisheyeProjectionTest, ImageQualityProjectionsAreThePlainOnesThroughTheLensExposure) {
  const auto [luma, chroma] = greyRampPlanes();
  const auto rgb = ramp(kLens, kLens, 40, 40);
  const auto calibration = v2Record(bed_.device, 0);
  const auto unitCurve = identityCurve(bed_);
  const auto halfCurve = curveTexture(bed_, {0, 0.5f});
  const auto conversion = bed_.device->newBuffer(64);
  // The gain is in units of 1/1024: a correctionMin of 1024 leaves the light as it is and 2048
  // doubles it. A slope of 0 keeps that gain over the whole circle, and a slope of 1024 adds
  // another 1 by the time the radius of 32 pixels is reached. Centre and radius are those of the
  // test lens.
  const auto params = [&](int32_t slope, uint32_t correctionMin = 1024) {
    ZVIQImageParamsBufferLayout p{};
    p.localExpThreshLow = 0, p.localExpThreshHigh = 1024, p.expCurveSlope = slope, p.r = kLens / 2;
    p.correctionMin = correctionMin, p.imageCircleCenterX = kLens / 2, p.imageCircleCenterY = kLens / 2;
    return bed_.device->newBuffer(&p, sizeof p);
  };
  // Gives both kinds of input, Y/CbCr planes and RGB, the same two signatures, so that one loop
  // can check them. The plain call draws the reference.
  struct Form {
    const char* name;
    std::function<void(const platform::gpu::CommandBufferPtr&, const TexturePtr&)> plain;
    std::function<void(const platform::gpu::CommandBufferPtr&, const TexturePtr&, const TexturePtr& toLinear,
                       const TexturePtr& forward, const BufferPtr& params, bool useIQA)>
        iq;
  };
  const Form forms[] = {
      {"single",
       [&](const auto& cb, const auto& d) { kernel_.encodeV2ToCommandBuffer(cb, luma, chroma, d, calibration); },
       [&](const auto& cb, const auto& d, const auto& toLinear, const auto& forward, const auto& p, bool on) {
         kernel_.encodeToCommandBuffer(cb, luma, chroma, d, toLinear, forward, conversion, calibration, p, on,
                                       nullptr);
       }},
      {"photo", [&](const auto& cb, const auto& d) { kernel_.encodeV2ToCommandBuffer(cb, rgb, d, calibration); },
       [&](const auto& cb, const auto& d, const auto& toLinear, const auto& forward, const auto& p, bool on) {
         kernel_.encodeToCommandBuffer(cb, rgb, d, toLinear, forward, calibration, p, on, nullptr);
       }},
  };
  // Each of the 16 columns spans 22.5° and the centres lie at odd multiples of 11.25°, so no
  // column looks exactly along the axis. Row 4 of 9 is the horizon.
  const uint32_t w = 16, h = 9;
  for (const Form& form : forms) {
    const auto plain = bed_.texture("plain", PixelFormat::RGBA8Unorm, w, h);
    run([&](const auto& cb) { form.plain(cb, plain); });
    struct Case {
      const char* name;
      bool useIQA;
      TexturePtr toLinear;
      int32_t slope;
      uint32_t correctionMin;
    };
    // In the off case the halving curve and the slope of 1024 would both show if the switch were
    // ignored. In the last case the curve halves the light and the gain of 2048/1024 doubles it,
    // so 100 goes to 50 and back to 100.
    const Case cases[] = {
        {"off", false, halfCurve, 1024, 1024},
        {"unit gain", true, unitCurve, 0, 1024},
        {"half the light, then twice the gain", true, halfCurve, 0, 2048},
    };
    for (const Case& c : cases) {
      const auto erp = bed_.texture("erp", PixelFormat::RGBA8Unorm, w, h);
      run([&](const auto& cb) { form.iq(cb, erp, c.toLinear, unitCurve, params(c.slope, c.correctionMin), c.useIQA); });
      // The byte loop takes in alpha too, so coverage has to match the plain picture as well as
      // colour.
      for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < 4 * w; ++x)
          ASSERT_NEAR(erp->row(y)[x], plain->row(y)[x], 1) << form.name << " " << c.name << " " << x / 4 << "," << y;
    }
    // With the rising gain, the photo's blue of 40 should read 45 at column 8 and 65 at column 10.
    // The expectation scales a plain value already rounded to 8 bits, so its rounding error grows
    // with the gain, and 2 steps are allowed instead of 1.
    const auto graded = bed_.texture("graded", PixelFormat::RGBA8Unorm, w, h);
    run([&](const auto& cb) { form.iq(cb, graded, unitCurve, unitCurve, params(1024), true); });
    // Gain 1 + d/32 at d pixels from the centre: column 8 is 11.25° (4 pixels), column 10 56.25° (20).
    for (const auto& [column, gain] : {std::pair{8u, 1.125}, std::pair{10u, 1.625}})
      for (int ch = 0; ch < 3; ++ch)
        EXPECT_NEAR(graded->row(4)[4 * column + ch], std::min(255.0, plain->row(4)[4 * column + ch] * gain), 2)
            << form.name << ": column " << column;
    EXPECT_EQ(graded->row(4)[4 * 0 + 3], 0) << form.name << ": straight back stays transparent";
    // Each round leaves out one argument: first the forward curve with the parameters present,
    // then the parameters with the curve present.
    for (bool withCurve : {false, true}) {
      auto cb = bed_.commandBuffer();
      form.iq(cb, graded, unitCurve, withCurve ? unitCurve : nullptr, withCurve ? nullptr : params(0), true);
      cb->commit();
      cb->waitUntilCompleted();
      EXPECT_TRUE(cb->error()) << form.name << (withCurve ? ": without image parameters" : ": without the curve");
    }
  }
}

// The warp projections against the image-quality chain's warp projection (neutral colours): the
// same lens and seam displacement read the same texels, for either lens; without displacement
// they are the plain projections; a missing warp texture fails.
TEST_F(FisheyeProjectionTest, WarpProjectionsMoveDirectionsAsTheImageQualityWarpProjectionDoes) {
  const auto rgb = ramp(kLens, kLens, 40, 40);
  // Multiplying by 257 takes 255 to 65535, so v/255 and 257·v/65535 are the same number and both
  // kernels start from equal colours.
  auto wide = bed_.texture("wide", PixelFormat::RGBA16Unorm, kLens, kLens);
  for (uint32_t y = 0; y < kLens; ++y)
    for (uint32_t x = 0; x < 4 * kLens; ++x)
      reinterpret_cast<uint16_t*>(wide->row(y))[x] = static_cast<uint16_t>(rgb->row(y)[x] * 257);
  const auto [luma, chroma] = greyRampPlanes();
  const auto calibration = v2Record(bed_.device, 0);
  const auto curve = identityCurve(bed_);
  const auto identity = lutTexture(bed_, [](const float* in, float* out) { std::copy(in, in + 3, out); });
  // Unit scales and a unit diagonal (elements 0, 5 and 10) leave colours alone, and blending two
  // identity LUTs half and half gives the input back. What the chain does to the picture is then
  // its projection.
  ZVAWBAndColorCorrection awb{};
  awb.rgbScales[0] = awb.rgbScales[1] = awb.rgbScales[2] = 1;
  awb.colorMatrix[0] = awb.colorMatrix[5] = awb.colorMatrix[10] = 1;
  const float weights[2] = {0.5f, 0.5f};
  // The remaining fields stay zero, the slope among them, so the gain is 1 everywhere.
  ZVIQImageParamsBufferLayout unit{};
  unit.correctionMin = 1024;
  const auto params = bed_.device->newBuffer(&unit, sizeof unit);
  // Puts one displacement into all texels, as two 32-bit floats each. Both kernels read the same
  // texture, so the comparison needs no separate model of where the displacement takes effect.
  const auto warpOf = [&](float du, float dv) {
    auto warp = bed_.texture("warp", PixelFormat::RG32Float, 1024, 65);
    for (uint32_t y = 0; y < 65; ++y)
      for (uint32_t x = 0; x < 1024; ++x) {
        auto* pair = reinterpret_cast<float*>(warp->row(y)) + 2 * x;
        pair[0] = du, pair[1] = dv;
      }
    return warp;
  };
  const auto still = warpOf(0, 0), moving = warpOf(0.05f, 0.3f);
  ZVIQPreStitchKernel chain(bed_.device, bed_.metalState->defaultLibrary(), true);
  const uint32_t w = 32, h = 17;
  // Each call draws into a new texture, so earlier results can be kept and compared later.
  const auto draw = [&](const std::function<void(const platform::gpu::CommandBufferPtr&, const TexturePtr&)>& encode) {
    auto out = bed_.texture("out", PixelFormat::RGBA8Unorm, w, h);
    run([&](const auto& cb) { encode(cb, out); });
    return out;
  };
  // Counts the bytes that lie too far apart and reports once rather than per texel. The bytes are
  // promoted to int before the subtraction, so 3 − 5 is −2 and does not wrap.
  const auto same = [&](const TexturePtr& a, const TexturePtr& b, int tolerance, const std::string& what) {
    int differing = 0;
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < 4 * w; ++x) differing += std::abs(a->row(y)[x] - b->row(y)[x]) > tolerance;
    EXPECT_EQ(differing, 0) << what;
  };
  const auto plainRGB = draw([&](const auto& cb, const auto& d) { kernel_.encodeV2ToCommandBuffer(cb, rgb, d, calibration); });
  const auto plainYUV =
      draw([&](const auto& cb, const auto& d) { kernel_.encodeV2ToCommandBuffer(cb, luma, chroma, d, calibration); });
  // Both rounds use the same record and only the flag changes. The plain pictures are drawn once,
  // and a warp without displacement must reproduce them for either flag.
  for (const bool front : {true, false}) {
    const std::string lens = front ? "front: " : "back: ";
    const auto reference = draw([&](const auto& cb, const auto& d) {
      chain.encodeProjectionWarp(cb, wide, d, moving, identity, identity, curve, curve,
                                 bed_.device->newBuffer(&awb, sizeof awb), bed_.device->newBuffer(weights, sizeof weights),
                                 calibration, front, nullptr);
    });
    const auto rgbWarp = [&](const TexturePtr& warp) {
      return draw([&](const auto& cb, const auto& d) {
        kernel_.encodeToCommandBuffer(cb, rgb, warp, d, curve, calibration, front, params, nullptr);
      });
    };
    const auto extraLut = [&](const TexturePtr& warp, bool useIQA) {
      return draw([&](const auto& cb, const auto& d) {
        kernel_.encodeToCommandBuffer(cb, rgb, warp, d, curve, curve, calibration, front, params, useIQA, nullptr);
      });
    };
    const auto yuvWarp = [&](const TexturePtr& warp) {
      return draw([&](const auto& cb, const auto& d) {
        kernel_.encodeToCommandBuffer(cb, luma, chroma, warp, d, curve, curve, bed_.device->newBuffer(64), calibration,
                                      front, params, true, nullptr);
      });
    };
    const auto warped = rgbWarp(moving);
    // Needed before the comparisons below: two projections that both ignored the warp texture
    // would agree with each other, so something must first differ from the plain picture.
    int moved = 0;
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < 4 * w; ++x) moved += warped->row(y)[x] != plainRGB->row(y)[x];
    EXPECT_GT(moved, 0) << lens << "the displacement moves texels near the seam";
    same(warped, reference, 1, lens + "RGB warp against the chain's warp projection");
    same(extraLut(moving, false), reference, 1, lens + "extra LUT form, useIQA off");
    same(extraLut(moving, true), reference, 1, lens + "extra LUT form, unit corrections");
    // The RGB form has to match to the byte, while the Y/CbCr form runs with its corrections on
    // and is allowed one step.
    same(rgbWarp(still), plainRGB, 0, lens + "RGB warp without displacement");
    same(yuvWarp(still), plainYUV, 1, lens + "Y/CbCr warp without displacement");
    // The missing texture is reported through the command buffer, so the error is looked for after
    // completion and not at the encode call.
    auto failing = bed_.commandBuffer();
    kernel_.encodeToCommandBuffer(failing, rgb, nullptr, bed_.texture("out", PixelFormat::RGBA8Unorm, w, h), curve,
                                  calibration, front, params, nullptr);
    failing->commit();
    failing->waitUntilCompleted();
    EXPECT_TRUE(failing->error()) << lens << "no warp texture";
  }
}

TEST(ZVFishEyeToEquirectangularKernel, BindsItsArgumentsTheFrontFlagAsOneByteAndNothingForAnEmptyDestination) {
  // The checks concern what each pass binds, so nothing is committed and the textures need no
  // contents.
  RendererTestBed bed(true);
  ZVFishEyeToEquirectangularKernel kernel(bed.device, bed.metalState->defaultLibrary(), true);
  auto t = [&](const char* label, uint32_t size) { return bed.texture(label, PixelFormat::RGBA8Unorm, size, size); };
  auto calibration = bed.device->newBuffer(68);
  // Recorded passes name their buffers by label, and the checks below compare those names.
  calibration->setLabel("calibration");
  auto cb = bed.commandBuffer();
  kernel.encodeSideBySideToCommandBuffer(cb, t("in", 8), t("empty", 0), calibration, true);
  kernel.encodeV2ToCommandBuffer(cb, t("in", 8), t("empty", 0), calibration);
  EXPECT_TRUE(bed.passes().empty());
  // The pipeline is built on first real use: it is still absent after two empty calls and present
  // at the end of the test.
  EXPECT_FALSE(kernel.sideBySideFisheyeRGBPipelineV2()) << "nothing built for an empty destination";

  // Gives four passes in the order front texture, front cube, back texture, back cube, which is
  // why the flag is expected to be 1 for the first two.
  for (const bool front : {true, false}) {
    kernel.encodeSideBySideToCommandBuffer(cb, t("in", 8), t("out", 8), calibration, front);
    kernel.encodeSideBySideToCommandBuffer(cb, ZVRendererMetalState::renderPassDescriptorForDestinationCubeMap(
                                                   bed.cube("target", PixelFormat::RGBA8Unorm, 8)),
                                           nullptr, bed.metalState->vertexBufferStandard(), t("y", 8), t("c", 4),
                                           calibration, front);
  }
  const auto passes = bed.passes();
  ASSERT_EQ(passes.size(), 4u);
  for (size_t i = 0; i < passes.size(); ++i) {
    SCOPED_TRACE(i);
    const uint8_t expected = i < 2 ? 1 : 0;
    EXPECT_EQ(passes[i].label, "FishEyeEncoder");
    EXPECT_EQ(passes[i].buffers.at(0), "calibration");
    // The braces make a vector of one element, so a flag bound as a four-byte integer would fail
    // on its length.
    EXPECT_EQ(passes[i].bytes.at(1), std::vector<uint8_t>{expected});
  }
  EXPECT_EQ(passes[0].pipeline, "sideBySideFisheyeRGBFunctionV2");
  EXPECT_EQ(passes[0].textures, (std::map<size_t, std::string>{{0, "in"}, {1, "out"}}));
  // The cube target is the attachment of the render pass, so only the two input planes appear
  // here, whereas the texture form also binds its output at index 1.
  EXPECT_EQ(passes[1].textures, (std::map<size_t, std::string>{{0, "y"}, {1, "c"}}));
  EXPECT_TRUE(kernel.sideBySideFisheyeRGBPipelineV2());
}

}  // namespace
