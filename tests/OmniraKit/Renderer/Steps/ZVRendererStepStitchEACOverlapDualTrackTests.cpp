/*
 * Tests the stitch of two overlapping tracks into a front and a back cube target, mostly by
 * reading the passes a recording device logs. With nadir off, two side passes draw straight into
 * the targets; with it on, the nadir step is asked for a fix first, the sides go into cubes of the
 * step's own and two corrections carry them to the targets. RecordingNadirStep plays the nadir
 * step and leaves its corrections in the same recording, so one list shows the whole order.
 * Missing planes or a missing fix must stop a start before it encodes.
 */
#include "OmniraKit/Renderer/Steps/ZVRendererStepStitchEACOverlapDualTrack.h"

#include <gtest/gtest.h>

#include <cstring>

#include "OmniraKit/Renderer/RendererTestBed.h"
#include "OmniraKit/Renderer/ShaderDoubles.h"
#include "OmniraKit/Renderer/ZVRendererOptionsState.h"
#include "OmniraKit/Renderer/ZVSphericalWorkingTextureState.h"
#include "platform/gpu/RenderCommandEncoder.h"

namespace {

using platform::gpu::PixelFormat;

platform::Value numbers(std::initializer_list<double> values) {
  platform::Value::Array a;
  for (double v : values) a.emplace_back(v);
  return platform::Value(a);
}

// The nadir step as the stitch sees it: records which start it got and encodes each correction
// as a labelled pass of its own, so the recording shows where it falls among the side passes.
class RecordingNadirStep : public ZVRendererStepNadir {
 public:
  // Returned by all three starts; null plays a nadir step that produced nothing.
  ZVTexturePtr fix;
  // Handed out independently of fix, so a start can return a fix and an error together.
  platform::ErrorPtr error;
  std::vector<std::string> calls;
  // nadirFixBuffer() as it was at the moment of a start, which shows that the stitch sets it
  // beforehand.
  std::vector<platform::gpu::BufferPtr> fixBuffers;

  // The log entry tells which overload was chosen and with which size and width; iori is added
  // only when the stitch passed an orientation buffer.
  ZVTexturePtr startWithStateManager(const std::shared_ptr<ZVRendererStateManager>&, ZVTexturePtr, ZVTexturePtr,
                                     ZVTexturePtr, ZVTexturePtr, platform::gpu::BufferPtr iori, int size, int width,
                                     std::shared_ptr<ZVNadirSerializer>, const platform::gpu::CommandBufferPtr&,
                                     platform::ErrorPtr* e) override {
    return answer("ycbcr " + std::to_string(size) + " " + std::to_string(width) + (iori ? " iori" : ""), e);
  }
  ZVTexturePtr startWithStateManager(const std::shared_ptr<ZVRendererStateManager>&, ZVTexturePtr, ZVTexturePtr,
                                     platform::gpu::BufferPtr, int, int, std::shared_ptr<ZVNadirSerializer>,
                                     const platform::gpu::CommandBufferPtr&, platform::ErrorPtr* e) override {
    return answer("rgb", e);
  }
  ZVTexturePtr startWithStateManager(const std::shared_ptr<ZVRendererStateManager>&,
                                     std::shared_ptr<ZVNadirSerializer>, std::optional<int> index,
                                     const platform::gpu::CommandBufferPtr&, platform::ErrorPtr* e) override {
    return answer("file " + std::to_string(index.value_or(-1)), e);
  }
  // Writes what it was given into the encoder's label: the side, the label of the cube it reads
  // and whether the fix is the very texture a start returned. Opening an encoder on the given pass
  // makes the recording list the target too.
  void nadirCubeMapCorrectionOnCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                                             const ZVTexturePtr& input, const platform::gpu::RenderPassDescriptorPtr& pass,
                                             const ZVTexturePtr& nadirFix, const platform::gpu::BufferPtr&,
                                             bool front) override {
    auto encoder = commandBuffer->renderCommandEncoder(pass.get());
    encoder->setLabel(std::string(front ? "correct front" : "correct back") + " from " + input->texture()->label() +
                      (nadirFix == fix ? " with fix" : ""));
    encoder->endEncoding();
  }
  void free() override { calls.push_back("free"); }

 private:
  // Common end of the three starts. It writes *e even when error is null, so an old error in the
  // caller's variable is cleared.
  ZVTexturePtr answer(std::string call, platform::ErrorPtr* e) {
    calls.push_back(std::move(call));
    fixBuffers.push_back(nadirFixBuffer());
    if (e) *e = error;
    return fix;
  }
};

