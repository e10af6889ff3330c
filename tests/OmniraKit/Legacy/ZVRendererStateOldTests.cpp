/*
 * Checks what a renderer state snapshot exposes right after construction and how later calls
 * change it. The helpers form a chain: one fills a calibration provider with distinct values, the
 * next wraps it in a state whose other collaborators are null or empty, and the last copies a lens
 * record back out of a GPU buffer. The tests then compare buffer lengths, record fields and buffer
 * identity, because the calibration version decides which record layout is uploaded and whether a
 * mode change is accepted.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "OmniraKit/Legacy/LegacyTestBed.h"
#include "OmniraKit/Legacy/ZVRendererStateOld.h"

namespace {

// Both record versions are always filled, with different numbers, so a wrong choice shows up: the
// back X shift is -2.5 in version 1 and -3.0 in version 2, while the front lens has 1.5 and 9.0.
// The version argument alone selects between them, and may be one that has no records, such as 3.
std::shared_ptr<ZVSphericalGeometryCalibrationProvider> calibration(int32_t version) {
  auto provider = ZVSphericalGeometryCalibrationProvider::initWithDummyData();
  LensCalibrationV1 front{}, back{};
  front.poseshiftXmm = 1.5f;
  back.poseshiftXmm = -2.5f;
  back.poseshiftYmm = 0.25f;
  back.poseshiftZmm = 4.0f;
  back.focalLength = 7.0f;
  provider->setFrontCalibration(front);
  provider->setBackCalibration(back);
  // These start from the provider's own records, so fields not set below keep the dummy data,
  // whereas the version 1 records above start from zero.
  LensCalibrationV2 front2 = provider->frontV2Calibration(), back2 = provider->backV2Calibration();
  front2.poseshiftXmm = 9.0f;
  back2.poseshiftXmm = -3.0f;
  back2.poseshiftYmm = 0.5f;
  back2.poseshiftZmm = 6.0f;
  provider->setFrontV2Calibration(front2);
  provider->setBackV2Calibration(back2);
  provider->setVersion(version);
  return provider;
}

// A null provider is allowed and stands for a state without calibration.
std::unique_ptr<ZVRendererStateOld> snapshot(std::shared_ptr<ZVSphericalGeometryCalibrationProvider> provider) {
  auto providers = std::make_shared<ZVRendererProviders>(std::weak_ptr<ZVSphericalComputeRenderDestinationProvider>(),
                                                         std::weak_ptr<ZVPixelBufferProviderOld>(),
                                                         std::weak_ptr<ZVWriterProvider>(), std::move(provider));
  return std::make_unique<ZVRendererStateOld>(nullptr, legacytest::metalState(), nullptr, std::move(providers),
                                              nullptr, nullptr, nullptr, nullptr, ZVRendererStateOld::PipelineStates{});
}

// The copy is unchecked: the buffer must hold at least sizeof(Record) bytes and Record must be
// trivially copyable. Check the length first.
template <class Record>
Record read(const platform::gpu::BufferPtr& buffer) {
  Record r{};
  std::memcpy(&r, buffer->contents(), sizeof r);
  return r;
}

TEST(ZVRendererStateOld, StartsFirstProcessWithNoDumpsAndTheBT709Matrix) {
  const auto s = snapshot(nullptr);
  EXPECT_TRUE(s->isFirstProcess());
  s->processTexturesStarted();
  EXPECT_FALSE(s->isFirstProcess());
  EXPECT_FALSE(s->useDebugOutput() || s->dumpStitchOutput() || s->dumpRenderOutput());
  EXPECT_FALSE(s->nadirFixBuffer());
  ASSERT_TRUE(s->colorConversionBuffer());
  ASSERT_EQ(s->colorConversionBuffer()->length(), 64u);
  float m[16];
  std::memcpy(m, s->colorConversionBuffer()->contents(), sizeof m);
  // Four groups of four floats, 64 bytes in all: the weights of Y, Cb and Cr in red, green and
  // blue, then the offsets that remove video-range black (16) and the chroma midpoint (128) on a 0
  // to 1 scale.
  const float expected[16] = {1, 1, 1, 0, 0, -0.21482f, 2.12798f, 0, 1.28033f, -0.38059f, 0, 0,
                              -16.0f / 255, -128.0f / 255, -128.0f / 255, 0};
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(m[i], expected[i]) << i;
  // Without a calibration there are no lens buffers and no shifts.
  EXPECT_FALSE(s->frontCalibrationDataBuffer());
  EXPECT_EQ(s->m_Xshift(), 0);
}

TEST(ZVRendererStateOld, CalibrationBuffersHoldTheRecordsOfTheProvidersVersion) {
  const auto v1 = snapshot(calibration(1));
  ASSERT_TRUE(v1->frontCalibrationDataBuffer() && v1->backCalibrationDataBuffer());
  EXPECT_EQ(v1->frontCalibrationDataBuffer()->length(), 104u);
  EXPECT_EQ(v1->backCalibrationDataBuffer()->length(), 104u);
  EXPECT_FLOAT_EQ(v1->m_Xshift(), -2.5f) << "the back lens's shift, not the front's";
  EXPECT_FLOAT_EQ(v1->m_Yshift(), 0.25f);
  EXPECT_FLOAT_EQ(v1->m_Zshift(), 4.0f);
  EXPECT_FLOAT_EQ(read<LensCalibrationV1>(v1->backCalibrationDataBuffer()).focalLength, 7.0f);

  const auto v2 = snapshot(calibration(2));
  ASSERT_TRUE(v2->frontCalibrationDataBuffer());
  // The shorter length shows that the version 2 layout was uploaded, not version 1's 104 bytes.
  EXPECT_EQ(v2->frontCalibrationDataBuffer()->length(), 68u);
  EXPECT_EQ(v2->backCalibrationDataBuffer()->length(), 68u);
  EXPECT_FLOAT_EQ(v2->m_Xshift(), -3.0f);
  EXPECT_FLOAT_EQ(v2->m_Zshift(), 6.0f);

  // Both record sets are filled here too, so it is the unknown version that leaves the buffer out.
  EXPECT_FALSE(snapshot(calibration(3))->frontCalibrationDataBuffer());
}

TEST(ZVRendererStateOld, ChangeGeoCalModeRefitsVersion1RecordsOnly) {
  const auto v1 = snapshot(calibration(1));
  const auto before = v1->frontCalibrationDataBuffer();
  ASSERT_TRUE(v1->changeGeoCalMode(2));
  // A successful change installs a new buffer instead of rewriting the old one, so code holding
  // the earlier buffer must fetch it again.
  ASSERT_NE(v1->frontCalibrationDataBuffer(), before);
  EXPECT_EQ(v1->frontCalibrationDataBuffer()->length(), 104u);
  // A fresh provider with the same data supplies the expected values, in the order scale X, scale
  // Y, shift X, shift Y.
  const std::vector<double> expected = calibration(1)->getScalesAndShiftForMode(2);
  ASSERT_EQ(expected.size(), 4u);
  for (const auto& buffer : {v1->frontCalibrationDataBuffer(), v1->backCalibrationDataBuffer()}) {
    const auto r = read<LensCalibrationV1>(buffer);
    EXPECT_FLOAT_EQ(r.scaleX, static_cast<float>(expected[0]));
    EXPECT_FLOAT_EQ(r.scaleY, static_cast<float>(expected[1]));
    EXPECT_FLOAT_EQ(r.shiftX, static_cast<float>(expected[2]));
    EXPECT_FLOAT_EQ(r.shiftY, static_cast<float>(expected[3]));
  }
  // Refitting touches the scales and shifts but carries the other lens data over.
  EXPECT_FLOAT_EQ(read<LensCalibrationV1>(v1->backCalibrationDataBuffer()).focalLength, 7.0f);

  // Mode 12 has no table row: nothing changes.
  const auto current = v1->frontCalibrationDataBuffer();
  EXPECT_FALSE(v1->changeGeoCalMode(12));
  EXPECT_EQ(v1->frontCalibrationDataBuffer(), current);

  // A version 2 calibration keeps its 68-byte records.
  const auto v2 = snapshot(calibration(2));
  const auto v2Front = v2->frontCalibrationDataBuffer();
  // Mode 2 succeeded for version 1 above, so the refusal comes from the record version and not
  // from the mode.
  EXPECT_FALSE(v2->changeGeoCalMode(2));
  EXPECT_EQ(v2->frontCalibrationDataBuffer(), v2Front);
  EXPECT_EQ(v2->frontCalibrationDataBuffer()->length(), 68u);
  EXPECT_FLOAT_EQ(v2->m_Xshift(), -3.0f);
}

TEST(ZVRendererStateOld, DumpRequestsAreTakenOnceAndTheNadirTextureArgumentIsNotKept) {
  const auto s = snapshot(nullptr);
  s->setDumpStitchOutput(true);
  // Taking the request also clears it, which is why the second call returns false.
  EXPECT_TRUE(s->takeDumpStitchOutput());
  EXPECT_FALSE(s->takeDumpStitchOutput());
  const auto device = s->metalState()->device();
  const auto buffer = device->newBuffer(16);
  const auto texture = device->newTexture(platform::gpu::TextureDescriptor::texture2D(platform::gpu::PixelFormat::R8Unorm, 2, 2));
  // The texture is a real one, so the null getter below cannot be explained by a null argument.
  s->setNadirFixBuffer(buffer, texture);
  EXPECT_EQ(s->nadirFixBuffer(), buffer);
  EXPECT_FALSE(s->nadirFixTexture());
}

}  // namespace
