// The stabilization passes: what each binds (recording device), and on the CPU device that the
// cube is turned by the matrix once, by the ERS quaternions when the block is enabled, and that an
// equirectangular RGB picture reaches the cube through the same rotation.
#include "OmniraKit/Renderer/Steps/ZVRendererStepStabilization.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "OmniraKit/Renderer/BackToBackLenses.h"
#include "OmniraKit/Renderer/Kernels/ZVIQPostStitchKernel.h"
#include "OmniraKit/Renderer/RendererTestBed.h"
#include "OmniraKit/Renderer/SphereFixtures.h"
#include "OmniraKit/Renderer/ZVRendererFisheyeCalibration.h"
#include "platform/media/PixelBuffer.h"
#include "OmniraKit/Renderer/ZVRendererStabilizationUniforms.h"

namespace {

using platform::gpu::PixelFormat;
using platform::gpu::TexturePtr;

// An even size has no texel at the exact centre: index kFace / 2 = 4 lies at 2 · 4.5 / 8 − 1 =
// 0.125 of the half width beyond it, close enough to tell which face is looked at.
constexpr uint32_t kFace = 8;

// A cube whose face f is the colour (40·f + 10, f, 255 − f, 255).
TexturePtr faceColouredCube(const RendererTestBed& bed) {
  TexturePtr cube = bed.cube("input", PixelFormat::RGBA8Unorm, kFace);
  for (uint32_t f = 0; f < 6; ++f)
    for (uint32_t y = 0; y < kFace; ++y)
      for (uint32_t x = 0; x < kFace; ++x) {
        uint8_t* p = cube->row(y, f) + 4 * x;
        p[0] = uint8_t(40 * f + 10), p[1] = uint8_t(f), p[2] = uint8_t(255 - f), p[3] = 255;
      }
  return cube;
}

// The face whose colour the output face's centre texel shows.
int faceShown(const TexturePtr& cube, uint32_t face) {
  // Gives −1 when red and green do not name the same face. Red 90 with green 2 passes, as 80 / 40
  // = 2; red 60 fails, as 50 % 40 = 10; a black texel fails too, as −10 % 40 stays −10 in C++.
  const uint8_t* p = cube->row(kFace / 2, face) + 4 * (kFace / 2);
  return (p[0] - 10) % 40 == 0 && p[1] == (p[0] - 10) / 40 ? p[1] : -1;
}

// The width is a multiple of four, so a quarter turn is 8 whole columns and texel centres land on
// texel centres; the rows 0 … 15 fit into green as they are.
constexpr uint32_t kPictureWidth = 32, kPictureHeight = 16;

// An equirectangular picture whose red tells the quarter of longitude (50·q + 20: q = 0 at 0°, 1 at
// 90°, 2 at ±180°, 3 at −90°), green the row and blue is 7, in the format's own channel order.
TexturePtr quarterPicture(const RendererTestBed& bed, PixelFormat format) {
  auto erp = bed.texture("erp", format, kPictureWidth, kPictureHeight);
  const bool bgra = format == PixelFormat::BGRA8Unorm;
  for (uint32_t y = 0; y < kPictureHeight; ++y)
    for (uint32_t x = 0; x < kPictureWidth; ++x) {
      uint8_t* p = erp->row(y) + 4 * x;
      // BGRA keeps red in byte 2 and blue in byte 0. Red takes the values 20, 70, 120 and 170, so
      // no quarter can be mistaken for the blue 7.
      p[bgra ? 2 : 0] = uint8_t(50 * longitudeQuarter(x, kPictureWidth) + 20);
      p[1] = uint8_t(y);
      p[bgra ? 0 : 2] = 7;
      p[3] = 255;
    }
  return erp;
}

platform::gpu::BufferPtr matrixBuffer(const RendererTestBed& bed, const platform::simd_float4x4& m) {
  auto buffer = bed.device->newBuffer(&m, sizeof m, 0);
  buffer->setLabel("matrix");
  return buffer;
}

// Commits, blocks until the work is done and reports an error. The ASSERT leaves only this
// function, so a caller carries on after a failure and its own checks still run; tests that expect
// an error commit by hand instead.
void run(const platform::gpu::CommandBufferPtr& cb) {
  cb->commit();
  cb->waitUntilCompleted();
  ASSERT_FALSE(cb->error()) << platform::describeError(cb->error());
}

TEST(ZVRendererStepStabilization, EachPassBindsItsPipelineQuadAndBuffers) {
  RendererTestBed bed(true);
  auto input = bed.cube("input", PixelFormat::RGBA8Unorm, kFace);
  auto erp = bed.texture("erp", PixelFormat::RGBA8Unorm, 16, 8);
  auto out = bed.cube("out", PixelFormat::RGBA8Unorm, kFace);
  auto pass = ZVRendererMetalState::renderPassDescriptorForDestinationCubeMap(out);
  auto label = [&](const char* name) {
    auto b = bed.device->newBuffer(16, 0);
    b->setLabel(name);
    return b;
  };
  auto cb = bed.commandBuffer();
  // The overloads differ by their arguments: the extra block and quaternion buffers select the ERS
  // pass, the single matrix buffer the plain one.
  ZVRendererStepStabilization::cubeMapStabilizationOnCommandBuffer(cb, input, label("stab"), label("ers"), label("quats"),
                                                                   pass, *bed.stateManager);
  ZVRendererStepStabilization::cubeMapStabilizationOnCommandBuffer(cb, input, label("stab"), pass, *bed.stateManager);
  ZVRendererStepStabilization::erpStabilizationOnCommandBuffer(cb, erp, label("stab"), pass, *bed.stateManager);
  const auto passes = bed.passes();
  ASSERT_EQ(passes.size(), 3u);
  EXPECT_EQ(passes[0].label, "Stabilization ERS Cube Encoder");
  EXPECT_EQ(passes[0].pipeline, "vertexTransformCubeFace/fragmentShaderApplyStabilizationERSCube");
  EXPECT_EQ(passes[0].buffers.at(0), "stab");
  EXPECT_EQ(passes[0].buffers.at(1), "ers");
  // The quaternions sit at index 4. The compute pass further down takes its buffers in the order
  // matrix, block, front lens, back lens, quaternions, which leaves 2 and 3 for the lenses; this
  // test does not look at those two.
  EXPECT_EQ(passes[0].buffers.at(4), "quats");
  EXPECT_EQ(passes[1].label, "Stabilization Cube Encoder");
  EXPECT_EQ(passes[1].pipeline, "vertexTransformCubeFace/fragmentShaderApplyStabilizationCube");
  // Comparing the whole map also proves that the plain pass binds nothing besides the matrix.
  EXPECT_EQ(passes[1].buffers, (std::map<size_t, std::string>{{0, "stab"}}));
  EXPECT_EQ(passes[2].pipeline, "vertexTransformCubeFace/fragmentShaderErp_rgb_to_cube_withStab");
  EXPECT_EQ(passes[2].textures, (std::map<size_t, std::string>{{0, "erp"}}));
  for (const auto& p : passes) {
    EXPECT_EQ(p.vertexBuffers.at(0), "vertexBufferStandard");
    EXPECT_EQ(p.attachments.size(), 6u);
  }
}

TEST(ZVRendererStepStabilization, TheCubeIsTurnedByTheMatrixAndAnEmptyMatrixLeavesItAsItIs) {
  RendererTestBed bed(false);
  const TexturePtr input = faceColouredCube(bed);
  struct Case {
    platform::simd_float4x4 matrix;
    int front, right, up;  // faces shown at +Z, +X, +Y
  };
  // The quarter turn brings +X (face 0) to the front and −Z (face 5) to the right, while up stays
  // face 2 because the axis is Y. The all-zero matrix has to give what the identity gives.
  for (const Case& c : {Case{identityMatrix(), 4, 0, 2}, Case{quarterTurnAboutY(), 0, 5, 2}, Case{platform::simd_float4x4{}, 4, 0, 2}}) {
    auto out = bed.cube("out", PixelFormat::RGBA8Unorm, kFace);
    auto cb = bed.commandBuffer();
    ZVRendererStepStabilization::cubeMapStabilizationOnCommandBuffer(
        cb, input, matrixBuffer(bed, c.matrix), ZVRendererMetalState::renderPassDescriptorForDestinationCubeMap(out),
        *bed.stateManager);
    run(cb);
    EXPECT_EQ(faceShown(out, 4), c.front);
    EXPECT_EQ(faceShown(out, 0), c.right);
    EXPECT_EQ(faceShown(out, 2), c.up);
  }
}

// A matrix that leaves directions as they are gives every texel its own place, at any face size
// and with an input's channels put in the target's order.
TEST(ZVRendererStepStabilization, AMatrixThatKeepsDirectionsGivesEveryTexelItsOwnPlace) {
  RendererTestBed bed(false);
  // Odd, even, single-texel and non-power-of-two sizes, where rounding a direction back to a texel
  // could slip into a neighbour.
  for (uint32_t n : {1u, 2u, 3u, 8u, 13u, 64u, 127u})
    for (const platform::simd_float4x4& matrix : {identityMatrix(), platform::simd_float4x4{}})
      for (PixelFormat format : {PixelFormat::RGBA8Unorm, PixelFormat::BGRA8Unorm}) {
        TexturePtr input = bed.cube("input", format, n);
        for (uint32_t f = 0; f < 6; ++f)
          for (uint32_t y = 0; y < n; ++y)
            for (uint32_t x = 0; x < n; ++x) {
              uint8_t* p = input->row(y, f) + 4 * x;
              // Column, row and 40 · face reach at most 126, 126 and 200, so the first three bytes
              // identify the texel uniquely. The fourth may wrap, 126 + 126 + 5 = 257 becoming 1,
              // which does no harm since it is compared with the stored byte; it also shows that
              // alpha is copied and not set to 255.
              p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = uint8_t(40 * f), p[3] = uint8_t(x + y + f);
            }
        auto out = bed.cube("out", PixelFormat::RGBA8Unorm, n);
        auto cb = bed.commandBuffer();
        ZVRendererStepStabilization::cubeMapStabilizationOnCommandBuffer(
            cb, input, matrixBuffer(bed, matrix), ZVRendererMetalState::renderPassDescriptorForDestinationCubeMap(out),
            *bed.stateManager);
        run(cb);
        const bool swap = format == PixelFormat::BGRA8Unorm;
        for (uint32_t f = 0; f < 6; ++f)
          for (uint32_t y = 0; y < n; ++y)
            for (uint32_t x = 0; x < n; ++x) {
              const uint8_t* p = out->row(y, f) + 4 * x;
              const uint8_t* q = input->row(y, f) + 4 * x;
              ASSERT_TRUE(p[0] == q[swap ? 2 : 0] && p[1] == q[1] && p[2] == q[swap ? 0 : 2] && p[3] == q[3])
                  << "size " << n << " face " << f << " texel " << x << "," << y;
            }
      }
}

// What the ERS tests share: two state managers on the same Metal state and texture manager, of
// which just withLenses carries a lens calibration. Members are initialised in the order of their
// declaration at the end, so bed has to stay before input, uniforms and withLenses, which are
// built from it.
struct ERSFixture {
  ERSFixture()
      : withLenses(ZVRendererStateManager::create(
            bed.metalState, bed.textureManager,
            std::make_shared<ZVRendererInputBundle>(std::shared_ptr<ZVPixelBufferProvider>(), backToBackLenses(2, 64),
                                                    platform::Value(), nullptr, 3, true,
                                                    std::weak_ptr<platform::media::PixelBuffer>()),
            std::make_shared<ZVRendererDestination>(ZVRendererDestinationTypePixelBuffer))) {
    // With the identity as base rotation, a turn seen in the picture can come from the quaternions
    // alone.
    uniforms.setStabilizationMatrix(identityMatrix());
  }
  // The quaternions (x, y, z, w) up to index `last` the quarter turn about +Y, the rest the identity.
  void quarterTurnQuaternions(size_t last = 254) {
    // 255 quaternions of four floats. A quaternion holds half the angle, so a 90° turn about Y has
    // y = sin 45° and w = cos 45°, both about 0.7071. The index last itself still turns.
    std::vector<float> q(1020);
    for (size_t i = 0; i < 255; ++i) {
      const bool turn = i <= last;
      q[4 * i + 1] = turn ? std::sin(0.25f * 3.14159265f) : 0;
      q[4 * i + 3] = turn ? std::cos(0.25f * 3.14159265f) : 1;
    }
    quats = bed.device->newBuffer(q.data(), q.size() * sizeof(float), 0);
  }
  // Runs the ERS overload in both cases; withCalibration only picks the state manager, which is
  // where the pass finds the lenses. The drawing is finished on return, so the uniforms may be
  // changed before the next call.
  TexturePtr draw(bool withCalibration) {
    ZVRendererStateManager& manager = withCalibration ? *withLenses : *bed.stateManager;
    auto out = bed.cube("out", PixelFormat::RGBA8Unorm, kFace);
    auto cb = bed.commandBuffer();
    ZVRendererStepStabilization::cubeMapStabilizationOnCommandBuffer(
        cb, input, uniforms.stabilizationBuffer(), uniforms.workingERSUniformsBuffer(), quats,
        ZVRendererMetalState::renderPassDescriptorForDestinationCubeMap(out), manager);
    run(cb);
    return out;
  }
  RendererTestBed bed{false};
  TexturePtr input = faceColouredCube(bed);
  ZVRendererStabilizationUniforms uniforms{bed.device};
  std::shared_ptr<ZVRendererStateManager> withLenses;
  // Null until quarterTurnQuaternions() has run, which one test uses as its case without
  // quaternions.
  platform::gpu::BufferPtr quats;
};

TEST(ZVRendererStepStabilization, TheERSPassTurnsByTheQuaternionOfTheRowOnlyWhenEnabled) {
  ERSFixture f;
  f.quarterTurnQuaternions();
  // The third number switches the block on. All 255 quaternions turn, so whichever row the centre
  // belongs to, it must show face 0.
  f.uniforms.updateWorkingERSUniformWithERSUniform(ZVERSUniform{0, 0, 1, 0.9615f});
  EXPECT_EQ(faceShown(f.draw(true), 4), 0) << "ahead reads what the quarter turn brings there";
  f.uniforms.updateWorkingERSUniformWithERSUniform(ZVERSUniform{0, 0, 0, 0});
  EXPECT_EQ(faceShown(f.draw(true), 4), 4) << "disabled: the plain rotation";
}

TEST(ZVRendererStepStabilization, TheQuaternionIsThatOfTheInstantTheLensRowWasExposed) {
  // Quaternions 0 … 100 turn, the later ones do not. Straight ahead is the front lens's middle
  // row, read at index 127; a row near the top of the face is read earlier; half the exposure
  // earlier moves the middle row back to index 76.
  ERSFixture f;
  f.quarterTurnQuaternions(100);
  f.uniforms.updateWorkingERSUniformWithERSUniform(ZVERSUniform{0, 0, 1, 0.9615f});
  auto out = f.draw(true);
  EXPECT_EQ(faceShown(out, 4), 4) << "the middle row";
  // Read directly because faceShown looks at the centre texel only; green holds the face number.
  const uint8_t* top = out->row(0, 4) + 4 * (kFace / 2);
  EXPECT_EQ(top[1], 0) << "a top row of the front lens, read before index 100";
  // A shift of 0.2 is 51 of 255 indices, so the middle row goes from 127 to 76, which is within
  // the turned ones.
  f.uniforms.updateWorkingERSUniformWithERSUniform(ZVERSUniform{0.2f, 0, 1, 0.9615f});
  EXPECT_EQ(faceShown(f.draw(true), 4), 0) << "the front lens's exposure shift";
  f.uniforms.updateWorkingERSUniformWithERSUniform(ZVERSUniform{0, 0.2f, 1, 0.9615f});
  EXPECT_EQ(faceShown(f.draw(true), 4), 4) << "the back lens's shift leaves the front alone";
}

TEST(ZVRendererStepStabilization, TheERSPassWithoutLensesOrQuaternionsIsThePlainRotation) {
  ERSFixture f;
  // The block is enabled, so missing data is the only reason for not turning. The first draw has
  // to come before quarterTurnQuaternions(), which fills the buffer for the rest of the test.
  f.uniforms.updateWorkingERSUniformWithERSUniform(ZVERSUniform{0, 0, 1, 0.9615f});
  EXPECT_EQ(faceShown(f.draw(true), 4), 4) << "no quaternion buffer";
  f.quarterTurnQuaternions();
  EXPECT_EQ(faceShown(f.draw(false), 4), 4) << "no lens calibration";
}

// The compute stabilization passes against the cube render passes: the same matrix, ERS block,
// lenses and quaternions give the same cube, texel for texel.
TEST(ZVRendererStepStabilization, TheComputePassesDrawTheSameCubeAsTheRenderPasses) {
  struct Case {
    const char* name;
    platform::simd_float4x4 matrix;
    bool ers;
    ZVERSUniform block;
    // Passed on as the last turned index, so 100 turns 101 quaternions and 0 still turns one. The
    // cases without ERS never bind the buffer.
    size_t turnedQuaternions;
  };
  // The last case turns all quaternions while the block is off, so the two kinds of pass would
  // part if just one of them looked at the switch.
  const Case cases[] = {
      {"identity", identityMatrix(), false, {}, 0},
      {"quarter turn", quarterTurnAboutY(), false, {}, 0},
      {"empty matrix", platform::simd_float4x4{}, false, {}, 0},
      {"ERS, early rows turned", identityMatrix(), true, {0, 0, 1, 0.9615f}, 100},
      {"ERS with a front shift", quarterTurnAboutY(), true, {0.2f, 0, 1, 0.9615f}, 100},
      {"ERS with a back shift", identityMatrix(), true, {0, 0.3f, 1, 0.9615f}, 180},
      {"ERS disabled", identityMatrix(), true, {0, 0, 0, 0}, 254},
  };
  ERSFixture f;
  const auto calibration = f.withLenses->fisheyeCalibration();
  ASSERT_TRUE(calibration && calibration->hasLensBuffers());
  // The kernel comes from the manager without lenses, and the lens buffers are handed to it
  // explicitly; the render pass gets them through withLenses.
  auto& kernel = *f.bed.stateManager->kernels()->iqPostStitchKernel();
  for (const Case& c : cases) {
    f.uniforms.setStabilizationMatrix(c.matrix);
    f.uniforms.updateWorkingERSUniformWithERSUniform(c.block);
    f.quarterTurnQuaternions(c.turnedQuaternions);
    auto rendered = f.bed.cube("rendered", PixelFormat::RGBA8Unorm, kFace);
    auto computed = f.bed.cube("computed", PixelFormat::RGBA8Unorm, kFace);
    auto cb = f.bed.commandBuffer();
    const auto pass = ZVRendererMetalState::renderPassDescriptorForDestinationCubeMap(rendered);
    if (c.ers) {
      ZVRendererStepStabilization::cubeMapStabilizationOnCommandBuffer(
          cb, f.input, f.uniforms.stabilizationBuffer(), f.uniforms.workingERSUniformsBuffer(), f.quats, pass,
          *f.withLenses);
      kernel.encodeStabilizationERS(cb, f.input, computed,
                                    {f.uniforms.stabilizationBuffer(), f.uniforms.workingERSUniformsBuffer(),
                                     calibration->frontCalibrationDataBuffer(),
                                     calibration->backCalibrationDataBuffer(), f.quats});
    } else {
      ZVRendererStepStabilization::cubeMapStabilizationOnCommandBuffer(cb, f.input, f.uniforms.stabilizationBuffer(),
                                                                       pass, *f.bed.stateManager);
      kernel.encodeStabilization(cb, f.input, computed, f.uniforms.stabilizationBuffer());
    }
    run(cb);
    for (uint32_t face = 0; face < 6; ++face) {
      // Two cubes that were never drawn could also be equal, so this first makes sure that input
      // colours arrived.
      EXPECT_GE(faceShown(computed, face), 0) << c.name << ": face " << face << " shows the input";
      for (uint32_t y = 0; y < kFace; ++y)
        ASSERT_EQ(std::memcmp(rendered->row(y, face), computed->row(y, face), 4 * kFace), 0)
            << c.name << ": face " << face << " row " << y;
    }
  }
}

// An equirectangular picture through the compute pass: into a cube it equals the render pass that
// draws such a picture; into a picture of its own kind a quarter turn moves each column a quarter
// of longitude; 16-bit texels are copied whole; a matrix or a readable format missing fails.
TEST(ZVRendererStepStabilization, TheComputePassTurnsEquirectangularPicturesAndRefusesWhatItCannotRead) {
  RendererTestBed bed(false);
  const uint32_t w = kPictureWidth, h = kPictureHeight;
  auto erp = quarterPicture(bed, PixelFormat::RGBA8Unorm);
  auto& kernel = *bed.stateManager->kernels()->iqPostStitchKernel();
  const auto turn = matrixBuffer(bed, quarterTurnAboutY());

  auto rendered = bed.cube("rendered", PixelFormat::RGBA8Unorm, kFace);
  auto computed = bed.cube("computed", PixelFormat::RGBA8Unorm, kFace);
  auto cb = bed.commandBuffer();
  ZVRendererStepStabilization::erpStabilizationOnCommandBuffer(
      cb, erp, turn, ZVRendererMetalState::renderPassDescriptorForDestinationCubeMap(rendered), *bed.stateManager);
  kernel.encodeStabilization(cb, erp, computed, turn);
  run(cb);
  for (uint32_t face = 0; face < 6; ++face)
    for (uint32_t y = 0; y < kFace; ++y)
      ASSERT_EQ(std::memcmp(rendered->row(y, face), computed->row(y, face), 4 * kFace), 0) << face << " " << y;

  auto turned = bed.texture("turned", PixelFormat::BGRA8Unorm, w, h);
  cb = bed.commandBuffer();
  kernel.encodeStabilization(cb, erp, turned, turn);
  run(cb);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const uint8_t* p = turned->row(y) + 4 * x;
      // The turn moves the picture by 8 of 32 columns: where quarter 0 was, red 70 of quarter 1
      // appears, and quarter 3 wraps round to red 20. Rows keep their place because the axis is
      // vertical.
      ASSERT_EQ(p[2], 50 * ((longitudeQuarter(x, w) + 1) % 4) + 20) << x << " " << y << ": red, in BGRA order";
      ASSERT_EQ(p[1], y);
      ASSERT_EQ(p[0], 7);
    }

