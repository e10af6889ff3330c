// The stabilization stage of the input preparation, on the CPU device: an equirectangular RGB
// picture is turned once whether or not the cube stabilization follows, frames with ERS data get
// an ERS block on every path and an identity matrix, and a stitched multiband frame goes on from
// its full-size level into the stabilization output.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "OmniraKit/Renderer/BackToBackLenses.h"
#include "OmniraKit/Renderer/RendererTestBed.h"
#include "OmniraKit/Renderer/RotationMatrices.h"
#include "OmniraKit/Renderer/ZVFrameData.h"
#include "OmniraKit/Renderer/ZVPixelBufferProvider.h"
#include "OmniraKit/Renderer/ZVRenderTexture.h"
#include "OmniraKit/Renderer/ZVRendererInputPrepGenerate.h"
#include "OmniraKit/Renderer/ZVRendererOptionKeys.h"
#include "platform/media/PixelBuffer.h"

namespace {

using platform::media::PixelBufferPtr;

constexpr uint32_t kFace = 16;

// Makes a picture with no green, from a function that returns red and blue for each pixel. Rows
// are addressed through bytesPerRow, which may be larger than 4 * width.
PixelBufferPtr bgra(int width, int height, auto colourOf) {
  platform::media::PixelBufferAttributes a;
  a.pixelFormatType = platform::media::kPixelFormatType32BGRA;
  a.width = width;
  a.height = height;
  PixelBufferPtr buffer = platform::media::PixelBuffer::create(a);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = buffer->baseAddress() + size_t(y) * buffer->bytesPerRow() + 4 * size_t(x);
      const auto [r, b] = colourOf(x, y);
      p[0] = b, p[1] = 0, p[2] = r, p[3] = 255;
    }
  return buffer;
}

// Red tells the quarter of longitude: 20 at 0°, 70 at 90°, 120 at ±180°, 170 at −90°.
PixelBufferPtr quarters() {
  return bgra(64, 32, [](int x, int) {
    // Pixel centres map to −180° … 180°. Column 48 lies at 92.8°, which rounds to quarter 1 and
    // red 70. Columns 0 and 63 give −2 and 2, and adding 4 before the remainder turns both into
    // quarter 2, so red is 120 on both sides of the seam.
    const float longitude = ((x + 0.5f) / 64 - 0.5f) * 360.0f;
    const int quarter = (static_cast<int>(std::lround(longitude / 90.0f)) + 4) % 4;
    return std::pair<uint8_t, uint8_t>{uint8_t(50 * quarter + 20), 9};
  });
}

// Builds new frame data from the public fields on each call, so a test has to fill them before
// run(). The track count follows from the number of buffers.
struct Source : ZVPixelBufferProvider {
  bool hasNewPixelBuffer() override { return true; }
  std::shared_ptr<ZVFrameData> getCurrentFrameData() override {
    return std::make_shared<ZVFrameData>(buffers, int32_t(buffers.size()), matrix, ersIndex, std::nullopt, std::nullopt,
                                         identityMatrix(), nullptr);
  }
  std::vector<PixelBufferPtr> buffers;
  platform::simd_float4x4 matrix = identityMatrix();
  std::optional<int64_t> ersIndex;
};

// Holds one input preparation with all it depends on. The constructor wires source, bundle,
// manager and prep together and sets the options, the test then fills the source, and run()
// encodes the pass, executes it and returns the cube.
struct Prep {
  Prep(int64_t projection, bool stitched, bool stabilization, bool multiband = false,
       std::shared_ptr<ZVERSStabilizationParser> ers = nullptr)
      : bundle(std::make_shared<ZVRendererInputBundle>(std::static_pointer_cast<ZVPixelBufferProvider>(source),
                                                       stitched ? backToBackLenses(2, 64) : nullptr, platform::Value(),
                                                       std::move(ers), projection, stitched,
                                                       std::weak_ptr<platform::media::PixelBuffer>())),
        manager(ZVRendererStateManager::create(
            bed.metalState, bed.textureManager, bundle,
            std::make_shared<ZVRendererDestination>(ZVRendererDestinationTypePixelBuffer))),
        prep(ZVRendererInputPrepGenerate::initWithStateManager(manager)) {
    // The options reach the stages through the manager, so this has to come before run().
    manager->updateWithStitchLevel(1, platform::Size{kFace, kFace / 2}, platform::Size{kFace, kFace / 2}, 0, false,
                                   platform::Value::dictionary(
                                       {{std::string(kZVRendererMultibandKey), platform::Value(multiband)},
                                        {std::string(kZVRendererStabilizationKey), platform::Value(stabilization)}}));
  }
  // The handed-over cube after the GPU ran the pass.
  platform::gpu::TexturePtr run() {
    auto cb = bed.commandBuffer();
    platform::ErrorPtr error;
    // This only encodes. The cube can be looked up now, but its pixels are valid after the commit
    // and the wait below.
    prep->prepareInputOnCommandBuffer(cb, &error);
    // EXPECT rather than ASSERT, since a fatal assertion needs a function that returns void; the
    // tests check the returned cube for null.
    EXPECT_FALSE(error) << platform::describeError(error);
    const auto handed = manager->inProcessRenderTexture();
    if (!handed) return nullptr;
    platform::gpu::TexturePtr cube = handed->zvTexture()->texture();
    cb->commit();
    cb->waitUntilCompleted();
    EXPECT_FALSE(cb->error()) << platform::describeError(cb->error());
    return cube;
  }
  // Face 4 lies ahead and face 5 behind. The result is the centre texel, whose bytes start with
  // red, unlike the BGRA input.
  static const uint8_t* ahead(const platform::gpu::TexturePtr& cube) { return cube->row(kFace / 2, 4) + 4 * (kFace / 2); }

