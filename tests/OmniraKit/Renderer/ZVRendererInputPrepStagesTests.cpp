// The input preparation's EAC starts and its stabilization stage, on the CPU device: two tracks
// of EAC fill the cube, two overlapped tracks are stitched front ahead and back behind; an
// equirectangular RGB picture is turned once whether or not the cube stabilization follows,
// frames with ERS data get an ERS block on every path and an identity matrix, and a stitched
// multiband frame goes on from its full-size level into the stabilization output.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "OmniraKit/Renderer/BackToBackLenses.h"
#include "OmniraKit/Renderer/PixelBufferPictures.h"
#include "OmniraKit/Renderer/RendererTestBed.h"
#include "OmniraKit/Renderer/SphereFixtures.h"
#include "OmniraKit/Renderer/ZVFrameData.h"
#include "OmniraKit/Renderer/ZVPixelBufferProvider.h"
#include "OmniraKit/Renderer/ZVRenderTexture.h"
#include "OmniraKit/Renderer/ZVRendererInputPrepGenerate.h"
#include "OmniraKit/Renderer/ZVRendererOptionKeys.h"
#include "platform/media/PixelBuffer.h"

namespace {

using platform::media::PixelBufferPtr;

constexpr uint32_t kFace = 16;

// Red tells the quarter of longitude: 20 at 0°, 70 at 90°, 120 at ±180°, 170 at −90°.
PixelBufferPtr quarters() {
  // The red values are 50 apart, so a small rounding error cannot turn one quarter into another;
  // blue is a constant 9.
  return bgraPicture(64, 32, [](int x, int) {
    const int quarter = longitudeQuarter(x, 64);
    return std::pair<uint8_t, uint8_t>{uint8_t(50 * quarter + 20), 9};
  });
}

// Plays a source that has a frame ready at each request. The fields are read when the frame data
// are asked for, so buffers, matrix and ERS index may be set after Prep is built but must be set
// before the pass is prepared.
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

// Wires a whole input preparation around one source: the bundle describes the input, the manager
// holds options and state, and prep encodes the passes. Tests build it, fill the source and then
// call run(), or call prep directly when the encoded passes are what they examine.
struct Prep {
  // Stitched input needs lenses, so they are passed just when stitched is set. overlapScales is
  // filled in for the overlapped EAC layout, and recording makes the bed keep a list of the
  // passes.
  Prep(int64_t projection, bool stitched, bool stabilization, bool multiband = false,
       std::shared_ptr<ZVERSStabilizationParser> ers = nullptr, platform::Value overlapScales = {},
       bool sharpening = false, bool recording = false)
      : bed(recording),
        bundle(std::make_shared<ZVRendererInputBundle>(std::static_pointer_cast<ZVPixelBufferProvider>(source),
                                                       stitched ? backToBackLenses(2, 64) : nullptr, overlapScales,
                                                       std::move(ers), projection, stitched,
                                                       std::weak_ptr<platform::media::PixelBuffer>())),
        manager(ZVRendererStateManager::create(
            bed.metalState, bed.textureManager, bundle,
            std::make_shared<ZVRendererDestination>(ZVRendererDestinationTypePixelBuffer))),
        prep(ZVRendererInputPrepGenerate::initWithStateManager(manager)) {
    manager->updateWithStitchLevel(1, platform::Size{kFace, kFace / 2}, platform::Size{kFace, kFace / 2}, 0, false,
                                   platform::Value::dictionary(
                                       {{std::string(kZVRendererMultibandKey), platform::Value(multiband)},
                                        {std::string(kZVRendererStabilizationKey), platform::Value(stabilization)},
                                        {std::string(kZVRendererIQSharpeningKey), platform::Value(sharpening)}}));
  }
  // The handed-over cube after the GPU ran the pass.
  platform::gpu::TexturePtr run() {
    auto cb = bed.commandBuffer();
    platform::ErrorPtr error;
    prep->prepareInputOnCommandBuffer(cb, &error);
    EXPECT_FALSE(error) << platform::describeError(error);
    const auto handed = manager->inProcessRenderTexture();
    if (!handed) return nullptr;
    // Taken before the commit, as the encoding already decides which texture is handed over. Its
    // pixels are not there until waitUntilCompleted() returns.
    platform::gpu::TexturePtr cube = handed->zvTexture()->texture();
    cb->commit();
    cb->waitUntilCompleted();
    EXPECT_FALSE(cb->error()) << platform::describeError(cb->error());
    return cube;
  }
  // Steps to column 8 of row 8 at four bytes a texel. In the cube byte 0 is red and byte 2 is
  // blue.
  static const uint8_t* ahead(const platform::gpu::TexturePtr& cube) { return cube->row(kFace / 2, 4) + 4 * (kFace / 2); }