// Sets up a recording bed, 16 × 16 working sizes, two cube targets and a nadir double. Tests that
// need the double hand nadir_ to their step themselves.
class EACOverlapStepTest : public ::testing::Test {
 protected:
  EACOverlapStepTest() {
    ensureFragmentFunction("fragmentCubeDualTrackOverlapEACYCbCr");
    ensureFragmentFunction("fragmentCubeDualTrackOverlapEACRgb");
    textureState_.setTextureSize({16, 16});
    fixBuffer_ = bed_.device->newBuffer(16);
    bed_.stateManager->setNadirFixBuffer(fixBuffer_);
    nadir_->fix = plane("nadirFix");
  }
  ZVTexturePtr plane(const std::string& label) {
    ZVTexturePtr t = ZVTexture::initWithUsage(ZVTextureUsageStitched, 8, 8, 1, bed_.device);
    t->texture()->setLabel(label);
    return t;
  }
  platform::gpu::RenderPassDescriptorPtr target(const std::string& label) {
    return ZVRendererMetalState::renderPassDescriptorForDestinationCubeMap(
        bed_.cube(label, PixelFormat::RGBA8Unorm, 16));
  }
  // withBottomChroma = false leaves one of the four planes null, the smallest way to an incomplete
  // YCbCr input.
  void startYCbCr(ZVRendererStepStitchEACOverlapDualTrack& step, const ZVRendererOptionsState& options,
                  platform::ErrorPtr* error, bool withBottomChroma = true) {
    step.startWithTextureYTop(plane("yTop"), plane("cTop"), plane("yBottom"), withBottomChroma ? plane("cBottom") : nullptr,
                              front_, back_, textureState_, options, bed_.commandBuffer(), error);
  }
  // Both option states are built once and never deleted, so the returned references hold for the
  // whole test run.
  static const ZVRendererOptionsState& nadir(bool on) {
    static const auto* off = new ZVRendererOptionsState(platform::Value(), 1, 1, false);
    static const auto* onState = [] {
      auto* s = new ZVRendererOptionsState(platform::Value(), 1, 1, false);
      s->setNadirEnabled(true);
      return s;
    }();
    return on ? *onState : *off;
  }

  // Three scales, then overlap size and overlap width. bed_ comes first because the initialisers
  // of front_ and back_ call target(), which needs it.
  RendererTestBed bed_{true, numbers({0.25, 0.5, 0.75, 16, 32})};
  ZVSphericalWorkingTextureState textureState_{{16, 16}, {16, 16}};
  platform::gpu::BufferPtr fixBuffer_;
  std::shared_ptr<RecordingNadirStep> nadir_ = std::make_shared<RecordingNadirStep>();
  platform::gpu::RenderPassDescriptorPtr front_ = target("front"), back_ = target("back");
};

TEST_F(EACOverlapStepTest, ReadsTheOverlapNumbersOnceAtCreation) {
  ZVRendererStepStitchEACOverlapDualTrack step(bed_.stateManager);
  ASSERT_TRUE(step.eacOverlapScalesBuffer());
  EXPECT_EQ(step.eacOverlapScalesBuffer()->length(), 12u);
  EXPECT_EQ(step.eacOverlapScalesBuffer()->label(), "eacOverlapScalesBuffer");
  float scales[3];
  std::memcpy(scales, step.eacOverlapScalesBuffer()->contents(), 12);
  // 0.25, 0.5 and 0.75 have exact float values, so plain equality holds after the conversion from
  // double.
  EXPECT_EQ(scales[0], 0.25f);
  EXPECT_EQ(scales[1], 0.5f);
  EXPECT_EQ(scales[2], 0.75f);
  EXPECT_EQ(step.overlapSize(), 16);
  EXPECT_EQ(step.overlapWidth(), 32);
}

TEST_F(EACOverlapStepTest, ShortOverlapArraysNeverReadMissingEntries) {
  struct Case {
    const char* name;
    platform::Value scales;
    bool buffer;
  };
  // Two thresholds: the buffer needs three numbers, size and width need five. With four, the 16 is
  // present but still not used as a size without its width.
  const Case cases[] = {
      {"none", platform::Value(), false},
      {"two", numbers({0.25, 0.5}), false},
      {"three", numbers({0.25, 0.5, 0.75}), true},
      {"four", numbers({0.25, 0.5, 0.75, 16}), true},
  };
  for (const Case& c : cases) {
    RendererTestBed bed(true, c.scales);
    ZVRendererStepStitchEACOverlapDualTrack step(bed.stateManager);
    EXPECT_EQ(step.eacOverlapScalesBuffer() != nullptr, c.buffer) << c.name;
    EXPECT_EQ(step.overlapSize(), 0) << c.name;
    EXPECT_EQ(step.overlapWidth(), 0) << c.name;
    if (c.buffer) EXPECT_EQ(static_cast<const float*>(step.eacOverlapScalesBuffer()->contents())[2], 0.75f) << c.name;
  }
}

