/*
 * Checks how a render buffer turns a seam, one row for each of 1024 columns, into warp
 * displacement. The seam comes from a stored warp file, from a search over two lens pictures, or
 * as disparities handed to the CPU form. A test builds a Bed, normally calls setupForStitch,
 * supplies the seam's source, starts the warp and then compares the displacement uniforms, the
 * displacement map or the written file with values worked out separately. The bed's recorder holds
 * the reports sent to the delegate and the data file writer, so the tests can also check how a
 * frame ends when a step fails.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "OmniraKit/AssetProviders/SideFiles/ZVWarpSerializer.h"
#include "OmniraKit/Legacy/SeamCorrectionTestBed.h"
#include "OmniraKit/Renderer/ZVRendererUtilities.h"
#include "OmniraKit/Seams/ZVWarpDisplacement.h"

namespace {

using seamtest::Bed;
using seamtest::offsetLenses;
using Uniforms = ZVWarpDisplacement::Uniforms;

// Views the buffer's contents in place, with no copy, so the reference is good only while that
// uniforms buffer lives. A displacement pass must have run first: the data file pass, for one,
// makes no such buffer.
const Uniforms& uniformsOf(const ZVSphericalNewRenderBuffer& buffer) {
  return *static_cast<const Uniforms*>(buffer.workingWarpDisplacementUniformsBuffer()->contents());
}

// Gives the reference result for a flat seam: all 1024 columns sit at `row`, and the lens shifts
// come from the same snapshot the buffer renders with. Passing other shifts would change the pairs
// and break the byte comparisons.
std::unique_ptr<Uniforms> expected(int32_t row, const ZVRendererStateOld& state) {
  auto uniforms = std::make_unique<Uniforms>();
  ZVWarpDisplacement::processShortestPath(std::vector<int32_t>(1024, row),
                                          {state.m_Xshift(), state.m_Yshift(), state.m_Zshift()}, *uniforms);
  return uniforms;
}

// Writes one frame and opens the written bytes again, so callers get a serializer made from file
// data rather than the writer. The row is a byte, which allows values such as 200 that lie beyond
// the cost map.
std::shared_ptr<ZVWarpSerializer> warpFile(uint8_t row) {
  auto writer = ZVWarpSerializer::initWithStartingOffest({});
  writer->addShortestPathArray(std::vector<int32_t>(1024, row));
  return ZVWarpSerializer::initWithData(writer->data());
}

// Every texel of the RG32Float map `t`.
std::vector<float> texels(const platform::gpu::TexturePtr& t) {
  std::vector<float> out;
  // Rows are fetched one at a time through row(y), so padding between rows would not end up in the
  // result. Each texel adds two floats, giving 2 * width * height values in all.
  for (uint32_t y = 0; y < t->height(); ++y) {
    const auto* row = reinterpret_cast<const float*>(t->row(y));
    out.insert(out.end(), row, row + 2 * t->width());
  }
  return out;
}

// Two lens pictures of rings as textures: RGB, or Y and CbCr planes.
void ringLenses(Bed& bed, bool planes = false) {
  for (const bool front : {true, false}) {
    const auto format = planes ? platform::media::kPixelFormatType420YpCbCr8BiPlanarFullRange
                               : platform::media::kPixelFormatType32BGRA;
    ZVTexturePtr first, second;
    // A result that tests false means success. A failing ASSERT leaves only this helper, and the
    // calling test carries on after it.
    ASSERT_FALSE(ZVRendererUtilities::createTexturesFromPixelBuffer(seamtest::ringLens(format, front),
                                                                   bed.snapshot->textureManager(), &first, &second));
    if (front)
      planes ? (bed.buffer->setTextureYFront(first), bed.buffer->setTextureCbCrFront(second))
             : bed.buffer->setTextureRGBFront(first);
    else
      planes ? (bed.buffer->setTextureYBack(first), bed.buffer->setTextureCbCrBack(second))
             : bed.buffer->setTextureRGBBack(first);
  }
}

// The cost map has 148 rows, so the last valid row is 147 and a stored 200 is held to 147. A file
// without frames falls back to row 118 for all columns instead of failing.
TEST(ZVSphericalNewRenderBufferWarp, StoredSeamsBecomeTheDisplacementOfTheirRowsHeldInsideTheCostMap) {
  struct Case {
    const char* name;
    std::shared_ptr<ZVWarpSerializer> file;
    int32_t row;  // the row every column displaces by
  };
  const Case cases[] = {
      {"a stored row", warpFile(60), 60},
      {"a byte past the cost map's last row", warpFile(200), 147},
      {"a file that holds no frame", ZVWarpSerializer::initWithStartingOffest({}), 118},
  };
  for (const Case& c : cases) {
    Bed bed(1, 2, {}, false, offsetLenses());
    // With a zero shift the displacement would be zero whatever the row, and the comparison below
    // could not tell one row from another.
    ASSERT_NE(bed.snapshot->m_Xshift(), 0.0f);
    bed.buffer->setupForStitch();
    ASSERT_TRUE(c.file) << c.name;
    bed.buffer->warpStartWithSerializer(c.file, 7);
    bed.drain();
    EXPECT_EQ(bed.recorder->events().size(), 1u) << c.name << ": one report for the frame";
    ASSERT_TRUE(bed.buffer->workingWarpDisplacementUniformsBuffer()) << c.name;
    EXPECT_EQ(bed.buffer->workingWarpDisplacementUniformsBuffer()->length(), 16416u);
    // The comparison is exact to the byte, with no float tolerance, because both sides are meant
    // to come from the same computation on the same input.
    EXPECT_EQ(std::memcmp(&uniformsOf(*bed.buffer), expected(c.row, *bed.snapshot).get(), sizeof(Uniforms)), 0)
        << c.name;
    const auto map = texels(bed.buffer->testDisplacementMapOutputTexture()->texture());
    EXPECT_TRUE(std::any_of(map.begin(), map.end(), [](float v) { return v != 0.0f; })) << c.name;
  }
}

// Uses the default lenses, whose shift is zero, together with row 0 at the edge of the cost map.
// Comparing with 0.0f also catches NaN, since NaN is unequal to every number.
TEST(ZVSphericalNewRenderBufferWarp, LensesWithoutAnOffsetGiveNoDisplacementAndNoNaN) {
  Bed bed(1, 2, {}, false);
  EXPECT_EQ(bed.snapshot->m_Xshift(), 0.0f);
  bed.buffer->setupForStitch();
  bed.buffer->warpStartWithSerializer(warpFile(0), 0);
  bed.drain();
  const Uniforms& u = uniformsOf(*bed.buffer);
  for (int i = 0; i < 1024; ++i) {
    ASSERT_EQ(u.pairs[i][0], 0.0f) << i;
    ASSERT_EQ(u.pairs[i][1], 0.0f) << i;
  }
  EXPECT_EQ(u.totalHorizontal, 0.0f);
  for (float v : texels(bed.buffer->testDisplacementMapOutputTexture()->texture())) ASSERT_EQ(v, 0.0f);
}

// Runs the seam search on real lens textures and writes its result to the file, once for RGB input
// and once for Y/CbCr planes.
TEST(ZVSphericalNewRenderBufferWarp, DataFilePassStoresTheClosedSeamOfTheLensesAndEndsTheFrame) {
  for (const bool planes : {false, true}) {
    SCOPED_TRACE(planes ? "Y/CbCr" : "RGB");
    Bed bed(1, 3, {}, true, offsetLenses());
    bed.buffer->setupForStitch();
    auto file = ZVWarpSerializer::initWithStartingOffest({});
    bed.buffer->setWarpSerializer(file);
    ringLenses(bed, planes);
    bed.buffer->warpStartWithYCbCrInput(planes);
    bed.drain();
    // The order matters here: the delegate hears of the end of the frame before the writer does,
    // and neither gets an error.
    EXPECT_EQ(bed.recorder->events(), (std::vector<std::string>{"delegate none", "writer no buffer none"}));
    EXPECT_FALSE(bed.buffer->workingWarpDisplacementUniformsBuffer()) << "no displacement map is made";
    const platform::gpu::TexturePtr band = bed.buffer->warpOverlapArrayBack()->textureArray()[0];
    // Looks at raw bytes, eight per texel, and stops at the first one that is not zero. One such
    // byte is enough to show that the band was written.
    bool drawn = false;
    for (uint32_t y = 0; y < band->height() && !drawn; ++y)
      for (uint32_t x = 0; x < 8 * band->width() && !drawn; ++x) drawn = band->row(y)[x] != 0;
    EXPECT_TRUE(drawn) << "the back lens's band was reprojected";
    ASSERT_EQ(file->frameCount(), 1u);
    // Reads the seam back from the serialized bytes, so the check covers the stored form and not
    // just the writer's memory.
    auto stored = ZVWarpSerializer::initWithData(file->data());
    ASSERT_TRUE(stored);
    std::vector<int32_t> rows(1024);
    ASSERT_TRUE(stored->fillIntArray(rows, 0));
    // The modulo makes the last column's neighbour column 0: at i = 1023 the step checked is from
    // row 1023 to row 0. That is what makes the seam closed around the sphere.
    for (size_t i = 0; i < rows.size(); ++i) {
      ASSERT_LE(rows[i], 147) << i;
      EXPECT_LE(std::abs(rows[i] - rows[(i + 1) % rows.size()]), 5) << i << ": a closed seam of steps up to 5";
    }
  }
}

TEST(ZVSphericalNewRenderBufferWarp, AReadingFileWithoutAFrameIndexLeavesTheSeamToBeComputed) {
  Bed bed(1, 2, {}, false, offsetLenses());
  bed.buffer->setupForStitch();
  bed.buffer->setWarpSerializer(warpFile(60));
  ringLenses(bed);
  bed.buffer->warpStartWithYCbCrInput(false);
  bed.drain();
  ASSERT_TRUE(bed.buffer->workingWarpDisplacementUniformsBuffer());
  // The same call with a frame index gives exactly this row 60 result further down, so a
  // difference here shows that the seam was computed from the lenses.
  EXPECT_NE(std::memcmp(&uniformsOf(*bed.buffer), expected(60, *bed.snapshot).get(), sizeof(Uniforms)), 0)
      << "the stored seam was not read";
  EXPECT_EQ(bed.recorder->events().size(), 1u);

  // With the index the stored seam is taken and the lenses are not looked at.
  Bed indexed(1, 2, {}, false, offsetLenses());
  indexed.buffer->setupForStitch();
  indexed.buffer->setWarpSerializer(warpFile(60));
  indexed.buffer->setWarpFileFrameIndex(0);
  indexed.buffer->warpStartWithYCbCrInput(false);
  indexed.drain();
  EXPECT_EQ(std::memcmp(&uniformsOf(*indexed.buffer), expected(60, *indexed.snapshot).get(), sizeof(Uniforms)), 0);
}

// The bed is given a kernel library in which costMapGenerate fails, while the set-up, file and
// lenses match the working data file pass.
TEST(ZVSphericalNewRenderBufferWarp, ACostMapTheGPUFailedIsAnErrorAndNoSeamIsStored) {
  const auto library = seamtest::failingKernelLibrary("LegacyBufferFailingCostMap", "costMapGenerate");
  Bed bed(1, 3, {}, true, offsetLenses(), library);
  bed.buffer->setupForStitch();
  auto file = ZVWarpSerializer::initWithStartingOffest({});
  bed.buffer->setWarpSerializer(file);
  ringLenses(bed);
  bed.buffer->warpStartWithYCbCrInput(false);
  // Checked without a drain, so both reports must have been made by the time the warp call
  // returns.
  EXPECT_EQ(bed.recorder->events(), (std::vector<std::string>{"delegate 16", "writer no buffer 16"}));
  // A failed pass must not append a frame, or the file would hold a seam that was never found.
  EXPECT_EQ(file->frameCount(), 0u);
}

TEST(ZVSphericalNewRenderBufferWarp, AMissingWarpTextureIsAnErrorTheDataFileWriterHearsOf) {
  Bed bed(1, 3, {}, true, offsetLenses());
  // No set-up: the band pyramids are missing.
  bed.buffer->warpStartWithYCbCrInput(false);
  // Code 17 stands apart from the failed cost map's 16, and the writer is told even though no
  // serializer was set.
  EXPECT_EQ(bed.recorder->events(), (std::vector<std::string>{"delegate 17", "writer no buffer 17"}));
}

TEST(ZVSphericalNewRenderBufferWarp, CPUFormSmoothsTheDisparitiesIntoAHundredAndTwentyEightRows) {
  Bed bed(1, 2, {}, false, offsetLenses());
  bed.buffer->setupForStitch();
  // Converts row 0 of the 148-row cost map to a disparity and repeats it for all 1024 columns,
  // which gives a flat path.
  const std::vector<float> disparities(1024, ZVWarpDisplacement::yDisp_to_fDisp(0, 1024, 148, 0.04f, 0.01f));
  ASSERT_TRUE(bed.buffer->computeDisplacementMapFromShortestPath(disparities));
  const platform::gpu::TexturePtr& map = bed.buffer->displacementMapOutputTexture();
  ASSERT_TRUE(map);
  EXPECT_EQ(map->label(), "displacementTexture");
  EXPECT_EQ(map->width(), 1024u);
  EXPECT_EQ(map->height(), 128u);
  EXPECT_EQ(map->pixelFormat(), platform::gpu::PixelFormat::RG32Float);
  const auto pairs = ZVWarpDisplacement::displacementPairs(
      disparities, {bed.snapshot->m_Xshift(), bed.snapshot->m_Yshift(), bed.snapshot->m_Zshift()});
  const auto row = [&](uint32_t y) { return reinterpret_cast<const float*>(map->row(y)); };
  // Row 64 is the middle of 128. A row is 1024 pairs of two 4-byte floats, hence 1024 * 8 bytes,
  // or the 2048 floats checked next.
  EXPECT_EQ(std::memcmp(row(64), pairs.data(), 1024 * 8), 0) << "the middle row holds the unsmoothed pairs";
  for (int x = 0; x < 2048; ++x) ASSERT_EQ(row(0)[x], 0.0f) << "the first row fades to nothing";
  // Row 64 + k mirrors row 64 - k, so 127 pairs with 1 (k = 63). Row 0 has no partner.
  EXPECT_EQ(std::memcmp(row(127), row(1), 1024 * 8), 0) << "the rows below the middle mirror those above";
  EXPECT_EQ(bed.recorder->events().size(), 1u);
  // Ten disparities do not fill the 1024 columns, so the call returns false.
  EXPECT_FALSE(bed.buffer->computeDisplacementMapFromShortestPath(std::vector<float>(10, 0.0f)));
}

}  // namespace