  auto wideIn = bed.texture("wideIn", PixelFormat::RGBA16Unorm, w, h);
  auto wideOut = bed.texture("wideOut", PixelFormat::RGBA16Unorm, w, h);
  // The values end at 3000 + 930 + 15 = 3945. Neighbours differ by as little as 1, which a detour
  // through 8 bits would lose, as its steps are 257 apart.
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      for (uint32_t c = 0; c < 4; ++c) reinterpret_cast<uint16_t*>(wideIn->row(y))[4 * x + c] = uint16_t(1000 * c + 30 * x + y);
  cb = bed.commandBuffer();
  kernel.encodeStabilization(cb, wideIn, wideOut, matrixBuffer(bed, identityMatrix()));
  run(cb);
  for (uint32_t y = 0; y < h; ++y) ASSERT_EQ(std::memcmp(wideIn->row(y), wideOut->row(y), 8 * w), 0) << y;

  struct Refused {
    const char* name;
    TexturePtr input, destination;
    platform::gpu::BufferPtr matrix;
  };
  // A single thing is wrong in each entry: erp, turn and turned worked above, and wideIn was
  // accepted with a 16-bit destination, so it is the pairing with 8 bits that is refused.
  const Refused refused[] = {
      {"no matrix", erp, turned, nullptr},
      {"16-bit into 8-bit", wideIn, turned, turn},
      {"no input", nullptr, turned, turn},
      {"a luma plane", bed.texture("luma", PixelFormat::R8Unorm, w, h), turned, turn},
  };
  for (const Refused& r : refused) {
    // A fresh command buffer per entry keeps one failure from counting for the next. The refusal
    // shows as the buffer's error once it has completed, which run() would report as a test
    // failure.
    cb = bed.commandBuffer();
    kernel.encodeStabilization(cb, r.input, r.destination, r.matrix);
    cb->commit();
    cb->waitUntilCompleted();
    EXPECT_TRUE(cb->error()) << r.name;
  }
}