  // The order of these members matters: they are initialised as declared, and the bundle needs the
  // source while the manager needs the bed and the bundle.
  RendererTestBed bed{false};
  std::shared_ptr<Source> source = std::make_shared<Source>();
  std::shared_ptr<ZVRendererInputBundle> bundle;
  std::shared_ptr<ZVRendererStateManager> manager;
  std::shared_ptr<ZVRendererInputPrepGenerate> prep;
};

ZVERSUniform ersBlock(const ZVRendererInputPrepGenerate& prep) {
  // Starts at −1 so that a missing buffer cannot be mistaken for a block of zeros.
  ZVERSUniform block{-1, -1, -1, -1};
  const auto* u = prep.stabilizationUniforms();
  if (u && u->workingERSUniformsBuffer()) std::memcpy(&block, u->workingERSUniformsBuffer()->contents(), sizeof block);
  return block;
}

TEST(ZVRendererInputPrepStabilization, AnEquirectangularRGBPictureIsTurnedOnceWithOrWithoutTheCubeStage) {
  // Red ahead is 20 without a turn, 70 after one and 120 after two, so 70 in both rounds shows
  // that the cube stage does not apply the matrix again.
  for (const bool stabilization : {false, true}) {
    SCOPED_TRACE(stabilization);
    Prep p(4, false, stabilization);
    p.source->buffers = {quarters()};
    p.source->matrix = quarterTurnAboutY();
    const auto cube = p.run();
    ASSERT_TRUE(cube);
    EXPECT_EQ(Prep::ahead(cube)[0], 70) << "ahead shows longitude 90°, not 180°";
    EXPECT_EQ(p.prep->stabilizationOutput() != nullptr, stabilization);
  }
}

TEST(ZVRendererInputPrepStabilization, AFrameWithERSDataGetsABlockAndTheIdentityOnEveryPath) {
  std::vector<float> values(ZVERSStabilizationParser::kValuesPerFrame, 0.0f);
  // Sets the last component of 255 quaternions, up to element 1019; anything else in the single
  // frame record stays zero.
  for (size_t i = 0; i < 255; ++i) values[4 * i + 3] = 1;  // identity quaternions
  const auto parser = ZVERSStabilizationParser::initWithData(
      platform::ByteView(reinterpret_cast<const uint8_t*>(values.data()), values.size() * sizeof(float)));
  ASSERT_TRUE(parser);
  Prep p(4, false, true, false, parser);
  p.source->buffers = {quarters()};
  p.source->matrix = quarterTurnAboutY();
  p.source->ersIndex = 7;  // past the file's end: its last record
  const auto cube = p.run();
  ASSERT_TRUE(cube);
  ASSERT_TRUE(p.prep->stabilizationUniforms()->cumulativeQuatsBuffer());
  const ZVERSUniform block = ersBlock(*p.prep);
  EXPECT_EQ(block.frontExposureShift, 0);
  EXPECT_EQ(block.backExposureShift, 0);
  EXPECT_EQ(block.ersEnabled, 1);
  EXPECT_FLOAT_EQ(block.ersRatio, 0.9615f);
  EXPECT_EQ(Prep::ahead(cube)[0], 20) << "the ERS data stabilize; the matrix is the identity";
}

TEST(ZVRendererInputPrepStabilization, AnERSIndexWithoutAParserGivesThePlainPassWithTheIdentity) {
  Prep p(4, false, true);
  p.source->buffers = {quarters()};
  p.source->matrix = quarterTurnAboutY();
  // An index is enough to replace the frame's matrix by the identity, even with no ERS data to
  // use: red stays at 20, where the same picture and matrix without an index gave 70.
  p.source->ersIndex = 0;
  const auto cube = p.run();
  ASSERT_TRUE(cube);
  EXPECT_FALSE(p.prep->stabilizationUniforms()->cumulativeQuatsBuffer());
  EXPECT_EQ(Prep::ahead(cube)[0], 20);
}

TEST(ZVRendererInputPrepStabilization, AStitchedMultibandFrameGoesOnIntoTheStabilizationOutput) {
  Prep p(3, true, true, true);
  const auto lens = [](uint8_t r, uint8_t b) {
    return bgra(64, 64, [=](int, int) { return std::pair<uint8_t, uint8_t>{r, b}; });
  };
  p.source->buffers = {lens(200, 0), lens(0, 100)};
  const auto cube = p.run();
  ASSERT_TRUE(cube);
  ASSERT_TRUE(p.prep->stabilizationOutput());
  EXPECT_EQ(cube->width(), kFace);
  // The tolerance of 2 leaves room for rounding in the multiband blend.
  EXPECT_NEAR(Prep::ahead(cube)[0], 200, 2);
  const uint8_t* behind = cube->row(kFace / 2, 5) + 4 * (kFace / 2);
  EXPECT_NEAR(behind[2], 100, 2);
  p.prep->free();
  EXPECT_FALSE(p.prep->stabilizationOutput());
}

}  // namespace