TEST_F(EACOverlapStepTest, OrientationBufferHoldsTheMatrixAndItsInverse) {
  ZVRendererStepStitchEACOverlapDualTrack step(bed_.stateManager);
  platform::simd_float4x4 identity;
  for (int i = 0; i < 4; ++i) identity.columns[i][i] = 1;
  platform::simd_float4x4 rotation;  // a quarter turn about z, then a shift
  rotation.columns[0] = {0, 1, 0, 0};
  rotation.columns[1] = {-1, 0, 0, 0};
  rotation.columns[2] = {0, 0, 1, 0};
  rotation.columns[3] = {2, 3, 4, 1};
  const platform::simd_float4x4 zero{};
  struct Case {
    const char* name;
    platform::simd_float4x4 matrix, inverse;
  };
  // The inverse has to turn the shift back as well: (2, 3) turned back is (3, −2), which negated
  // gives (−3, 2), and 4 becomes −4.
  platform::simd_float4x4 rotationInverse;
  rotationInverse.columns[0] = {0, -1, 0, 0};
  rotationInverse.columns[1] = {1, 0, 0, 0};
  rotationInverse.columns[2] = {0, 0, 1, 0};
  rotationInverse.columns[3] = {-3, 2, -4, 1};
  // A zero matrix cannot be inverted; the second half then holds the identity while the first
  // keeps the zeros as given.
  const Case cases[] = {{"identity", identity, identity},
                        {"rotation and shift", rotation, rotationInverse},
                        {"no inverse", zero, identity}};
  for (const Case& c : cases) {
    step.setIORIMatrix(c.matrix);
    ASSERT_TRUE(step.ioriBuffer());
    // Two matrices of 16 floats, 64 bytes each, the given one first.
    EXPECT_EQ(step.ioriBuffer()->length(), 128u);
    EXPECT_EQ(step.ioriBuffer()->label(), "IORIUniformBuffer");
    platform::simd_float4x4 halves[2];
    std::memcpy(halves, step.ioriBuffer()->contents(), 128);
    EXPECT_EQ(halves[0], c.matrix) << c.name;
    // The first half is compared exactly because it is the matrix as given; the second is
    // computed, hence the tolerance.
    for (int col = 0; col < 4; ++col)
      for (int r = 0; r < 4; ++r)
        EXPECT_NEAR(halves[1].columns[col][r], c.inverse.columns[col][r], 1e-6) << c.name << " " << col << r;
  }
}

TEST_F(EACOverlapStepTest, WithoutNadirTwoSidePassesGoStraightIntoTheTargetsFrontFirst) {
  ZVRendererStepStitchEACOverlapDualTrack step(bed_.stateManager);
  platform::ErrorPtr error;
  startYCbCr(step, nadir(false), &error);
  EXPECT_FALSE(error);
  const auto passes = bed_.passes();
  ASSERT_EQ(passes.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const bool front = i == 0;
    EXPECT_EQ(passes[i].label, "ZVYCbCrOverlapDualTrackEACEncoderCube");
    EXPECT_EQ(passes[i].pipeline, "vertexPassthrough/fragmentCubeDualTrackOverlapEACYCbCr");
    EXPECT_EQ(passes[i].attachments.front(), front ? "front[0]" : "back[0]");
    // One byte at index 1 tells the side, 1 for front and 0 for back. Besides the target it is the
    // only thing checked here that differs: both sides bind the four planes of both tracks.
    EXPECT_EQ(passes[i].bytes.at(1), std::vector<uint8_t>{front ? uint8_t{1} : uint8_t{0}});
    EXPECT_EQ(passes[i].buffers.at(0), "eacOverlapScalesBuffer");
    EXPECT_EQ(passes[i].vertexBuffers.at(0), "vertexBufferFlip");
    EXPECT_EQ(passes[i].textures,
              (std::map<size_t, std::string>{{0, "yTop"}, {1, "cTop"}, {2, "yBottom"}, {3, "cBottom"}}));
  }
}