  // Has to stay before manager, which takes the bed's Metal state and texture manager in its
  // initialiser; members are initialised in the order declared here.
  RendererTestBed bed;
  std::shared_ptr<Source> source = std::make_shared<Source>();
  std::shared_ptr<ZVRendererInputBundle> bundle;
  std::shared_ptr<ZVRendererStateManager> manager;
  std::shared_ptr<ZVRendererInputPrepGenerate> prep;
};

ZVERSUniform ersBlock(const ZVRendererInputPrepGenerate& prep) {
  ZVERSUniform block{-1, -1, -1, -1};
  const auto* u = prep.stabilizationUniforms();
  if (u && u->workingERSUniformsBuffer()) std::memcpy(&block, u->workingERSUniformsBuffer()->contents(), sizeof block);
  return block;
}

TEST(ZVRendererInputPrepEAC, TwoTracksFillTheCubeFromTheirCells) {
  Prep p(6, false, false);
  // Red 30·(cell + 1): the top track's cells 0 … 2, the bottom's 3 … 5.
  const auto track = [](int first) {
    // The integer division x / 16 gives the cell within the track. Column 20 of the bottom track
    // is in cell 3 + 1 = 4, so its red is 150.
    return bgraPicture(48, 16, [=](int x, int) { return std::pair<uint8_t, uint8_t>{uint8_t(30 * (first + x / 16 + 1)), 0}; });
  };
  p.source->buffers = {track(0), track(3)};
  const auto cube = p.run();
  ASSERT_TRUE(cube);
  // Entry f is the cell that fills cube face f: face 4, ahead, shows cell 1 with red 60, and face
  // 5, behind, shows cell 4 with red 150. The cells are flat, so this checks where they go, not
  // how they are rotated.
  const uint32_t cellOfFace[6] = {2, 0, 5, 3, 1, 4};
  for (uint32_t face = 0; face < 6; ++face)
    EXPECT_EQ(cube->row(kFace / 2, face)[4 * (kFace / 2)], 30 * (cellOfFace[face] + 1)) << "face " << face;
}

TEST(ZVRendererInputPrepEAC, OverlappedTracksAreStitchedFrontAheadAndBackBehind) {
  // Scales of a 768-wide side region with 16-column bands on a 2272-wide track, the tracks here
  // an eighth of that; the top track is all front lens, the bottom all back lens, so each lens
  // cube is one colour and the blend must show the front ahead and the back behind.
  const double w = 2272, m0 = 16, m1 = 768, m2 = 768;
  const platform::Value scales = platform::Value::array(
      {platform::Value(((w - 2 * m2) / m1) * (m2 / w)), platform::Value((m0 / m1) * m2 / w),
       platform::Value((w - 2 * m2) / w), platform::Value(int64_t(m0)), platform::Value(int64_t(m2))});
  Prep p(7, true, false, false, nullptr, scales);
  const auto track = [](uint8_t r, uint8_t b) {
    return bgraPicture(284, 92, [=](int, int) { return std::pair<uint8_t, uint8_t>{r, b}; });
  };
  p.source->buffers = {track(200, 0), track(0, 100)};
  const auto cube = p.run();
  ASSERT_TRUE(cube);
  // Any share of the back lens here would pull red below 200.
  EXPECT_EQ(Prep::ahead(cube)[0], 200);
  const uint8_t* behind = cube->row(kFace / 2, 5) + 4 * (kFace / 2);
  EXPECT_EQ(behind[2], 100);
}

TEST(ZVRendererInputPrepStabilization, AnEquirectangularRGBPictureIsTurnedOnceWithOrWithoutTheCubeStage) {
  // Runs both ways because the picture is already turned without the cube stage; a second turn
  // there would bring red 120 ahead.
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
  // Element 3 of each group of four is the scalar part, so these quaternions mean no rotation, and
  // a turn seen in the cube would have to come from the matrix.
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
  // The value 0 still counts as an index. Its presence switches the matrix off, while the missing
  // parser leaves no quaternions to upload, so the picture comes out unturned.
  p.source->ersIndex = 0;
  const auto cube = p.run();
  ASSERT_TRUE(cube);
  EXPECT_FALSE(p.prep->stabilizationUniforms()->cumulativeQuatsBuffer());
  EXPECT_EQ(Prep::ahead(cube)[0], 20);
}

TEST(ZVRendererInputPrepStabilization, AStitchedMultibandFrameGoesOnIntoTheStabilizationOutput) {
  Prep p(3, true, true, true);
  const auto lens = [](uint8_t r, uint8_t b) {
    return bgraPicture(64, 64, [=](int, int) { return std::pair<uint8_t, uint8_t>{r, b}; });
  };
  p.source->buffers = {lens(200, 0), lens(0, 100)};
  const auto cube = p.run();
  ASSERT_TRUE(cube);
  ASSERT_TRUE(p.prep->stabilizationOutput());
  EXPECT_EQ(cube->width(), kFace);
  EXPECT_NEAR(Prep::ahead(cube)[0], 200, 2);
  const uint8_t* behind = cube->row(kFace / 2, 5) + 4 * (kFace / 2);
  EXPECT_NEAR(behind[2], 100, 2);
  p.prep->free();
  EXPECT_FALSE(p.prep->stabilizationOutput());
}

TEST(ZVRendererInputPrepStabilization, SharpeningFollowsStabilizationAndItsOutputIsHandedOver) {
  Prep p(1, false, true, false, nullptr, {}, true, true);
  ASSERT_TRUE(p.manager->optionsState()->useSharpening());
  p.source->buffers = {quarters()};
  // Encodes without run(), which would also commit: the test looks at the recorded passes and the
  // outputs' existence, so nothing has to be executed.
  auto cb = p.bed.commandBuffer();
  platform::ErrorPtr error;
  p.prep->prepareInputOnCommandBuffer(cb, &error);
  ASSERT_FALSE(error) << platform::describeError(error);
  const auto passes = p.bed.passes();
  std::vector<std::string> labels;
  // Render passes are named by label and other entries by kind, which is how the event signal and
  // wait come into the list.
  for (const auto& pass : passes) labels.push_back(pass.kind == "render" ? pass.label : pass.kind);
  EXPECT_EQ(labels, (std::vector<std::string>{"ZVConvertPixelFormatRGBEncoderWithStabilization",
                                              "Stabilization Cube Encoder", "RGB2LumaEncoder", "SharpenEdgeEncoder",
                                              "SharpenDilateEncoder", "SharpenWithBlurEncoder", "signalEvent",
                                              "waitForEvent"}));
  ASSERT_EQ(passes.size(), 8u);
  ASSERT_TRUE(p.prep->sharpeningOutput());
  const auto handed = p.manager->inProcessRenderTexture();
  ASSERT_TRUE(handed);
  // One call has to drop the outputs of both stages, since each keeps its own.
  p.prep->free();
  EXPECT_FALSE(p.prep->sharpeningOutput());
  EXPECT_FALSE(p.prep->stabilizationOutput());
}

}  // namespace
