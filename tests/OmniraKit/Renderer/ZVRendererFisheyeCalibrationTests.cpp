/*
 * Checks how lens calibration records are copied into GPU buffers. The provider's version selects
 * the record layout, 104 bytes for version 1 and 68 for version 2; front and back are copied byte
 * for byte, and three shift values are taken from the back record. Unsupported versions and absent
 * inputs are covered too, and they do not all end the same way.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "OmniraKit/Renderer/ZVRendererFisheyeCalibration.h"

namespace {

// A provider whose records carry distinct values in every field, so a shifted copy shows.
std::shared_ptr<ZVSphericalGeometryCalibrationProvider> provider(int32_t version) {
  auto p = std::make_shared<ZVSphericalGeometryCalibrationProvider>();
  p->setVersion(version);
  LensCalibrationV1 front1, back1;
  auto* f1 = reinterpret_cast<float*>(&front1);
  auto* b1 = reinterpret_cast<float*>(&back1);
  // Writes the record through a float pointer, so it relies on the struct holding nothing but
  // 4-byte floats. With 26 floats, front runs 1 to 26 and back 100 to 125; the ranges do not
  // overlap, so swapped lenses show.
  for (size_t i = 0; i < sizeof(LensCalibrationV1) / 4; ++i) f1[i] = 1.0f + i, b1[i] = 100.0f + i;
  LensCalibrationV2 front2, back2;
  auto* f2 = reinterpret_cast<float*>(&front2);
  auto* b2 = reinterpret_cast<float*>(&back2);
  // The halves keep these values apart from the version 1 records, which exposes a copy taken from
  // the wrong version.
  for (size_t i = 0; i < sizeof(LensCalibrationV2) / 4; ++i) f2[i] = 0.5f + i, b2[i] = 200.5f + i;
  p->setFrontCalibration(front1);
  p->setBackCalibration(back1);
  p->setFrontV2Calibration(front2);
  p->setBackV2Calibration(back2);
  return p;
}

float floatAt(const void* bytes, size_t offset) {
  float v;
  std::memcpy(&v, static_cast<const uint8_t*>(bytes) + offset, 4);
  return v;
}

TEST(ZVRendererFisheyeCalibration, CopiesTheRecordsOfItsVersionAndTakesTheBackLensShift) {
  const auto device = platform::gpu::Device::createSystemDefault();
  struct Case {
    int32_t version;
    size_t length;
    size_t shiftOffset;
  };
  // The last column is the byte offset of the x shift, with y and z following at 4 and 8 bytes.
  // Version 1 offset 64 is float 16, so the back lens gives 116; version 2 offset 32 is float 8
  // and gives 208.5.
  for (const Case c : {Case{1, 104, 64}, Case{2, 68, 32}}) {
    SCOPED_TRACE(c.version);
    const auto p = provider(c.version);
    const auto calibration = ZVRendererFisheyeCalibration::initWithGeoCalProvider(p, device);
    ASSERT_TRUE(calibration);
    ASSERT_TRUE(calibration->hasLensBuffers());
    EXPECT_EQ(calibration->version(), c.version);
    const auto& front = calibration->frontCalibrationDataBuffer();
    const auto& back = calibration->backCalibrationDataBuffer();
    ASSERT_EQ(front->length(), c.length);
    ASSERT_EQ(back->length(), c.length);
    if (c.version == 1) {
      const LensCalibrationV1 f = p->frontCalibration(), b = p->backCalibration();
      EXPECT_EQ(std::memcmp(front->contents(), &f, c.length), 0);
      EXPECT_EQ(std::memcmp(back->contents(), &b, c.length), 0);
    } else {
      const LensCalibrationV2 f = p->frontV2Calibration(), b = p->backV2Calibration();
      EXPECT_EQ(std::memcmp(front->contents(), &f, c.length), 0);
      EXPECT_EQ(std::memcmp(back->contents(), &b, c.length), 0);
    }
    EXPECT_EQ(calibration->m_Xshift(), floatAt(back->contents(), c.shiftOffset));
    EXPECT_EQ(calibration->m_Yshift(), floatAt(back->contents(), c.shiftOffset + 4));
    EXPECT_EQ(calibration->m_Zshift(), floatAt(back->contents(), c.shiftOffset + 8));
    // The same offset in the front record holds 17 or 8.5, so reading the shift from the wrong
    // lens fails here.
    EXPECT_NE(calibration->m_Xshift(), floatAt(front->contents(), c.shiftOffset));
  }
}

TEST(ZVRendererFisheyeCalibration, AnUnknownVersionGivesNoBuffersAndNoProviderOrVersionZeroNoObject) {
  const auto device = platform::gpu::Device::createSystemDefault();
  const auto unknown = ZVRendererFisheyeCalibration::initWithGeoCalProvider(provider(3), device);
  // Version 3 still yields an object, but one without buffers, with version 0 and zero shifts.
  // Callers therefore have to ask hasLensBuffers as well as test the pointer.
  ASSERT_TRUE(unknown);
  EXPECT_FALSE(unknown->hasLensBuffers());
  EXPECT_FALSE(unknown->frontCalibrationDataBuffer());
  EXPECT_FALSE(unknown->backCalibrationDataBuffer());
  EXPECT_EQ(unknown->version(), 0);
  EXPECT_EQ(unknown->m_Xshift(), 0);
  EXPECT_EQ(unknown->m_Zshift(), 0);

  // Version 0, a missing provider and a missing device each give a null pointer, unlike the
  // unknown version above.
  EXPECT_FALSE(ZVRendererFisheyeCalibration::initWithGeoCalProvider(provider(0), device));
  EXPECT_FALSE(ZVRendererFisheyeCalibration::initWithGeoCalProvider(nullptr, device));
  EXPECT_FALSE(ZVRendererFisheyeCalibration::initWithGeoCalProvider(provider(2), nullptr));
}

}  // namespace
