/*
 * Camera metadata and lens calibration are turned into per-lens exposure records, and from those
 * into small GPU buffers. The tests follow that path: gains and shutter times become fixed point,
 * the calibration supplies image centres, a wrapper per lens computes the results, and the buffer
 * must hold the same numbers. Expected results come from the params object's own wrappers or from
 * wrappers built by hand with the same inputs. Other cases cover missing metadata, provider or
 * metal state, and when the buffers and wrappers are replaced.
 */
#include "OmniraKit/Renderer/ZVSphericalImageParams.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

std::shared_ptr<ZVRendererMetalState> metalState() {
  return ZVRendererMetalState::initWithDevice(platform::gpu::Device::createSystemDefault());
}

// A provider whose two version 1 lens records are the given ones.
std::shared_ptr<ZVSphericalGeometryCalibrationProvider> provider(const LensCalibrationV1& front,
                                                                 const LensCalibrationV1& back) {
  // The dummy data only supplies a valid provider; both lens records are then replaced, so the
  // centres depend on the arguments alone.
  auto p = ZVSphericalGeometryCalibrationProvider::initWithDummyData();
  p->setFrontCalibration(front);
  p->setBackCalibration(back);
  return p;
}

LensCalibrationV1 lens(int32_t width, int32_t height, float up0, float vp0, int32_t unNormalization) {
  LensCalibrationV1 r;
  r.imageWidthpix = width;
  r.imageHeightpix = height;
  r.lensup0 = up0;
  r.lensvp0 = vp0;
  r.unNormalizationLength = unNormalization;
  return r;
}

// The buffer must hold the wrapper's results in the kernels' order.
void expectBufferHoldsResults(const platform::gpu::BufferPtr& buffer, const LocalExpCompWrapper& w) {
  ASSERT_TRUE(buffer);
  // The length is checked before the copy below, which reads a whole layout struct from the
  // buffer.
  ASSERT_EQ(buffer->length(), 20u);
  ZVIQImageParamsBufferLayout b;
  std::memcpy(&b, buffer->contents(), sizeof(b));
  EXPECT_EQ(b.localExpThreshLow, w.localExpThreshLow());
  EXPECT_EQ(b.localExpThreshHigh, w.localExpThreshHigh());
  EXPECT_EQ(b.expCurveSlope, w.expCurveSlope());
  EXPECT_EQ(b.r, w.r());
  EXPECT_EQ(b.correctionMin, w.correctionMin());
  EXPECT_EQ(b.imageCircleCenterX, w.imageCircleCenterX());
  EXPECT_EQ(b.imageCircleCenterY, w.imageCircleCenterY());
}

TEST(ZVSphericalImageParams, WithoutMetadataBothLensesGetTheDefaultsAndTheFrameTimeStays) {
  auto params = ZVSphericalImageParams::initWithMetalState(metalState(), nullptr);
  params->setCurrentTimeInSeconds(4.5);
  params->updateImageParams(nullptr);
  // Both lenses get the same defaults. The exposure 2184500 is 1/30 s at 65535000 units a second.
  for (const vrqpreInputParams& r : {params->inputParamsFront(), params->inputParamsBack()}) {
    EXPECT_EQ(r.gain, 92564u);
    EXPECT_EQ(r.exposureTime, 2184500u);
    EXPECT_EQ(r.centerX, 0u) << "no provider: centre 0";
    EXPECT_EQ(r.centerY, 0u);
    for (uint32_t word : r.reserved) EXPECT_EQ(word, 0u);
  }
  // Without metadata there is no new frame time, so the 4.5 set earlier must survive the update.
  EXPECT_EQ(params->currentTimeInSeconds(), 4.5);
  expectBufferHoldsResults(params->imageParamsFrontBuffer(), *params->lecCompWrapperFront());
  expectBufferHoldsResults(params->imageParamsBackBuffer(), *params->lecCompWrapperBack());
}

TEST(ZVSphericalImageParams, MetadataBecomesFixedPointRoundedHalfAwayFromZero) {
  auto params = ZVSphericalImageParams::initWithMetalState(metalState(), nullptr);
  auto metadata = std::make_shared<ZVSphericalFrameMetadata>();
  // Gains are scaled by 65535 and shutter seconds by 65535000. The first gain lands exactly on a
  // half to show the rounding: 1.5 * 65535 = 98302.5 becomes 98303.
  metadata->frontSensorGain = 1.5;          // 98302.5
  metadata->frontShutterSpeed = 1.0 / 60;   // 1092250
  metadata->backSensorGain = 2.0;
  metadata->backShutterSpeed = 0.5 / 65535000;  // half a unit
  metadata->timeInSeconds = 12.25;
  params->updateImageParams(metadata);
  EXPECT_EQ(params->inputParamsFront().gain, 98303u);
  EXPECT_EQ(params->inputParamsFront().exposureTime, 1092250u);
  EXPECT_EQ(params->inputParamsBack().gain, 131070u);
  EXPECT_EQ(params->inputParamsBack().exposureTime, 1u);
  EXPECT_EQ(params->currentTimeInSeconds(), 12.25);

  // Values no camera sends still give a record, not an undefined conversion.
  struct {
    double value;
    uint32_t fixed;
  } const odd[] = {{-1.0, 0}, {1e30, UINT32_MAX}, {std::nan(""), 0}, {65537.0, UINT32_MAX}};
  // The scale of 65535 makes 65537.0 come to exactly 2^32 - 1, the largest value that fits. 1e30
  // has to be clamped to it, while negative values and NaN give 0.
  for (const auto& c : odd) EXPECT_EQ(ZVSphericalImageParams::fixedPointFromValue(c.value), c.fixed) << c.value;
}