TEST(ZVRendererStepStabilization, AnEquirectangularRGBPictureReachesTheCubeThroughTheMatrix) {
  RendererTestBed bed(false);
  auto erp = quarterPicture(bed, PixelFormat::BGRA8Unorm);
  // The centre ahead shows quarter 0, red 20, without a turn and quarter 1, red 70, with it, the
  // same direction of turn as in the cube test.
  for (const auto& [matrix, quarter] : {std::pair{identityMatrix(), 0}, std::pair{quarterTurnAboutY(), 1}}) {
    auto out = bed.cube("out", PixelFormat::RGBA8Unorm, kFace);
    auto cb = bed.commandBuffer();
    ZVRendererStepStabilization::erpStabilizationOnCommandBuffer(
        cb, erp, matrixBuffer(bed, matrix), ZVRendererMetalState::renderPassDescriptorForDestinationCubeMap(out),
        *bed.stateManager);
    run(cb);
    const uint8_t* ahead = out->row(kFace / 2, 4) + 4 * (kFace / 2);
    EXPECT_EQ(ahead[0], 50 * quarter + 20) << "red, read in the picture's own channel order";
    // Swapped channels would put the 7 into red.
    EXPECT_EQ(ahead[2], 7);
  }
}

TEST(ZVRendererStepStabilization, AMissingMatrixFailsTheWork) {
  RendererTestBed bed(false);
  auto out = bed.cube("out", PixelFormat::RGBA8Unorm, kFace);
  auto cb = bed.commandBuffer();
  // A missing buffer is an error, unlike a buffer with an all-zero matrix, which an earlier test
  // draws as no rotation.
  ZVRendererStepStabilization::cubeMapStabilizationOnCommandBuffer(
      cb, faceColouredCube(bed), nullptr, ZVRendererMetalState::renderPassDescriptorForDestinationCubeMap(out),
      *bed.stateManager);
  cb->commit();
  cb->waitUntilCompleted();
  EXPECT_TRUE(cb->error());
}

}  // namespace