TEST_F(EACOverlapStepTest, AMissingPlaneEncodesNothingAndRGBInputThenDropsThePlanes) {
  ZVRendererStepStitchEACOverlapDualTrack step(bed_.stateManager);
  platform::ErrorPtr error;
  startYCbCr(step, nadir(false), &error, false);
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->is(kZVRendererStepStitchEACOverlapDualTrackErrorDomain, 1));
  EXPECT_EQ(error->localizedDescription(), "No YCbCr textures.");
  EXPECT_TRUE(bed_.passes().empty());

  error = nullptr;
  step.startWithTextureRGBTop(plane("top"), plane("bottom"), front_, back_, textureState_, nadir(false),
                              bed_.commandBuffer(), &error);
  EXPECT_FALSE(error);
  // YCbCr planes of the earlier start must not linger in the step once it works on RGB.
  EXPECT_FALSE(step.textureYTop());
  EXPECT_FALSE(step.textureCbCrTop());
  const auto passes = bed_.passes();
  // The recording gathers passes over all starts in this test, so two here means the failed YCbCr
  // start added none, and two again further down means the same for the failed RGB start.
  ASSERT_EQ(passes.size(), 2u);
  EXPECT_EQ(passes[0].label, "ZVRgbOverlapDualTrackEACEncoderCube");
  EXPECT_EQ(passes[0].pipeline, "vertexPassthrough/fragmentCubeDualTrackOverlapEACRgb");
  EXPECT_EQ(passes[1].textures, (std::map<size_t, std::string>{{0, "top"}, {1, "bottom"}}));

  step.startWithTextureRGBTop(plane("top"), nullptr, front_, back_, textureState_, nadir(false), bed_.commandBuffer(),
                              &error);
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->is(kZVRendererStepStitchEACOverlapDualTrackErrorDomain, 2));
  EXPECT_EQ(error->localizedDescription(), "No RGB textures.");
  EXPECT_EQ(bed_.passes().size(), 2u);
  step.startWithTextureRGBTop(nullptr, nullptr, front_, back_, textureState_, nadir(false), bed_.commandBuffer(),
                              nullptr);  // no error argument: nothing to hand back
}

TEST_F(EACOverlapStepTest, WithNadirAFixGivesSidePassesIntoOwnCubesThenFrontAndBackCorrections) {
  ZVRendererStepStitchEACOverlapDualTrack step(bed_.stateManager);
  step.setNadirStep(nadir_);
  platform::ErrorPtr error;
  startYCbCr(step, nadir(true), &error);
  ASSERT_FALSE(error) << platform::describeError(error);
  ASSERT_TRUE(step.nadirFrontCubeMapTexture() && step.nadirBackCubeMapTexture());
  EXPECT_EQ(step.nadirFrontCubeMapTexture()->texture()->width(), 16u);
  // The cubes exist only after a first start, so they are labelled here, the recording is emptied
  // and a second start is made to see the labels in the passes.
  step.nadirFrontCubeMapTexture()->texture()->setLabel("nadirFront");
  step.nadirBackCubeMapTexture()->texture()->setLabel("nadirBack");
  const ZVTexturePtr firstFront = step.nadirFrontCubeMapTexture();
  bed_.device->recording()->clear();
  startYCbCr(step, nadir(true), &error);
  EXPECT_EQ(step.nadirFrontCubeMapTexture(), firstFront) << "the cubes are made on the first frame only";

  const auto passes = bed_.passes();
  ASSERT_EQ(passes.size(), 4u);
  EXPECT_EQ(passes[0].attachments.front(), "nadirFront[0]");
  EXPECT_EQ(passes[0].bytes.at(1), std::vector<uint8_t>{1});
  EXPECT_EQ(passes[1].attachments.front(), "nadirBack[0]");
  // Both sides are drawn before the first correction, and a correction reads the step's own cube
  // and writes the target, so no pass reads what it writes.
  EXPECT_EQ(passes[2].label, "correct front from nadirFront with fix");
  EXPECT_EQ(passes[2].attachments.front(), "front[0]");
  EXPECT_EQ(passes[3].label, "correct back from nadirBack with fix");
  EXPECT_EQ(passes[3].attachments.front(), "back[0]");
  // One request per frame, without iori because no orientation was set.
  EXPECT_EQ(nadir_->calls, (std::vector<std::string>{"ycbcr 16 32", "ycbcr 16 32"}));
  EXPECT_EQ(nadir_->fixBuffers, (std::vector<platform::gpu::BufferPtr>{fixBuffer_, fixBuffer_}));
}

