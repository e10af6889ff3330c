/*
 * Measures the vertical shift between two overlapping tracks, or reads it from a stored file, and
 * checks the 40-sample correction that results. track and planes make synthetic pictures with a
 * known shift, measure runs one frame to completion, and reader builds a file in memory that is
 * opened for reading. With the bed's usual destination the samples are blended over frames into a
 * fix texture; with the nadir file destination they are appended to the serializer instead. The
 * last tests look at the recorded pass that applies the correction to a cube.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "OmniraKit/Renderer/RendererTestBed.h"
#include "OmniraKit/Renderer/Steps/ZVRendererStepNadir.h"
#include "OmniraKit/Seams/ShearedStripPattern.h"
#include "OmniraKit/Renderer/ZVRendererUtilities.h"
#include "platform/gpu/Texture.h"
#include "platform/media/PixelBuffer.h"

namespace {

using platform::gpu::PixelFormat;

// The shift of 40 rows is half the 80-row search range that the tests expect for a track of 400
// rows, which makes the expected fractions simple.
constexpr int kOverlapWidth = 1000, kOverlapSize = 40, kTrackHeight = 400, kShift = 40;

// A track whose every column holds one side of a sheared strip: the top track the left side, the
// bottom track the right side moved `shift` rows down.
ZVTexturePtr track(const RendererTestBed& bed, bool top, int shift = kShift) {
  auto t = bed.textureManager->getTextureWithUsage(ZVTextureUsageRGBImage, kOverlapWidth, kTrackHeight);
  platform::gpu::Texture& texture = *t->texture();
  for (uint32_t y = 0; y < texture.height(); ++y) {
    uint8_t texel[4];
    // The colour depends on the row alone, so one texel is worked out per row and repeated across
    // it. Every column then measures the same shift.
    for (int c = 0; c < 4; ++c) texel[c] = shearedStripChannel(top ? 0 : 2, static_cast<int>(y), 2, shift, c);
    for (uint32_t x = 0; x < texture.width(); ++x) std::memcpy(texture.row(y) + 4 * x, texel, 4);
  }
  return t;
}

// The Y and CbCr planes of such a track, as a '420f' frame's: its first channel as grey.
std::pair<ZVTexturePtr, ZVTexturePtr> planes(const RendererTestBed& bed, bool top, int shift) {
  platform::media::PixelBufferAttributes attributes;
  attributes.pixelFormatType = platform::media::kPixelFormatType420YpCbCr8BiPlanarFullRange;
  attributes.width = kOverlapWidth;
  attributes.height = kTrackHeight;
  auto frame = platform::media::PixelBuffer::create(attributes);
  ZVTexturePtr y, c;
  // This function returns a value, so the fatal ASSERT macros cannot be used. The check only
  // records the failure, and the empty pair lets the caller stop.
  EXPECT_FALSE(ZVRendererUtilities::createTexturesFromPixelBuffer(frame, bed.textureManager, &y, &c));
  if (!y || !c) return {};
  for (uint32_t row = 0; row < kTrackHeight; ++row)
    std::memset(y->texture()->row(row), shearedStripChannel(top ? 0 : 2, static_cast<int>(row), 2, shift, 0),
                kOverlapWidth);
  // A CbCr row of 500 pairs is also 1000 bytes. The value 128 is neutral, so only the luma carries
  // the pattern.
  for (uint32_t row = 0; row < c->texture()->height(); ++row) std::memset(c->texture()->row(row), 128, kOverlapWidth);
  return {y, c};
}

std::vector<uint16_t> texels(const ZVTexturePtr& fix) {
  std::vector<uint16_t> out(40);
  // The correction is one row of 40 samples of 16 bits, hence 80 bytes. The command buffer that
  // fills the texture must have completed before this is called.
  std::memcpy(out.data(), fix->texture()->row(0), 80);
  return out;
}

// Runs one frame from encoding to completion, so callers can read the texture, the step and the
// serializer at once. The result is null when the samples go to a file.
ZVTexturePtr measure(const RendererTestBed& bed, const std::shared_ptr<ZVRendererStepNadir>& step,
                     const std::shared_ptr<ZVNadirSerializer>& serializer, platform::ErrorPtr* error) {
  auto cb = bed.commandBuffer();
  auto fix = step->startWithStateManager(bed.stateManager, track(bed, true), track(bed, false), nullptr, kOverlapSize,
                                         kOverlapWidth, serializer, cb, error);
  cb->commit();
  cb->waitUntilCompleted();
  EXPECT_FALSE(cb->error()) << platform::describeError(cb->error());
  return fix;
}

// Writes the frames with one serializer and opens its bytes with another, because a serializer
// used for writing is refused where stored samples are read.
std::shared_ptr<ZVNadirSerializer> reader(uint32_t samples, uint32_t range, uint32_t height,
                                          const std::vector<std::vector<uint32_t>>& frames) {
  auto writer = ZVNadirSerializer::initWithStartingOffest({});
  writer->setSampleCount(samples);
  writer->setSearchRange(range);
  writer->setSourceHeight(height);
  for (const auto& frame : frames) writer->addNadirOffsetsArray(frame);
  return ZVNadirSerializer::initWithData(writer->data());
}

}  // namespace

TEST(ZVRendererStepNadir, MeasuredShearIsBlendedIntoTheFixBufferFrameByFrame) {
  RendererTestBed bed(false);
  auto step = ZVRendererStepNadir::init();
  auto writer = ZVNadirSerializer::initWithStartingOffest({});
  platform::ErrorPtr error;
  auto fix = measure(bed, step, writer, &error);
  ASSERT_FALSE(error) << platform::describeError(error);
  ASSERT_TRUE(fix);
  // The edges lie 48 columns either side of the middle of the 1000-column overlap, and the strip
  // is as wide as the distance between them.
  EXPECT_EQ(step->leftEdge(), 452);
  EXPECT_EQ(step->rightEdge(), 548);
  EXPECT_EQ(step->sheerTexture()->texture()->width(), 96u);
  EXPECT_EQ(step->sheerTexture()->texture()->height(), static_cast<uint32_t>(kTrackHeight));
  // The amount is the search range over the track's height, 80 / 400 = 0.2. The samples in the
  // texture are fractions of that range.
  EXPECT_FLOAT_EQ(step->nadirShiftAmount(), 80.0f / kTrackHeight);
  EXPECT_EQ(bed.stateManager->nadirFixBuffer(), step->nadirFixBuffer());
  EXPECT_EQ(step->nadirFixBuffer()->length(), 256u);
  // A shift of 40 rows is half the search range: 15 % of 0.5 the first frame.
  auto first = texels(fix);
  // 40 / 80 = 0.5, and 15 % of it is 0.075; times 65535 that is 4915.1, stored without the
  // fraction.
  EXPECT_EQ(first[20], 4915);
  EXPECT_EQ(first[39], 0) << "the last sample is always 0";
  EXPECT_EQ(first[0], 0);

  // The same step is used again, so its fix buffer still holds the first frame. The new value is
  // 0.85 × 0.075 + 0.15 × 0.5 = 0.13875, or 9092 of 65535.
  fix = measure(bed, step, writer, &error);
  EXPECT_EQ(texels(fix)[20], 9092);
  EXPECT_EQ(writer->frameCount(), 0u) << "the correction writes nothing to the file";

  step->free();
  EXPECT_FALSE(step->sheerTexture());
  // Two frames were measured, yet the manager counts a single strip texture.
  EXPECT_EQ(bed.textureManager->numberOfTexturesForTextureUsage(ZVTextureUsageNadirStrip, true), 1u);
}

TEST(ZVRendererStepNadir, NadirFileDestinationAppendsTheSamplesAndReturnsNoTexture) {
  RendererTestBed bed(false, {}, ZVRendererDestinationTypeNadirFile);
  auto step = ZVRendererStepNadir::init();
  auto writer = ZVNadirSerializer::initWithStartingOffest({});
  platform::ErrorPtr error;
  // The destination type given to the bed, not the call itself, decides that samples are stored
  // and no texture is returned.
  EXPECT_FALSE(measure(bed, step, writer, &error));
  EXPECT_FALSE(error);
  EXPECT_TRUE(step->generatingNadirFile());
  ASSERT_EQ(writer->frameCount(), 1u);
  EXPECT_EQ(writer->sourceHeight(), static_cast<uint32_t>(kTrackHeight));
  auto stored = ZVNadirSerializer::initWithData(writer->data());
  ASSERT_TRUE(stored);
  std::vector<float> samples(40);
  ASSERT_TRUE(stored->fillFloatArray(samples, 0));
  // The file holds rows, not fractions of the range, and the first frame is stored at full weight:
  // 40, where the fix texture would start at 15 %.
  EXPECT_EQ(samples[20], 40.0f);
  EXPECT_EQ(samples[39], 0.0f);
}

TEST(ZVRendererStepNadir, TheStripOfShearedTracksMeasuresTheirShift) {
  RendererTestBed bed(false, {}, ZVRendererDestinationTypeNadirFile);
  struct Case {
    bool yCbCr;
    int shift;
  };
  // Shifts other than 40 rule out a result that merely matches the default, and both overloads
  // have to find the same kind of shift.
  for (const Case& c : {Case{false, 40}, Case{false, 17}, Case{true, 40}, Case{true, 23}}) {
    // A new step and writer for each case keep one case's samples from being blended into the
    // next.
    auto step = ZVRendererStepNadir::init();
    auto writer = ZVNadirSerializer::initWithStartingOffest({});
    auto cb = bed.commandBuffer();
    platform::ErrorPtr error;
    if (c.yCbCr) {
      auto [topY, topC] = planes(bed, true, c.shift);
      auto [bottomY, bottomC] = planes(bed, false, c.shift);
      ASSERT_TRUE(topY && bottomY);
      step->startWithStateManager(bed.stateManager, topY, topC, bottomY, bottomC, nullptr, kOverlapSize, kOverlapWidth,
                                  writer, cb, &error);
    } else {
      step->startWithStateManager(bed.stateManager, track(bed, true, c.shift), track(bed, false, c.shift), nullptr,
                                  kOverlapSize, kOverlapWidth, writer, cb, &error);
    }
    cb->commit();
    cb->waitUntilCompleted();
    ASSERT_FALSE(cb->error()) << platform::describeError(cb->error());
    ASSERT_EQ(writer->frameCount(), 1u);
    auto stored = ZVNadirSerializer::initWithData(writer->data());
    std::vector<float> samples(40);
    ASSERT_TRUE(stored->fillFloatArray(samples, 0));
    // Three samples spread over the strip are compared, away from its ends, since the last sample
    // is always 0.
    for (int s : {10, 20, 30}) EXPECT_EQ(samples[s], static_cast<float>(c.shift)) << c.yCbCr << " sample " << s;
  }
}

TEST(ZVRendererStepNadir, AStepGoneBeforeTheGPURunsStillReleasesIt) {
  RendererTestBed bed(false);
  auto step = ZVRendererStepNadir::init();
  auto cb = bed.commandBuffer();
  // The serializer is a temporary that the test keeps no hold on, and the error pointer is null,
  // so the start must accept both.
  step->startWithStateManager(bed.stateManager, track(bed, true), track(bed, false), nullptr, kOverlapSize, kOverlapWidth,
                              ZVNadirSerializer::initWithStartingOffest({}), cb, nullptr);
  // Dropped between encoding and commit: whatever runs when the GPU finishes must not depend on
  // the caller still holding the step.
  step.reset();
  cb->commit();
  cb->waitUntilCompleted();
  EXPECT_EQ(cb->status(), platform::gpu::CommandBufferStatus::Completed);
}

TEST(ZVRendererStepNadir, StartsRefuseTheWrongSerializer) {
  RendererTestBed bed(true);
  auto step = ZVRendererStepNadir::init();
  auto writer = ZVNadirSerializer::initWithStartingOffest({});
  // A valid file in read mode. It is the wrong kind for the measuring start and the right kind for
  // the file start, where only the frame index is then missing.
  auto stored = reader(40, 80, 1600, {std::vector<uint32_t>(40, 8)});
  ASSERT_TRUE(stored);
  struct Case {
    const char* name;
    std::function<ZVTexturePtr(platform::ErrorPtr*)> start;
    int64_t code;
    const char* message;
  };
  // Shared by all the cases and not committed, since each start is expected to fail. The lambdas
  // capture by reference and are called while these locals are still alive.
  auto cb = bed.commandBuffer();
  const Case cases[] = {
      {"strip, none",
       [&](auto e) {
         return step->startWithStateManager(bed.stateManager, track(bed, true), track(bed, false), nullptr, 40, 1000, nullptr, cb,
                                            e);
       },
       1, "No nadirSerializer."},
      {"strip, reader",
       [&](auto e) {
         return step->startWithStateManager(bed.stateManager, track(bed, true), track(bed, false), nullptr, 40, 1000, stored, cb, e);
       },
       2, "Cannot generate nadir texture for nadirSerializer in read mode."},
      {"file, no index",
       [&](auto e) { return step->startWithStateManager(bed.stateManager, stored, std::nullopt, cb, e); }, 3,
       "Missing nadirFileFrameIndex."},
      {"file, none", [&](auto e) { return step->startWithStateManager(bed.stateManager, nullptr, 0, cb, e); }, 4,
       "No nadirSerializer in read mode."},
      {"file, writer", [&](auto e) { return step->startWithStateManager(bed.stateManager, writer, 0, cb, e); }, 4,
       "No nadirSerializer in read mode."},
  };
  for (const Case& c : cases) {
    // Declared inside the loop, so an error from one case cannot satisfy the next.
    platform::ErrorPtr error;
    EXPECT_FALSE(c.start(&error)) << c.name;
    ASSERT_TRUE(error) << c.name;
    EXPECT_TRUE(error->is(kZVRendererStepNadirErrorDomain, c.code)) << c.name << ": " << error->description();
    EXPECT_EQ(error->localizedDescription(), c.message) << c.name;
  }
}

TEST(ZVRendererStepNadir, StoredSamplesBecomeTheCorrectionWithoutBlending) {
  RendererTestBed bed(false);
  auto step = ZVRendererStepNadir::init();
  std::vector<uint32_t> frame0(40, 0), frame1(40, 0);
  // The frames differ only in sample 5, 40 rows and then 0, so that sample shows which frame was
  // read.
  frame0[5] = 40;
  frame0[6] = frame1[6] = 200;  // beyond the range
  auto stored = reader(40, 80, 1600, {frame0, frame1});
  ASSERT_TRUE(stored);
  struct Case {
    int frame;
    uint16_t texel5, texel6;
  };
  // The second frame is stored blended (0.85 × 40 = 34 rows); 200 rows count as the whole range.
  // Frames past either end read the nearest stored one.
  for (const Case& c : {Case{0, 32767, 65535}, Case{1, 27852, 65535}, Case{7, 27852, 65535}, Case{-3, 32767, 65535}}) {
    auto cb = bed.commandBuffer();
    platform::ErrorPtr error;
    auto fix = step->startWithStateManager(bed.stateManager, stored, c.frame, cb, &error);
    cb->commit();
    cb->waitUntilCompleted();
    ASSERT_TRUE(fix) << platform::describeError(error);
    // The stored range over the stored height: 80 / 1600.
    EXPECT_FLOAT_EQ(step->nadirShiftAmount(), 0.05f);
    const auto t = texels(fix);
    EXPECT_EQ(t[5], c.texel5) << c.frame;
    EXPECT_EQ(t[6], c.texel6) << c.frame;
  }
}

TEST(ZVRendererStepNadir, AFileThatCannotDescribeFortySamplesGivesNoCorrection) {
  RendererTestBed bed(false);
  struct Case {
    const char* name;
    uint32_t samples, range, height;
  };
  // The shift amount is range / height and each sample is a fraction of the range, so a zero in
  // either leaves nothing to scale by. A count other than 40 does not fit the row of the fix
  // texture.
  for (const Case& c : {Case{"39 samples", 39, 80, 1600}, Case{"41 samples", 41, 80, 1600},
                        Case{"no range", 40, 0, 1600}, Case{"no height", 40, 80, 0}}) {
    auto stored = reader(c.samples, c.range, c.height, {std::vector<uint32_t>(c.samples, 30)});
    // The file itself still opens; it is the step that decides it cannot be used.
    ASSERT_TRUE(stored) << c.name;
    auto step = ZVRendererStepNadir::init();
    // Whatever the buffer held before goes.
    auto stale = bed.device->newBuffer(256);
    // A non-zero filling, so the zeros expected below can only come from the step clearing the
    // buffer, not from fresh memory.
    std::memset(stale->contents(), 0x7F, 256);
    step->setNadirFixBuffer(stale);
    auto cb = bed.commandBuffer();
    platform::ErrorPtr error;
    auto fix = step->startWithStateManager(bed.stateManager, stored, 0, cb, &error);
    cb->commit();
    cb->waitUntilCompleted();
    ASSERT_TRUE(fix) << c.name;
    // Unusable contents are not an error: the caller still gets a texture, with zero shift, and
    // can draw with it as usual.
    EXPECT_FALSE(error) << c.name;
    EXPECT_EQ(step->nadirShiftAmount(), 0.0f) << c.name;
    EXPECT_EQ(texels(fix), std::vector<uint16_t>(40, 0)) << c.name;
  }
}

TEST(ZVRendererStepNadir, CorrectionPassCarriesTheFilesShift) {
  RendererTestBed bed(true);
  auto step = ZVRendererStepNadir::init();
  auto stored = reader(40, 80, 1600, {std::vector<uint32_t>(40, 8)});
  auto cb = bed.commandBuffer();
  auto fix = step->startWithStateManager(bed.stateManager, stored, 0, cb, nullptr);
  ASSERT_TRUE(fix);
  // The label lets the recorded bindings show that this very texture reaches the correction pass.
  fix->texture()->setLabel("fix");
  auto cube = bed.cube("cube", PixelFormat::RGBA8Unorm, 8);
  auto out = bed.cube("out", PixelFormat::RGBA8Unorm, 8);
  auto pass = ZVRendererMetalState::renderPassDescriptorForDestinationCubeMap(out);
  auto cubeTexture =
      ZVTexture::initWithTransferFromTexture(bed.textureManager->getCubeMapTextureWithUsage(ZVTextureUsageStitched, 8));
  step->nadirCubeMapCorrectionOnCommandBuffer(cb, cubeTexture, pass, fix, nullptr, false);
  const auto passes = bed.passes();
  ASSERT_FALSE(passes.empty());
  EXPECT_EQ(passes.front().kind, "blit") << "the 40 samples go up first";
  // Taken from the end of the list, as the upload of the samples is recorded before it.
  const auto& correction = passes.back();
  EXPECT_EQ(correction.label, "Cube Map Sheer Application Encoder");
  EXPECT_EQ(correction.textures.at(1), "fix");
  float shift;
  // The size is checked first, because the copy reads four bytes.
  ASSERT_EQ(correction.bytes.at(1).size(), 4u);
  std::memcpy(&shift, correction.bytes.at(1).data(), 4);
  EXPECT_FLOAT_EQ(shift, 0.05f);
  EXPECT_EQ(correction.bytes.at(2), std::vector<uint8_t>{0});
}

TEST(ZVRendererStepNadir, WithoutAHandedInPipelineTheRenderersOwnCorrectsTheCube) {
  RendererTestBed bed(true);
  auto step = ZVRendererStepNadir::init();
  auto cb = bed.commandBuffer();
  auto fix = step->startWithStateManager(bed.stateManager, reader(40, 80, 1600, {std::vector<uint32_t>(40, 8)}), 0, cb,
                                         nullptr);
  ASSERT_TRUE(fix);
  auto out = bed.cube("out", PixelFormat::RGBA8Unorm, 8);
  auto cubeTexture =
      ZVTexture::initWithTransferFromTexture(bed.textureManager->getCubeMapTextureWithUsage(ZVTextureUsageStitched, 8));
  // The null in the pipeline's place makes the step use the renderer's own pipeline, whose name is
  // checked below.
  step->nadirCubeMapCorrectionOnCommandBuffer(cb, cubeTexture, ZVRendererMetalState::renderPassDescriptorForDestinationCubeMap(out),
                                              fix, nullptr, true);
  const auto passes = bed.passes();
  ASSERT_FALSE(passes.empty());
  EXPECT_EQ(passes.back().label, "Cube Map Sheer Application Encoder");
  EXPECT_EQ(passes.back().pipeline, "vertexTransformCubeFace/fragmentShaderNadirCorrectionCube");
}
