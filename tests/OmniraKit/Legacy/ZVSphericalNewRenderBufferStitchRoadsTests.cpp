// Whole frames through the older render buffer's stitch roads on the CPU device: each road's steps
// hand the frame on to the next until one report ends it.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "OmniraKit/AssetProviders/SideFiles/ZVWarpSerializer.h"
#include "OmniraKit/Legacy/SeamCorrectionTestBed.h"
#include "OmniraKit/Legacy/ZVSphericalNewRenderer.h"
#include "platform/gpu/GPURecording.h"

namespace {

using seamtest::Bed;

const auto kRGB = platform::media::kPixelFormatType32BGRA;
const auto kYCbCr = platform::media::kPixelFormatType420YpCbCr8BiPlanarFullRange;

// The multiband blend ends in the post-stitch step, which reports the frame.
const std::string kMultibandEnd = "delegate none";

// Options that blend with the pyramids and have nothing else after the blend.
platform::Value multibandOptions(bool nadir) {
  // The multiband key is added to the seam options, so the nadir flag still decides whether the
  // nadir correction takes part.
  platform::Value options = seamtest::seamOptions(nadir);
  (*options.dictionaryPtr())[kZVRendererMultibandKey] = platform::Value(true);
  return options;
}

// The labels of the command buffers the frame encoded into, each run of one label once.
std::vector<std::string> commandBufferOrder(const ZVRendererMetalState& state) {
  std::vector<std::string> order;
  // Only the last label is compared, so a label that returns after another one is listed again: A,
  // A, B, A becomes A, B, A. This lets the tests notice steps that interleave.
  for (const auto& pass : state.device()->recording()->passes())
    if (order.empty() || order.back() != pass.commandBuffer) order.push_back(pass.commandBuffer);
  return order;
}

std::vector<platform::gpu::RecordedPass> passesOf(const ZVRendererMetalState& state, const std::string& commandBuffer) {
  // Passes are matched by label alone, so separate command buffers with the same label come back
  // as one list, in the order they were logged.
  std::vector<platform::gpu::RecordedPass> out;
  for (const auto& pass : state.device()->recording()->passes())
    if (pass.commandBuffer == commandBuffer) out.push_back(pass);
  return out;
}

// Looks at all four bytes of each texel, alpha included, so a cube of opaque black counts as set.
// Only a cube left entirely at zero gives false.
bool anyTexelSet(const platform::gpu::TexturePtr& cube) {
  for (uint32_t face = 0; face < 6; ++face)
    for (uint32_t y = 0; y < cube->height(); ++y)
      if (std::any_of(cube->row(y, face), cube->row(y, face) + 4 * cube->width(), [](uint8_t b) { return b != 0; }))
        return true;
  return false;
}

std::shared_ptr<ZVFrameData> ringLenses(bool planes) {
  // The pixel format also picks the road: a biplanar Y/CbCr pair is treated as video, while a BGRA
  // pair is treated as a photo and gets tone mapping.
  const auto format = planes ? kYCbCr : kRGB;
  return seamtest::frameOf({seamtest::ringLens(format, true), seamtest::ringLens(format, false)});
}

// A dual-fisheye frame at stitch level 2, which searches the warp seam of every frame; on the
// recording device nothing runs, but every pass is logged.
struct FisheyeRun {
  FisheyeRun(bool planes, bool recording)
      : bed(1, 2, multibandOptions(false), false, seamtest::offsetLenses(), nullptr, recording) {
    bed.buffer->setupForStitch();
    // Whatever setup encoded is dropped here, after setupForStitch and before the frame, so the
    // log holds the frame's own passes and its order can be compared exactly.
    if (recording) bed.state->device()->recording()->clear();
    // An EXPECT is used because gtest's fatal assertions cannot be used in a constructor. A
    // failure here is noted and the run goes on to the drain.
    EXPECT_FALSE(bed.buffer->processPixelBuffersFromFrameData(ringLenses(planes), true));
    bed.drain();
  }
  Bed bed;
};

TEST(ZVSphericalNewRenderBufferStitchRoads, DualFisheyeFrameGoesThroughTheWarpSearchTheIQ8ChainAndTheMultiband) {
  for (const bool planes : {true, false}) {
    SCOPED_TRACE(planes ? "Y/CbCr" : "RGB");
    // The first run executes the kernels and shows that the blend produced pixels. The logged run
    // below executes nothing and serves only to check which passes were encoded and in what order.
    FisheyeRun run(planes, false);
    EXPECT_EQ(run.bed.recorder->events(), std::vector<std::string>{kMultibandEnd}) << "one report for the frame";
    ASSERT_TRUE(run.bed.buffer->workingWarpDisplacementUniformsBuffer()) << "the seam became a displacement";
    ASSERT_TRUE(run.bed.buffer->finalLaplacianPyramid());
    EXPECT_TRUE(anyTexelSet(run.bed.buffer->finalLaplacianPyramid()->textureArray()[0])) << "the lenses were blended";

    FisheyeRun logged(planes, true);
    EXPECT_EQ(logged.bed.recorder->events(), std::vector<std::string>{kMultibandEnd});
    // The order follows the data. The first seven buffers search the seam, from the band
    // reprojection to the cost map, and the eighth turns it into a displacement. Exposure and
    // image statistics come next, because the lens cubes are drawn with their results, and then
    // the pyramids, the blend and the post-stitch step. For RGB one unlabelled buffer goes in at
    // index 12, between ImageQualityScaleBuffer and fishEyeToProjectionCommandBuffer.
    std::vector<std::string> expected = {
        "BandReprojectionFrontCommandBuffer", "BandReprojectionBackCommandBuffer",
        "frontWarpGaussianPyramidCommandBuffer", "backWarpGaussianPyramidCommandBuffer",
        "frontWarpImageDerivativeCommandBuffer", "backWarpImageDerivativeCommandBuffer",
        "costMapComputeCommandBuffer", "warpDisplacementCommandBuffer",
        "exposureCompensationFrontCommandBuffer", "exposureCompensationBackCommandBuffer",
        "eacStatsImageCommandBuffer", "ImageQualityScaleBuffer", "fishEyeToProjectionCommandBuffer",
        "frontGaussianPyramidCommandBuffer", "backGaussianPyramidCommandBuffer", "compressionBuffer",
        "imageQualityPostStitchBuffer"};
    // An RGB frame is a photo, whose tone mapping is analysed after the white balance.
    if (!planes) expected.insert(expected.begin() + 12, "");
    EXPECT_EQ(commandBufferOrder(*logged.bed.state), expected);
    // The lens cubes are drawn through the searched seam's displacement map.
    const auto cubes = passesOf(*logged.bed.state, "fishEyeToProjectionCommandBuffer");
    // One pass for each lens.
    ASSERT_EQ(cubes.size(), 2u);
    // The log keeps bound textures by label, so the displacement map is recognised by its label
    // and not by its pointer.
    const std::string map = logged.bed.buffer->testDisplacementMapOutputTexture()->texture()->label();
    for (const auto& cube : cubes) {
      EXPECT_EQ(cube.pipeline, planes ? "vertexTransformCubeFace/fragmentShaderFishEyeToCubeIQ8Warp"
                                      : "vertexTransformCubeFace/fragmentShaderFishEyeToCubeIQ8GTMWarp");
      EXPECT_TRUE(std::any_of(cube.textures.begin(), cube.textures.end(),
                              [&](const auto& bound) { return bound.second == map; }))
          << "the cube pass reads " << map;
    }
  }
}

TEST(ZVSphericalNewRenderBufferStitchRoads, StoredWarpSeamFeedsTheIQ8ChainWithoutASearch) {
  auto writer = ZVWarpSerializer::initWithStartingOffest({});
  // One stored frame whose seam path has 1024 entries, all 60, which makes a straight seam.
  writer->addShortestPathArray(std::vector<int32_t>(1024, 60));
  Bed bed(1, 2, multibandOptions(false), false, seamtest::offsetLenses(), nullptr, true);
  bed.buffer->setupForStitch();
  // The written bytes are parsed into a second serializer, which the buffer reads from. The frame
  // index set next is needed as well, as it names the stored seam to use.
  bed.buffer->setWarpSerializer(ZVWarpSerializer::initWithData(writer->data()));
  bed.buffer->setWarpFileFrameIndex(0);
  bed.state->device()->recording()->clear();
  ASSERT_FALSE(bed.buffer->processPixelBuffersFromFrameData(ringLenses(true), true));
  bed.drain();
  EXPECT_EQ(bed.recorder->events(), std::vector<std::string>{kMultibandEnd});
  const std::vector<std::string> order = commandBufferOrder(*bed.state);
  ASSERT_FALSE(order.empty());
  // A searched frame starts with the seven buffers from the band reprojection to the cost map.
  // With a stored seam these are absent, and the displacement is the first thing encoded.
  EXPECT_EQ(order.front(), "warpDisplacementCommandBuffer") << "the lenses are not searched";
  EXPECT_EQ(order.back(), "imageQualityPostStitchBuffer");
  EXPECT_EQ(passesOf(*bed.state, "fishEyeToProjectionCommandBuffer").at(0).pipeline,
            "vertexTransformCubeFace/fragmentShaderFishEyeToCubeIQ8Warp");
}

TEST(ZVSphericalNewRenderBufferStitchRoads, AWarpDataFileFrameStoresItsSeamAndEndsBeforeTheIQ8Chain) {
  // Stitch level 3 with a writer attached is the pass that fills a warp data file. The empty
  // serializer set below receives the seam instead of supplying one.
  Bed bed(1, 3, multibandOptions(false), true, seamtest::offsetLenses(), nullptr, true);
  bed.buffer->setupForStitch();
  auto file = ZVWarpSerializer::initWithStartingOffest({});
  bed.buffer->setWarpSerializer(file);
  bed.state->device()->recording()->clear();
  ASSERT_FALSE(bed.buffer->processPixelBuffersFromFrameData(ringLenses(false), true));
  bed.drain();
  EXPECT_EQ(bed.recorder->events(), (std::vector<std::string>{"delegate none", "writer no buffer none"}));
  // The recording device runs no kernel, so the count shows that a seam was stored but says
  // nothing about its values.
  EXPECT_EQ(file->frameCount(), 1u);
  const std::vector<std::string> order = commandBufferOrder(*bed.state);
  ASSERT_FALSE(order.empty());
  // In a normal frame the displacement buffer would follow the cost map. Here the seam goes from
  // the cost map into the file, and the delegate and then the writer are told that the frame is
  // over.
  EXPECT_EQ(order.back(), "costMapComputeCommandBuffer") << "nothing is projected or blended";
}

TEST(ZVSphericalNewRenderBufferStitchRoads, OverlappedEACFrameGoesThroughTheNadirCorrectionAndTheMultiband) {
  // The run with recording off checks pixels and the one with recording on checks the order of
  // passes. The events must be the same for both.
  for (const bool recording : {false, true}) {
    SCOPED_TRACE(recording ? "logged" : "run");
    Bed bed(7, 1, multibandOptions(true), false, nullptr, nullptr, recording);
    bed.buffer->setEACOverlapScales(seamtest::overlapScales());
    if (recording) bed.state->device()->recording()->clear();
    ASSERT_FALSE(bed.buffer->processPixelBuffersFromFrameData(seamtest::shearedTracks(kRGB, 40), true));
    bed.drain();
    EXPECT_EQ(bed.recorder->events(), (std::vector<std::string>{"fix buffer", kMultibandEnd}));
    if (!recording) {
      // The strip's shift of 40 rows of 80 reached the correction, which moved the lens cube
      // before it was blended.
      const auto* fix = static_cast<const uint16_t*>(bed.recorder->fixBuffer()->contents());
      EXPECT_EQ(fix[0], 0);
      // 40 rows of a range of 80 give 0.5 × 65535, cut to 32767. The first entry stays at zero, as
      // the shift starts from nothing at the end of the strip.
      EXPECT_EQ(fix[20], 32767);
      EXPECT_NE(seamtest::faces(bed.buffer->frontTexturePyramid()->textureArray()[0]),
                seamtest::faces(bed.buffer->nadirFrontCubeMapTexture()->texture()));
      EXPECT_TRUE(anyTexelSet(bed.buffer->finalLaplacianPyramid()->textureArray()[0]));
      continue;
    }
    // The strip is measured and the fix values are written before either track is projected. Each
    // projected cube is then corrected into its lens pyramid, so both corrections must come before
    // the Gaussian passes that build the coarser levels.
    const std::vector<std::string> expected = {
        "sheerCommandBuffer", "nadirFixCommandBuffer", "dualTrackEACOverlapFrontCommandBuffer", "dualTrackEACOverlapBackCommandBuffer",
        "nadirFrontCubeMapCorrectionCommandBuffer", "nadirBackCubeMapCorrectionCommandBuffer",
        "frontGaussianPyramidCommandBuffer", "backGaussianPyramidCommandBuffer", "compressionBuffer",
        "imageQualityPostStitchBuffer"};
    EXPECT_EQ(commandBufferOrder(*bed.state), expected);
    // The correction writes the lens pyramids' level 0, which the Gaussian passes read.
    const auto corrections = passesOf(*bed.state, "nadirFrontCubeMapCorrectionCommandBuffer");
    ASSERT_FALSE(corrections.empty());
    const std::string target = corrections[0].attachments.at(0);
    // A logged attachment is the texture's label followed by a suffix that opens with a bracket,
    // so the name is cut there before it is compared.
    EXPECT_EQ(target.substr(0, target.find('[')), bed.buffer->frontTexturePyramid()->textureArray()[0]->label());
  }
}

// Forwards a buffer's reports to its state manager, and counts them.
class ManagerReports : public ZVSphericalRenderBufferCompletionDelegate {
 public:
  // Takes the place of the buffer's completion delegate. Reports must still reach the manager,
  // which needs them to take the buffer back into its pool and to have a cube to present.
  explicit ManagerReports(std::shared_ptr<ZVRendererStateManagerOld> manager) : manager_(std::move(manager)) {}
  void renderBuffer(const std::shared_ptr<ZVSphericalNewRenderBuffer>& buffer, const platform::ErrorPtr& error) override {
    {
      // The lock covers only the list and is released before the manager is called, so nothing the
      // manager does in response runs under this mutex.
      std::lock_guard lock(mutex_);
      codes_.push_back(seamtest::Recorder::code(error));
    }
    manager_->renderBuffer(buffer, error);
  }
  void nadirFixBuffer(const platform::gpu::BufferPtr& buffer) override { manager_->nadirFixBuffer(buffer); }
  std::vector<std::string> codes() {
    // Returns a copy made under the lock, because a report may arrive on another thread while a
    // test reads the codes.
    std::lock_guard lock(mutex_);
    return codes_;
  }