TEST_F(EACOverlapStepTest, NadirErrorsAndMissingFixesEncodeNothing) {
  struct Case {
    const char* name;
    bool readingSerializer;
    std::optional<int64_t> index;
    bool fix;
    platform::ErrorPtr nadirError;
    int64_t destination;
    // −1 means that the nadir step's own error has to come out.
    int64_t expectedCode;  // 0: no error
    std::vector<std::string> calls;
  };
  const platform::ErrorPtr nadirError = platform::Error::make(std::string(kZVRendererStepNadirErrorDomain), 2);
  // With a reading serializer the fix comes from a file: without an index the nadir step is not
  // even asked, with 7 it gets the file start. In the third case a fix is returned along with the
  // error, and the error wins. Of the cases without a fix, only the one whose destination is the
  // nadir file ends without an error.
  const Case cases[] = {
      {"reading serializer, no index", true, std::nullopt, true, nullptr, 1, 3, {}},
      {"reading serializer, index", true, 7, false, nullptr, 1, 4, {"file 7"}},
      {"nadir step fails", false, std::nullopt, true, nadirError, 1, -1, {"ycbcr 16 32 iori"}},
      {"no fix, nadir file", false, std::nullopt, false, nullptr, ZVRendererDestinationTypeNadirFile, 0,
       {"ycbcr 16 32 iori"}},
      {"no fix, pixel buffer", false, std::nullopt, false, nullptr, 1, 4, {"ycbcr 16 32 iori"}},
  };
  for (const Case& c : cases) {
    RendererTestBed bed(true, numbers({0.25, 0.5, 0.75, 16, 32}), c.destination);
    ZVRendererStepStitchEACOverlapDualTrack step(bed.stateManager);
    auto nadirStep = std::make_shared<RecordingNadirStep>();
    nadirStep->fix = c.fix ? plane("fix") : nullptr;
    nadirStep->error = c.nadirError;
    step.setNadirStep(nadirStep);
    // Even an all-zero matrix creates the orientation buffer, which is what puts iori into the
    // expected calls.
    step.setIORIMatrix(platform::simd_float4x4{});
    auto serializer = ZVNadirSerializer::initWithStartingOffest(platform::media::Time());
    serializer->setReadMode(c.readingSerializer);
    step.setNadirSerializer(c.readingSerializer ? serializer : nullptr);
    step.setNadirFileFrameIndex(c.index);
    platform::ErrorPtr error;
    step.startWithTextureYTop(plane("yTop"), plane("cTop"), plane("yBottom"), plane("cBottom"), front_, back_,
                              textureState_, nadir(true), bed.commandBuffer(), &error);
    if (c.expectedCode == 0) {
      EXPECT_FALSE(error) << c.name;
    } else if (c.expectedCode < 0) {
      EXPECT_EQ(error, c.nadirError) << c.name << ": handed on unchanged";
    } else {
      ASSERT_TRUE(error) << c.name;
      EXPECT_TRUE(error->is(kZVRendererStepStitchEACOverlapDualTrackErrorDomain, c.expectedCode)) << c.name;
      EXPECT_EQ(error->localizedDescription(),
                c.expectedCode == 3 ? "Missing nadirFileFrameIndex." : "No nadir texture generated.")
          << c.name;
    }
    EXPECT_TRUE(bed.passes().empty()) << c.name;
    EXPECT_EQ(nadirStep->calls, c.calls) << c.name;
  }
}

TEST_F(EACOverlapStepTest, FreeGivesTheNadirCubesBackAndKeepsBuffersAndNumbers) {
  RendererTestBed bed(false, numbers({0.25, 0.5, 0.75, 16, 32}));
  ZVRendererStepStitchEACOverlapDualTrack step(bed.stateManager);
  step.setNadirStep(nadir_);
  step.createNadirFrontTextureWithTextureState(textureState_);
  step.createNadirBackTextureWithTextureState(textureState_);
  ASSERT_TRUE(step.nadirFrontCubeMapPassDesc() && step.nadirBackCubeMapPassDesc());
  EXPECT_EQ(bed.textureManager->totalNumberOfTexturesFree(false), 2u);
  step.free();
  // The two cubes move from the count taken with false to the one taken with true, so they went
  // back to the texture manager instead of being dropped.
  EXPECT_EQ(bed.textureManager->totalNumberOfTexturesFree(true), 2u);
  EXPECT_FALSE(step.nadirFrontCubeMapTexture());
  EXPECT_FALSE(step.nadirBackCubeMapPassDesc());
  // Scales and overlap numbers are read at creation, so free() has to leave them in place for a
  // later start.
  EXPECT_TRUE(step.eacOverlapScalesBuffer());
  EXPECT_EQ(step.overlapWidth(), 32);
  EXPECT_EQ(step.nadirStep(), nadir_);
  // The stitch passes free() on to the nadir step, yet keeps hold of it.
  EXPECT_EQ(nadir_->calls, std::vector<std::string>{"free"});
}

// The nadir step's own argument checks, as far as they are built.
}  // namespace
