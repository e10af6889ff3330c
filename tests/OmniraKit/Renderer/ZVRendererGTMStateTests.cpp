/*
 * Runs the tone-mapping analysis from a statistics image to its lookup texture, luma coefficients
 * and black points. Encoding puts the stages on a command buffer, and an event that climbs to 6
 * orders them; the results can be read once the buffer has completed. Input parameters are set on
 * the state beforehand, and the state holds the post-stitch parameters until the last stage.
 * Further tests release the state early, leave inputs out, and go through the image quality state
 * that forwards to this one.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "OmniraKit/Renderer/RendererTestBed.h"
#include "OmniraKit/Renderer/ZVRendererGTMState.h"
#include "OmniraKit/Renderer/ZVRendererIQState.h"

namespace {

using platform::gpu::PixelFormat;

// Copies out n floats, so the buffer must hold at least that many and the GPU work that writes it
// must be finished.
std::vector<float> floatsOf(const platform::gpu::BufferPtr& b, size_t n) {
  std::vector<float> v(n);
  std::memcpy(v.data(), b->contents(), n * sizeof(float));
  return v;
}

// One analysis' inputs: a statistics image of w × h filled with one colour, the textures the step
// puts into the parameters, the identity white balance, the default LUT.
struct Analysis {
  // Everything an analysis reads has to be in the parameters before it is encoded, the white
  // balance buffer and the default LUT included. The state is used here but not kept, so a test
  // can still release it afterwards.
  Analysis(const RendererTestBed& bed, ZVRendererGTMState& gtm, uint32_t w, uint32_t h, uint16_t r, uint16_t g,
           uint16_t b)
      : params(std::make_shared<ZVNewIQPostStitchParams>()),
        awb(ZVRendererAWBState::initWithMetalState(bed.metalState, platform::Size{1920, 1440}, 128, 128)) {
    stats = bed.texture("stats", PixelFormat::RGBA16Unorm, w, h);
    fill(stats, r, g, b);
    auto& tm = *bed.textureManager;
    params->setCcDownsampled(tm.getTextureWithUsage(ZVTextureUsageHighColorThumbnail, w, h));
    params->setGtmBpCompensated(tm.getTextureWithUsage(ZVTextureUsageOneChannelThumbnail, w, h));
    params->setCcLumaThumb(tm.getTextureWithUsage(ZVTextureUsageOneChannelThumbnail, 45, 30));
    params->setAwbThumb(tm.getTextureWithUsage(ZVTextureUsageHighColorThumbnail, 45, 30));
    // The white balance thumbnail gets the same colour as the statistics image, so both inputs
    // describe one scene.
    fill(params->awbThumb()->texture(), r, g, b);
    awb->createAWBParamsBufferForPostStitchParams(params);
    gtm.setupDefaultGTMLutTextureInPostStitchParams(params, tm);
  }
  static void fill(const platform::gpu::TexturePtr& t, uint16_t r, uint16_t g, uint16_t b) {
    for (uint32_t y = 0; y < t->height(); ++y)
      for (uint32_t x = 0; x < t->width(); ++x) {
        // Rows are addressed in bytes and samples in 16-bit units, four to a texel. This fits
        // four-channel 16-bit textures alone and would overrun a one-channel thumbnail.
        auto* p = reinterpret_cast<uint16_t*>(t->row(y)) + 4 * size_t{x};
        p[0] = r, p[1] = g, p[2] = b, p[3] = 65535;
      }
  }
  std::shared_ptr<ZVNewIQPostStitchParams> params;
  std::shared_ptr<ZVRendererAWBState> awb;
  platform::gpu::TexturePtr stats;
};

TEST(ZVRendererGTMState, BeforeAnyAnalysisTheLookupTextureMapsEveryLevelToOne) {
  RendererTestBed bed(false);
  auto gtm = ZVRendererGTMState::initWithMetalState(bed.metalState, 128);
  auto params = std::make_shared<ZVNewIQPostStitchParams>();
  gtm->setupDefaultGTMLutTextureInPostStitchParams(params, *bed.textureManager);
  ASSERT_TRUE(params->gtmLutTexture() && params->gtmLutTexture()->texture());
  const auto& t = *params->gtmLutTexture()->texture();
  ASSERT_EQ(t.width(), 4096u);
  EXPECT_EQ(t.pixelFormat(), PixelFormat::R32Float);
  const auto* v = reinterpret_cast<const float*>(t.row(0));
  // A count of 4096 means the whole width holds exactly 1, with no ramp or unset tail.
  EXPECT_EQ(std::count(v, v + 4096, 1.0f), 4096);
}

TEST(ZVRendererGTMState, AnAnalysisRunsItsThreeStagesInEventOrderAndWritesItsResults) {
  RendererTestBed bed(false);
  auto gtm = ZVRendererGTMState::initWithMetalState(bed.metalState, 128);
  // 360 × 240 of one colour: 86400 pixels in one bin, more than 16 bits count.
  Analysis a(bed, *gtm, 360, 240, 20000, 30000, 10000);
  auto imageParams = ZVSphericalImageParams::initWithMetalState(bed.metalState, nullptr);
  // Both updates come before the encode so that the stages find the sky correction and the lens
  // inputs already in place.
  gtm->updateSkynessCorrectionWithAWBWrapper(*a.awb->awbWrapper(), imageParams);
  gtm->updateGTMParamsWithSphericalImageParams(imageParams, 360, 240);
  auto cb = bed.commandBuffer();
  ASSERT_TRUE(gtm->computeGTMLutOnTexture(a.stats, a.awb, a.params, cb, bed.device));
  // The state keeps the parameters from encoding until its last stage, and the check after
  // completion shows that it lets go of them.
  EXPECT_EQ(gtm->postStitchParamsCPU(), a.params);
  cb->commit();
  cb->waitUntilCompleted();
  ASSERT_FALSE(cb->error()) << platform::describeError(cb->error());
  // The event value is the evidence that the whole chain was signalled; a step left waiting would
  // never let the buffer complete.
  EXPECT_EQ(gtm->coordinationEvent()->signaledValue(), 6u);
  EXPECT_FALSE(gtm->postStitchParamsCPU());  // cleared by the last stage
  EXPECT_EQ(gtm->imageSize(), (platform::Size{45, 30}));

  // Luma coefficients: the library's for the identity matrix, over 255.
  int16_t identity[9] = {512, 0, 0, 0, 512, 0, 0, 0, 512}, coefficients[3];
  // In these integer matrices 512 stands for one. The expected coefficients come from the library
  // itself, so the test checks the scaling and the transfer, not the library's arithmetic.
  ToneMappingWrapper::applyColorMatrix(identity, coefficients);
  const std::vector<float> luma = floatsOf(a.params->lumaCoeffsBuffer(), 3);
  for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(luma[c], coefficients[c] / 255.0f) << c;
  // Black points: the library's 12-bit levels × 16 over 65535.
  const std::vector<float> bp = floatsOf(a.params->blackpointParamsBuffer(), 3);
  // Multiplying by 16 lifts a 12-bit level to 16 bits: level 256 becomes 4096, and 4096 / 65535 is
  // about 0.0625.
  EXPECT_FLOAT_EQ(bp[0], gtm->gtmWrapper().bpR() * 16 / 65535.0f);
  EXPECT_FLOAT_EQ(bp[1], gtm->gtmWrapper().bpG() * 16 / 65535.0f);
  EXPECT_FLOAT_EQ(bp[2], gtm->gtmWrapper().bpB() * 16 / 65535.0f);
  // The statistics the library saw: the one-colour bins held at 65535 rather than wrapped.
  const gltm::stats& s = gtm->gtmStats();
  // Bins are the 16-bit sample shifted down to 12 bits, so 20000 falls in bin 1250. A wrapped
  // count of 86400 would read 20864 instead of 65535.
  EXPECT_EQ(s.histoR[20000 >> 4], 65535);
  EXPECT_EQ(s.histoG[30000 >> 4], 65535);
  EXPECT_EQ(s.histoB[10000 >> 4], 65535);
  EXPECT_EQ(s.histoR[0], 0);
  EXPECT_GT(s.thumbY[0], 0);
  // 1349 is the last of the 45 x 30 luma windows; 12-bit values stay below 4096.
  EXPECT_LT(s.thumbY[1349], 4096);  // 12-bit
  // The LUT texture holds what the library computed.
  const std::vector<float> expected = gtm->gtmWrapper().updateGTMLutWithGTMLutTexture();
  const auto* lut = reinterpret_cast<const float*>(a.params->gtmLutTexture()->texture()->row(0));
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), lut));
}

TEST(ZVRendererGTMState, ReleasedWhileTheGPUWaitsTheCommandBufferStillCompletes) {
  RendererTestBed bed(false);
  auto gtm = ZVRendererGTMState::initWithMetalState(bed.metalState, 128);
  Analysis a(bed, *gtm, 90, 60, 1000, 2000, 3000);
  auto cb = bed.commandBuffer();
  ASSERT_TRUE(gtm->computeGTMLutOnTexture(a.stats, a.awb, a.params, cb, bed.device));
  // The event has to be fetched while the state still exists; this reference then outlives it.
  const auto event = gtm->coordinationEvent();
  const auto lutBefore = std::vector<float>(4096, 1.0f);
  // Released after encoding but before commit, so no stage can have started. The event must still
  // be signalled to the end, or the buffer would wait forever.
  gtm.reset();
  cb->commit();
  cb->waitUntilCompleted();
  EXPECT_FALSE(cb->error());
  EXPECT_EQ(event->signaledValue(), 6u);
  // The texture keeps the ones it was given at setup, which is a usable table even though the
  // analysis was lost.
  const auto* lut = reinterpret_cast<const float*>(a.params->gtmLutTexture()->texture()->row(0));
  EXPECT_TRUE(std::equal(lutBefore.begin(), lutBefore.end(), lut));  // no stage ran
}

TEST(ZVRendererGTMState, AnAnalysisWithoutItsTexturesEncodesNothing) {
  RendererTestBed bed(true);
  auto gtm = ZVRendererGTMState::initWithMetalState(bed.metalState, 128);
  auto params = std::make_shared<ZVNewIQPostStitchParams>();
  auto stats = bed.texture("stats", PixelFormat::RGBA16Unorm, 90, 60);
  // Both the white balance state and the parameter textures are absent. The call has to refuse
  // before it records a pass or holds on to the parameters.
  EXPECT_FALSE(gtm->computeGTMLutOnTexture(stats, nullptr, params, bed.commandBuffer(), bed.device));
  EXPECT_TRUE(bed.passes().empty());
  EXPECT_FALSE(gtm->postStitchParamsCPU());
}

TEST(ZVRendererGTMState, InputsAreTheLensMeansAndBinsSaturate) {
  RendererTestBed bed(true);
  auto gtm = ZVRendererGTMState::initWithMetalState(bed.metalState, 128);
  auto imageParams = ZVSphericalImageParams::initWithMetalState(bed.metalState, nullptr);
  // These are copies, so the edits below take effect only through the two setters.
  vrqpreInputParams f = imageParams->inputParamsFront(), b = imageParams->inputParamsBack();
  f.gain = 300, b.gain = 301, f.exposureTime = 1000, b.exposureTime = 3001;
  imageParams->setInputParamsFront(f);
  imageParams->setInputParamsBack(b);
  gtm->updateGTMParamsWithSphericalImageParams(imageParams, 90, 60);
  // Integer means round down: (300 + 301) / 2 gives 300 and (1000 + 3001) / 2 gives 2000.
  EXPECT_EQ(gtm->gtmWrapper().params().gain, 300u);
  EXPECT_EQ(gtm->gtmWrapper().params().expotime, 2000u);
  gtm->updateGTMParamsWithSphericalImageParams(nullptr, 90, 60);  // missing parameters count as zero
  EXPECT_EQ(gtm->gtmWrapper().params().gain, 0u);
  struct Row {
    uint32_t count;
    uint16_t bin;
  };
  // The rows on either side of the 16-bit limit matter most: 65535 is kept, while 65536 is held
  // there instead of wrapping to 0.
  for (const Row& r : {Row{0, 0}, Row{65535, 65535}, Row{65536, 65535}, Row{86400, 65535}, Row{1234, 1234}})
    EXPECT_EQ(ZVRendererGTMState::saturatedBin(r.count), r.bin) << r.count;
}

}  // namespace

namespace {

TEST(ZVRendererGTMState, TheImageQualityStatePassesTheAnalysisOnWithItsWhiteBalance) {
  RendererTestBed bed(false);
  auto iq = ZVRendererIQState::initWithMetalState(bed.metalState, std::make_shared<ZVRendererIQTextures>(),
                                                  platform::Size{1920, 1440}, {});
  auto params = std::make_shared<ZVNewIQPostStitchParams>();
  iq->setupDefaultGTMLutTextureInPostStitchParams(params, *bed.textureManager);
  // Without a tone-mapping state the forwarding calls do nothing: the texture stays unset here,
  // and the analysis below returns false.
  EXPECT_FALSE(params->gtmLutTexture());  // no tone-mapping state yet
  auto stats = bed.texture("stats", PixelFormat::RGBA16Unorm, 90, 60);
  EXPECT_FALSE(iq->computeGTMLutOnTexture(stats, params, bed.commandBuffer(), bed.device));

  auto gtm = ZVRendererGTMState::initWithMetalState(bed.metalState, 128);
  iq->setGtmState(gtm);
  Analysis a(bed, *gtm, 90, 60, 5000, 5000, 5000);
  // The call on the image quality state takes no white balance argument, so its own one has to be
  // set before the sky correction and the analysis are requested.
  iq->setAwbState(a.awb);
  auto imageParams = ZVSphericalImageParams::initWithMetalState(bed.metalState, nullptr);
  iq->updateSkynessCorrectionWithSphericalImageParams(imageParams);
  iq->updateGTMParamsWithSphericalImageParams(imageParams, 90, 60);
  auto cb = bed.commandBuffer();
  ASSERT_TRUE(iq->computeGTMLutOnTexture(a.stats, a.params, cb, bed.device));
  cb->commit();
  cb->waitUntilCompleted();
  EXPECT_FALSE(cb->error());
  // The event belongs to the inner state, so reaching 6 shows that the analysis was passed on to
  // it and ran through to the end.
  EXPECT_EQ(gtm->coordinationEvent()->signaledValue(), 6u);
  EXPECT_TRUE(a.params->lumaCoeffsBuffer() && a.params->blackpointParamsBuffer());
}

}  // namespace
