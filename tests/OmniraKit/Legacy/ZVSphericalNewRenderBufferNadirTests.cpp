/*
 * Sends overlapped EAC frames through the older render buffer and checks how the nadir seam is
 * measured and corrected. The offsets come either from a search of a strip drawn from the two
 * tracks or from a stored nadir file. They become 40 16-bit texels, scaled by the search range,
 * which bend the projected nadir cubes into level 0 of the lens pyramids. At stitch level 4 the
 * measured offsets go into a file instead, and the frame ends there. Each test sets up a Bed,
 * stitches, drains the queue and then compares the recorder's events, whose order matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "OmniraKit/AssetProviders/SideFiles/ZVNadirSerializer.h"
#include "OmniraKit/Legacy/SeamCorrectionTestBed.h"
#include "OmniraKit/Legacy/ZVSphericalNewRenderer.h"

namespace {

using seamtest::Bed;
using seamtest::faces;
using seamtest::seamOptions;

using seamtest::kTrackHeight;
using seamtest::overlapScales;
using seamtest::shearedTracks;
const auto kRGB = platform::media::kPixelFormatType32BGRA;
const auto kYCbCr = platform::media::kPixelFormatType420YpCbCr8BiPlanarFullRange;

// Reads 40 texels of two bytes each, hence the 80 bytes copied. Without a fix texture the result
// is 40 zeros, the same as for a frame with no shift, so a test that must tell the two apart also
// checks the texture pointer.
std::vector<uint16_t> fixTexels(const ZVSphericalNewRenderBuffer& buffer) {
  std::vector<uint16_t> out(40);
  if (buffer.nadirFixTexture()) std::memcpy(out.data(), buffer.nadirFixTexture()->texture()->row(0), 80);
  return out;
}

// Whether the correction wrote level 0 of the front lens pyramid as the nadir cube, unchanged.
bool frontLensUncorrected(const ZVSphericalNewRenderBuffer& buffer) {
  return faces(buffer.frontTexturePyramid()->textureArray()[0]) == faces(buffer.nadirFrontCubeMapTexture()->texture());
}

// The overlap scales have to be in place before the frame is processed, since they locate the seam
// strip. This sets the usual ones each time, so a test that needs other scales must call the
// buffer itself.
void stitch(Bed& bed, const std::shared_ptr<ZVFrameData>& frame) {
  bed.buffer->setEACOverlapScales(overlapScales());
  ASSERT_FALSE(bed.buffer->processPixelBuffersFromFrameData(frame, true));
  bed.drain();
}

std::shared_ptr<ZVNadirSerializer> nadirFile(uint32_t samples, uint32_t range, uint32_t height,
                                             const std::vector<uint32_t>& frame) {
  // The file is written and then parsed again from its bytes, so the buffer receives a serializer
  // in its reading state. The frame passed in should hold as many offsets as the sample count
  // says.
  auto writer = ZVNadirSerializer::initWithStartingOffest({});
  writer->setSampleCount(samples);
  writer->setSearchRange(range);
  writer->setSourceHeight(height);
  writer->addNadirOffsetsArray(frame);
  return ZVNadirSerializer::initWithData(writer->data());
}

TEST(ZVSphericalNewRenderBufferNadir, MeasuredShearIsTakenRawThenBlendedAndCorrectsTheLensCubes) {
  Bed bed(7, 1, seamOptions(true), false);
  stitch(bed, shearedTracks(kRGB, 40));
  ASSERT_EQ(bed.recorder->events(), (std::vector<std::string>{"fix buffer", "delegate none"}));
  EXPECT_EQ(bed.buffer->sheerTexture()->texture()->width(), 96u);
  EXPECT_EQ(bed.buffer->sheerTexture()->texture()->height(), static_cast<uint32_t>(kTrackHeight));
  // The shift amount is the search range as a share of the strip's height: 80 rows over the track
  // height. A texel of 65535 therefore stands for a full 80 rows.
  EXPECT_FLOAT_EQ(bed.buffer->nadirShiftAmount(), 80.0f / kTrackHeight);
  const auto& samples = bed.buffer->nadirPointRecord().samples;
  EXPECT_EQ(samples[20], 40);
  EXPECT_EQ(samples[39], 0) << "the last row closes the last segment";
  // The first frame has no earlier buffer: 40 / 80 of 65535, unblended.
  const platform::gpu::BufferPtr fix = bed.recorder->fixBuffer();
  ASSERT_TRUE(fix);
  EXPECT_EQ(fix->length(), 256u);
  // 40 / 80 × 65535 is 32767.5, which is cut to 32767.
  EXPECT_EQ(fixTexels(*bed.buffer)[20], 32767);
  EXPECT_EQ(fixTexels(*bed.buffer)[0], 0);
  ASSERT_TRUE(bed.buffer->nadirFrontCubeMapTexture()) << "the projection went through the nadir cubes";
  EXPECT_FALSE(frontLensUncorrected(*bed.buffer)) << "the measured shear moved the lens cube";
  EXPECT_TRUE(bed.buffer->renderTexture()) << "the blend of the corrected cubes is handed over";

  // The state manager keeps the buffer for the next frame, which blends 15 % in.
  bed.buffer->free();
  EXPECT_FALSE(bed.buffer->nadirFixTexture());
  // The local pointer kept the buffer alive through free(), and the snapshot now offers it as the
  // previous frame's result. That earlier buffer is what switches the second frame from raw values
  // to blending.
  bed.snapshot->setNadirFixBuffer(fix);
  bed.recorder->clear();
  stitch(bed, shearedTracks(kRGB, 40));
  EXPECT_EQ(bed.recorder->events(), (std::vector<std::string>{"fix buffer", "delegate none"}));
  EXPECT_EQ(bed.recorder->fixBuffer(), fix) << "updated in place";
  // Both frames measure 40 rows, so the blend mixes equal values and the texel stays where it was,
  // except for one count lost in the arithmetic.
  EXPECT_EQ(fixTexels(*bed.buffer)[20], 32766);
}

TEST(ZVSphericalNewRenderBufferNadir, DataFilePassStoresTheMeasuredShiftAndEndsTheFrame) {
  struct Case {
    platform::media::FourCharCode format;
    int shift;
  };
  for (const Case& c : {Case{kRGB, 40}, Case{kRGB, 17}, Case{kYCbCr, 23}}) {
    Bed bed(7, 4, {}, true);
    auto file = ZVNadirSerializer::initWithStartingOffest({});
    // At stitch level 4 the serializer is the place the offsets are written to. At level 1, as in
    // the file tests below, the same setter supplies offsets to read.
    bed.buffer->setNadirSerializer(file);
    stitch(bed, shearedTracks(c.format, c.shift));
    EXPECT_EQ(bed.recorder->events(), (std::vector<std::string>{"delegate none", "writer no buffer none"}))
        << c.shift << ": nothing is corrected, blended or rendered";
    EXPECT_FALSE(bed.buffer->nadirFixTexture());
    EXPECT_FALSE(bed.buffer->renderTexture());
    ASSERT_EQ(file->frameCount(), 1u);
    EXPECT_EQ(file->sourceHeight(), static_cast<uint32_t>(kTrackHeight));
    auto stored = ZVNadirSerializer::initWithData(file->data());
    ASSERT_TRUE(stored);
    std::vector<float> samples(40);
    ASSERT_TRUE(stored->fillFloatArray(samples, 0));
    // The file holds plain rows, not values scaled to 65535, so a shift of 23 reads back as 23.
    // Samples well inside the strip are compared because the first and last ones are pinned to
    // zero.
    for (int s : {10, 20, 30}) EXPECT_EQ(samples[s], static_cast<float>(c.shift)) << c.shift << " sample " << s;
  }
}

TEST(ZVSphericalNewRenderBufferNadir, ShortOrFeaturelessStripsGiveNoShiftAndTheFrameGoesOn) {
  struct Case {
    const char* name;
    int height;
    bool flat;
  };
  // A strip under 13 rows is never searched; one under 20 has a gap limit of 0 rows, which gap
  // filling must still leave.
  for (const Case& c : {Case{"flat", kTrackHeight, true}, Case{"12 rows", 12, false}, Case{"16 rows", 16, false},
                        Case{"19 rows", 19, false}}) {
    Bed bed(7, 1, seamOptions(true), false);
    stitch(bed, shearedTracks(kRGB, 3, c.height, c.flat));
    // The search finds nothing useful here, yet a fix buffer is still announced and the frame
    // still ends without an error.
    EXPECT_EQ(bed.recorder->events(), (std::vector<std::string>{"fix buffer", "delegate none"})) << c.name;
    const auto texels = fixTexels(*bed.buffer);
    // The flat strip and the 12-row strip must give exact zeros. The 16-row and 19-row strips are
    // searched, so only the upper bound below applies to them.
    if (c.height < 13 || c.flat) {
      EXPECT_EQ(texels, std::vector<uint16_t>(40, 0)) << c.name;
      EXPECT_TRUE(frontLensUncorrected(*bed.buffer)) << c.name << ": no shear, the lens cube as projected";
    }
    // The tracks are sheared by 3 rows, so the limit is 65535 × 3 / 80 = 2457 in whole numbers,
    // plus 1 for rounding.
    for (uint16_t t : texels) EXPECT_LE(t, 65535 * 3 / 80 + 1) << c.name << ": no offset beyond the shear";
  }
}

TEST(ZVSphericalNewRenderBufferNadir, ASeamStripOutsideTheTrackIsAnErrorAndNothingIsDrawn) {
  Bed bed(7, 1, seamOptions(true), false);
  // A scale argument of -4 places the strip outside the track. The stitch helper would replace
  // these scales with the usual ones, so the steps are written out here.
  bed.buffer->setEACOverlapScales(overlapScales(-4));
  bed.buffer->processPixelBuffersFromFrameData(shearedTracks(kRGB, 40), true);
  bed.drain();
  // With no writer attached the delegate's report is the only event, and no fix buffer is
  // announced before it.
  EXPECT_EQ(bed.recorder->events(), (std::vector<std::string>{"delegate 18"}));
  EXPECT_FALSE(bed.buffer->sheerTexture());
  EXPECT_FALSE(bed.buffer->renderTexture());
}

TEST(ZVSphericalNewRenderBufferNadir, AFailedStripPassIsAnErrorTheWriterHearsOf) {
  // The failing kernel is the one for RGB dual tracks, so the frame must be RGB to reach it.
  const auto library = seamtest::failingKernelLibrary("LegacyBufferFailingStrip", "generateNadirTextureDualTrackRGB");
  Bed bed(7, 4, {}, true, nullptr, library);
  auto file = ZVNadirSerializer::initWithStartingOffest({});
  bed.buffer->setNadirSerializer(file);
  stitch(bed, shearedTracks(kRGB, 40));
  EXPECT_EQ(bed.recorder->events(), (std::vector<std::string>{"delegate 16", "writer no buffer 16"}));
  EXPECT_EQ(file->frameCount(), 0u) << "a frame the GPU did not draw is not measured";
}

TEST(ZVSphericalNewRenderBufferNadir, FileOffsetsAreCheckedClampedAndZeroFilled) {
  struct Case {
    const char* name;
    std::function<std::shared_ptr<ZVNadirSerializer>()> file;
    std::optional<int64_t> index;
    bool corrected;
    std::vector<std::pair<int, uint16_t>> texels;  // (index, value)
    float shiftAmount;
  };
  const std::vector<uint32_t> forty(40, 40);
  // A stored frame of 40 × 40 rows whose header is then changed.
  const auto changed = [&](void (ZVNadirSerializer::*set)(uint32_t)) {
    return [&forty, set] {
      auto f = nadirFile(40, 80, 400, forty);
      ((*f).*set)(0);
      return f;
    };
  };
  std::vector<uint32_t> mixed(40, 20);
  mixed[3] = 200;  // past the range of 80
  // Texels are offset / range × 65535, cut to a whole number: 40 of 80 gives 32767 and 20 of 80
  // gives 16383, while 200 is first clamped to 80 and gives 65535. The shift amount is range /
  // source height, so 80 / 400 = 0.2 and 80 / 1600 = 0.05. The first case asks for frame 5 of a
  // file that holds one frame and still gets that frame's offsets.
  const Case cases[] = {
      {"stored frame", [&] { return nadirFile(40, 80, 400, forty); }, 5, true, {{0, 32767}, {39, 32767}}, 0.2f},
      {"values past the range", [&] { return nadirFile(40, 80, 1600, mixed); }, 0, true, {{3, 65535}, {4, 16383}},
       0.05f},
      {"twenty samples a frame", [&] { return nadirFile(20, 80, 400, std::vector<uint32_t>(20, 40)); }, 0, true,
       {{19, 32767}, {20, 0}, {39, 0}}, 0.2f},
      {"search range 0", changed(&ZVNadirSerializer::setSearchRange), 0, false, {}, 0.0f},
      {"source height 0", changed(&ZVNadirSerializer::setSourceHeight), 0, false, {}, 0.0f},
      {"no samples", changed(&ZVNadirSerializer::setSampleCount), 0, false, {}, 0.0f},
      {"no frame index", [&] { return nadirFile(40, 80, 400, forty); }, std::nullopt, false, {}, 0.0f},
  };
  for (const Case& c : cases) {
    Bed bed(7, 1, seamOptions(true), false);
    // A fix buffer smoothed by earlier searched frames: the file's values replace, never blend.
    auto earlier = bed.state->device()->newBuffer(256);
    // Every texel starts at 65535, so mixing in even part of the old buffer would lift the
    // expected 32767 and the expected zeros.
    std::memset(earlier->contents(), 0xFF, 256);
    bed.snapshot->setNadirFixBuffer(earlier);
    auto file = c.file();
    ASSERT_TRUE(file) << c.name;
    bed.buffer->setNadirSerializer(file);
    bed.buffer->setNadirFileFrameIndex(c.index);
    stitch(bed, shearedTracks(kRGB, 40));
    EXPECT_EQ(bed.recorder->events(), (std::vector<std::string>{"delegate none"}))
        << c.name << ": the file road tells no fix buffer, and every frame finishes";
    EXPECT_EQ(bed.buffer->nadirFixTexture() != nullptr, c.corrected) << c.name;
    EXPECT_EQ(bed.buffer->nadirFrontCubeMapTexture() != nullptr, c.corrected) << c.name;
    EXPECT_FALSE(bed.buffer->sheerTexture()) << c.name << ": a file frame is not searched";
    EXPECT_FLOAT_EQ(bed.buffer->nadirShiftAmount(), c.shiftAmount) << c.name;
    const auto texels = fixTexels(*bed.buffer);
    for (const auto& [i, value] : c.texels) EXPECT_EQ(texels[static_cast<size_t>(i)], value) << c.name << " " << i;
  }
}

}  // namespace

namespace {

// The data-file exporter's road: the renderer at stitch level 4 hands the frame to a buffer that
// stores its offsets in the renderer's writing serializer and tells the writer of no buffer.
TEST(ZVSphericalNewRenderBufferNadir, TheRendererAtLevelFourFillsItsWritingSerializer) {
  auto recorder = std::make_shared<seamtest::Recorder>();
  auto source = std::make_shared<legacytest::ScriptedSource>();
  source->projection = 7;
  source->overlapScales = overlapScales();
  auto state = legacytest::metalState();
  auto manager = legacytest::manager(state, source, 4, {}, 0, recorder);
  legacytest::drainStitchQueue(*state);
  auto renderer = ZVSphericalNewRenderer::initWithStateManager(manager);
  for (int frame = 0; frame < 2; ++frame) {
    source->frame = shearedTracks(kRGB, 17);
    source->newPixels = true;
    (void)renderer->renderWithFOV(1, platform::simd_float4x4{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
                                  3);
  }
  // The events are read without draining the queue, so the test relies on each render call having
  // finished its frame by the time it returns.
  const auto events = recorder->events();
  EXPECT_EQ(std::count(events.begin(), events.end(), "writer no buffer none"), 2);
  const auto file = renderer->getWritingNadirSerializer();
  ASSERT_TRUE(file);
  ASSERT_EQ(file->frameCount(), 2u);
  auto stored = ZVNadirSerializer::initWithData(file->data());
  ASSERT_TRUE(stored);
  std::vector<float> samples(40);
  // Index 1 is the second frame, which shows that it was appended and did not replace the first.
  ASSERT_TRUE(stored->fillFloatArray(samples, 1));
  EXPECT_EQ(samples[20], 17.0f);
}

}  // namespace