 private:
  std::shared_ptr<ZVRendererStateManagerOld> manager_;
  std::mutex mutex_;
  std::vector<std::string> codes_;
};

struct DefaultCase {
  const char* name;
  int64_t projection;
  uint64_t stitchLevel;
  bool writer;
  // A factory and not a frame, because each case is run twice and each run makes its own frame.
  std::function<std::shared_ptr<ZVFrameData>()> frame;
  bool sharpened;  // a writer's or a photo's dual-fisheye frame
};

// A frame stitched with the default options (every image-quality part, the multiband blend and
// stabilization on) by a buffer the state manager hands out, as the renderer asks for one.
struct DefaultRun {
  DefaultRun(const DefaultCase& c, bool recording)
      : recorder(std::make_shared<seamtest::Recorder>()), source(std::make_shared<legacytest::ScriptedSource>()) {
    source->projection = c.projection;
    // Only the overlapped EAC projection has overlap scales. They travel from the source through
    // the manager, and the constructor passes them to the buffer before the frame is processed.
    if (c.projection == 7) source->overlapScales = seamtest::overlapScales();
    state = legacytest::metalState(recording);
    // The recorder is attached as the writer only when the case has one. Otherwise it records
    // nothing, and the manager keeps the result for the screen.
    manager = legacytest::manager(state, source, c.stitchLevel, {}, 0, c.writer ? recorder : nullptr, nullptr,
                                  c.projection == 1 ? seamtest::offsetLenses() : nullptr);
    legacytest::drainStitchQueue(*state);
    const auto renderer = ZVSphericalNewRenderer::initWithStateManager(manager);
    platform::ErrorPtr error;
    // The buffer comes from the manager's pool and not from a Bed, so the test also covers its
    // return to the pool. The renderer is needed only to work out the punch state for this
    // request.
    buffer = manager->getRenderBufferWithPunchState(
        renderer->getPunchStateForFOV(1, platform::simd_float4x4{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
                                      3),
        true, &error);
    // A constructor cannot stop the test, so a missing buffer leaves both buffer and reports null.
    // The caller must check the buffer before it uses either.
    if (!buffer) return;
    reports = std::make_shared<ManagerReports>(manager);
    // The delegate is replaced before the frame is processed, so that no report can go past the
    // counter.
    buffer->setCompletionDelegate(reports);
    buffer->setEACOverlapScales(manager->eacOverlapScales());
    if (recording) state->device()->recording()->clear();
    EXPECT_FALSE(buffer->processPixelBuffersFromFrameData(c.frame(), true));
    legacytest::drainStitchQueue(*state);
  }
  std::shared_ptr<seamtest::Recorder> recorder;
  std::shared_ptr<legacytest::ScriptedSource> source;
  std::shared_ptr<ZVRendererMetalState> state;
  std::shared_ptr<ZVRendererStateManagerOld> manager;
  std::shared_ptr<ZVSphericalNewRenderBuffer> buffer;
  std::shared_ptr<ManagerReports> reports;
};

TEST(ZVSphericalNewRenderBufferStitchRoads, DefaultOptionsStitchEveryRoadEndToEnd) {
  const DefaultCase cases[] = {
      {"dual-fisheye video on screen", 1, 1, false, [] { return ringLenses(true); }, false},
      {"dual-fisheye photo, warp searched", 1, 2, false, [] { return ringLenses(false); }, true},
      {"dual-fisheye video to a writer, warp searched", 1, 2, true, [] { return ringLenses(true); }, true},
      {"overlapped EAC on screen", 7, 1, false, [] { return seamtest::shearedTracks(kYCbCr, 20); }, false},
      {"overlapped EAC to a writer", 7, 1, true, [] { return seamtest::shearedTracks(kRGB, 20); }, false},
  };
  for (const DefaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    DefaultRun run(c, false);
    ASSERT_TRUE(run.buffer);
    EXPECT_EQ(run.reports->codes(), std::vector<std::string>{"none"}) << "one report to the state manager";
    // The run still holds a pointer to the buffer, so the count falls to zero through the
    // manager's handling of the report and not through the buffer being destroyed.
    EXPECT_EQ(run.manager->inFlightStitchBufferCount(), 0u) << "the buffer went back to its pool";
    if (c.writer) {
      // The buffer's delegate here is ManagerReports and not the recorder, so the writer's event
      // stands alone, without the delegate entry seen in the Bed tests.
      EXPECT_EQ(run.recorder->events(), std::vector<std::string>{"writer buffer none"});
    } else {
      const auto ready = run.manager->readyToPresentStitchedTexture();
      ASSERT_TRUE(ready) << "the state manager has the stitched cube to present";
      EXPECT_TRUE(anyTexelSet(ready->zvTexture()->texture()));
    }

    // The same frame on the recording device: the multiband blend, then the post-stitch step
    // stabilizes (and sharpens a writer's or a photo's dual-fisheye frame) on one command buffer.
    DefaultRun logged(c, true);
    ASSERT_TRUE(logged.buffer);
    EXPECT_EQ(logged.reports->codes(), std::vector<std::string>{"none"});
    const std::vector<std::string> order = commandBufferOrder(*logged.state);
    const auto post = std::find(order.begin(), order.end(), "imageQualityPostStitchBuffer");
    // Both checks guard the step back to the previous label below: the buffer must be present and
    // must not be the first one.
    ASSERT_NE(post, order.end());
    ASSERT_NE(post, order.begin());
    EXPECT_EQ(*(post - 1), "compressionBuffer") << "the multiband blend hands its cube on";
    // Pipelines are logged as vertex name, slash, fragment name. Only the part after the slash is
    // kept, since the fragment function tells the steps apart.
    std::vector<std::string> fragments;
    for (const auto& pass : passesOf(*logged.state, "imageQualityPostStitchBuffer"))
      fragments.push_back(pass.pipeline.substr(pass.pipeline.find('/') + 1));
    // Stabilization comes first in every case. A sharpened frame adds four passes that find luma,
    // edges and their dilation before the last one applies them, which makes five in all.
    std::vector<std::string> expected = {"fragmentShaderApplyStabilizationCube"};
    if (c.sharpened)
      expected.insert(expected.end(), {"fragmentShaderRgb2LumaCube", "fragmentShaderSharpenEdgeCube",
                                       "fragmentShaderSharpenDilateCube", "fragmentShaderSharpenWithLumaDilatedEdgeCube"});
    EXPECT_EQ(fragments, expected);
    // On screen the post-stitch cube is the end product. For a writer one more command buffer
    // draws the output picture from it.
    EXPECT_EQ(order.back(), c.writer ? "FinalRendererCommandBuffer" : "imageQualityPostStitchBuffer")
        << "a writer's frame goes on to the output pass";
  }
}

}  // namespace

// A frame that fails before its writer step still ends at the writer, once, so an offline client
// (an exporter, the frame extractor) never waits for it; on screen only the delegate hears.
TEST(ZVSphericalNewRenderBufferStitchRoads, AnOfflineFrameThatFailsAtItsStartEndsAtTheWriterOnce) {
  for (const bool withWriter : {false, true}) {
    SCOPED_TRACE(withWriter ? "offline" : "on screen");
    // No lens calibration: a dual-fisheye pair cannot be projected.
    Bed bed(1, 2, multibandOptions(false), withWriter, nullptr);
    bed.buffer->setupForStitch();
    // The returned value is left unchecked because this frame is meant to fail. What counts is the
    // error that reaches the recorder.
    bed.buffer->processPixelBuffersFromFrameData(ringLenses(false), true);
    bed.drain();
    std::vector<std::string> expected{"delegate 21"};
    // The writer hears the same code 21, after the delegate. Comparing the whole list also rules
    // out a second report to either of them.
    if (withWriter) expected.push_back("writer no buffer 21");
    EXPECT_EQ(bed.recorder->events(), expected);
  }
}