TEST(ZVSphericalImageParams, CentresComeFromTheFrontImageSizeAndEachLensShift) {
  // Each shift is the normalized offset times the lens's own length: 0.01 * 1000 = 10 for the
  // front, -0.0155 * 2000 = -31 for the back. The back image is given as 1 x 1 so that using its
  // size instead of the front's would move the back centre far off.
  auto calibration = provider(lens(2880, 2160, 0.01f, -0.02f, 1000), lens(1, 1, -0.0155f, 0.005f, 2000));
  auto params = ZVSphericalImageParams::initWithMetalState(metalState(), calibration);
  EXPECT_EQ(params->inputParamsFront().centerX, 1450u);  // 1440 + 10
  EXPECT_EQ(params->inputParamsFront().centerY, 1060u);  // 1080 − 20
  EXPECT_EQ(params->inputParamsBack().centerX, 1409u);   // 1440 − 31
  EXPECT_EQ(params->inputParamsBack().centerY, 1090u);   // 1080 + 10

  auto metadata = std::make_shared<ZVSphericalFrameMetadata>();
  metadata->frontSensorGain = 1;
  metadata->frontShutterSpeed = 0.01;
  metadata->backSensorGain = 4;
  metadata->backShutterSpeed = 0.01;
  params->updateImageParams(metadata);

  // Each lens against the other, at the front image's size.
  vrqpreInputParams front = params->inputParamsFront(), back = params->inputParamsBack();
  LocalExpCompWrapper expectFront(&front, 1450, 1060), expectBack(&back, 1409, 1090);
  // The lens being computed goes first and the other second, so the two calls swap their
  // arguments. Height comes before width in the compute calls.
  expectFront.updateLECInputParamsWithCurrentParams(&front, &back);
  expectBack.updateLECInputParamsWithCurrentParams(&back, &front);
  expectFront.computeLECParamsWithHeight(2160, 2880);
  expectBack.computeLECParamsWithHeight(2160, 2880);
  expectBufferHoldsResults(params->imageParamsFrontBuffer(), expectFront);
  expectBufferHoldsResults(params->imageParamsBackBuffer(), expectBack);
  EXPECT_NE(expectFront.expCurveSlope(), expectBack.expCurveSlope()) << "the lenses must differ for the roles to show";
  EXPECT_EQ(expectFront.r(), 1440);
}

TEST(ZVSphericalImageParams, PaddingOfTheBufferIsNeverWritten) {
  auto params = ZVSphericalImageParams::initWithMetalState(metalState(), nullptr);
  auto* bytes = static_cast<uint8_t*>(params->imageParamsFrontBuffer()->contents());
  // Offsets 10 and 11 lie inside the 20-byte record. Marks placed there would be lost if an update
  // cleared the buffer first.
  bytes[10] = 0xA5;
  bytes[11] = 0x5A;
  params->updateImageParams(nullptr);
  EXPECT_EQ(bytes[10], 0xA5);
  EXPECT_EQ(bytes[11], 0x5A);
}

TEST(ZVSphericalImageParams, OnlyAnotherProviderRebuildsCentresBuffersAndWrappers) {
  auto first = provider(lens(1000, 800, 0, 0, 0), lens(0, 0, 0, 0, 0));
  auto params = ZVSphericalImageParams::initWithMetalState(metalState(), first);
  // Holding the old buffer and wrapper keeps them alive, so a replacement cannot be allocated at
  // the same address and compare equal by chance.
  const auto buffer = params->imageParamsFrontBuffer();
  const auto wrapper = params->lecCompWrapperBack();
  params->updateGeoCalProvider(first);
  EXPECT_EQ(params->imageParamsFrontBuffer(), buffer);
  EXPECT_EQ(params->lecCompWrapperBack(), wrapper);

  params->updateGeoCalProvider(provider(lens(2000, 1600, 0, 0, 0), lens(0, 0, 0, 0, 0)));
  EXPECT_NE(params->imageParamsFrontBuffer(), buffer);
  EXPECT_NE(params->lecCompWrapperBack(), wrapper);
  // With no shift the centres are half the new front size, 2000 / 2 and 1600 / 2. The back lens
  // uses it too, although its own size is 0.
  EXPECT_EQ(params->inputParamsFront().centerX, 1000u);
  EXPECT_EQ(params->inputParamsBack().centerY, 800u);
}

TEST(ZVSphericalImageParams, WithoutADeviceThereAreNoBuffersAndUpdatesStillRun) {
  auto params = ZVSphericalImageParams::initWithMetalState(nullptr, nullptr);
  EXPECT_FALSE(params->imageParamsFrontBuffer());
  // Only the buffers depend on the metal state; the input records are still filled with the
  // defaults.
  params->updateImageParams(nullptr);
  EXPECT_EQ(params->inputParamsBack().gain, 92564u);
}

}  // namespace
