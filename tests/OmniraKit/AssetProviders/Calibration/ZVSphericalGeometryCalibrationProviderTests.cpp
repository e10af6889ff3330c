// The lens records made from a geometry calibration: the recording-mode resolution, the version 1
// and version 2 field rules, and the calibrations that must give no provider.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OmniraKit/AssetProviders/Calibration/ZVSphericalGeometryCalibrationProvider.h"

namespace {

using Provider = ZVSphericalGeometryCalibrationProvider;

// Both centre offsets default to 10 and 20, so a test names them only where the two lenses must
// differ. maxHalfFOV and stretchFactor are the same for each lens and are read back only in the
// version 2 test.
ZVMLensParameters lens(char id, std::vector<double> coefficients, double cx = 10, double cy = 20) {
  ZVMLensParameters l;
  l.lensID = id;
  l.distortionCoefficients = std::move(coefficients);
  l.centerOffset = {cx, cy};
  l.maxHalfFOV = 97.5;
  l.stretchFactor = 1.0025;
  return l;
}

// Encoded widths of modes 0 to 3 at entries 0, 2, 4 and 6.
const std::vector<double> kEncodedWidths = {3840, 1, 2880, 1, 1504, 1, 1920};

// The six pose numbers are in the order the back record is checked in: shifts x, y, z, then angles
// x, y, z. They all differ, so two swapped fields would show.
std::shared_ptr<ZVMGeoCalibration> calibration(int64_t version, std::vector<ZVMLensParameters> lenses) {
  auto c = std::make_shared<ZVMGeoCalibration>();
  c->version = version;
  c->lensesParameters = std::move(lenses);
  c->poseParameters = {1.5, -2.5, 3.5, 0.25, 180.5, -0.75};
  c->widthEncodedToWidthCaptured = kEncodedWidths;
  return c;
}

// Four coefficients are what version 1 takes: the focal coefficient, then the three that become
// lensKp1 to lensKp3. The back centre, 2010 and -40, lies past 2000 on one axis and below zero on
// the other, which makes the sign handling visible.
std::shared_ptr<ZVMGeoCalibration> v1() {
  return calibration(1, {lens('F', {1000, 0.1, 0.2, 0.3}), lens('B', {1000, 0.1, 0.2, 0.3}, 2010, -40)});
}
// Version 2 takes exactly five coefficients. No value occurs in both lenses, so a record filled
// from the wrong lens fails on its first coefficient.
std::shared_ptr<ZVMGeoCalibration> v2() {
  return calibration(2, {lens('F', {1, 2, 3, 4, 5}), lens('B', {6, 7, 8, 9, 10}, -3, 4)});
}

// Uses version 1 because only there does the mode choose the scales; version 2 ignores it. Each
// case swaps in its own encoded widths and checks which row of scales and shifts comes out, or
// that no provider does.
TEST(ZVSphericalGeometryCalibrationProvider, RecordingModeResolution) {
  struct Case {
    const char* name;
    uint64_t mode;
    double width;
    std::vector<double> widths;
    std::optional<float> scaleX;  // none: no provider
    float shiftX = 0;
  };
  // Mode 11 compares the asset width with the encoded widths: 3845 is 5 off 3840 and gives mode 0,
  // and 1913 is exactly 7 off 1920 and still gives mode 3. The 2884 case replaces the widths with
  // ones because 2884 is 4 off entry 2 and would otherwise resolve to mode 1. The short list holds
  // 2880, which would match entry 0 and also pass as mode 12, so its refusal shows that the count
  // is checked first and does not fall through.
  const Case cases[] = {
      {"11 below 400 wide is mode 5 without looking at the widths", 11, 320, {}, 0.4993557f},
      {"11 within 7 of entry 0 is mode 0", 11, 3845, kEncodedWidths, 0.6443299f},
      {"11 within 7 of entry 2 is mode 1", 11, 2875, kEncodedWidths, 0.6377551f, -0.00255102036f},
      {"11 three off entry 4 is mode 2", 11, 1507, kEncodedWidths, 0.6443299f},
      {"11 within 7 of entry 6 is mode 3", 11, 1913, kEncodedWidths, 0.6443299f, 0.000161082469f},
      {"11 without a match falls to 12, which refuses 5000", 11, 5000, kEncodedWidths, std::nullopt},
      {"11 without a match falls to 12, which takes 2884", 11, 2884, {1, 0, 1, 0, 1, 0, 1}, 0.6443299f},
      {"11 with fewer than seven encoded widths", 11, 2880, {2880, 0, 2880}, std::nullopt},
      {"12 at 2886 is mode 0", 12, 2886, {}, 0.6443299f},
      {"12 at 2888 is refused", 12, 2888, {}, std::nullopt},
      {"12 at 2872 is refused", 12, 2872, {}, std::nullopt},
      {"mode 5", 5, 1000, {}, 0.4993557f},
      {"mode 6", 6, 1000, {}, 0.6313131f, 0.000161082469f},
      {"mode 7", 7, 1000, {}, 0.6248712f, -0.00223214296f},
      {"mode 10", 10, 1000, {}, 0.6443299f},
      {"mode 13 has no row", 13, 2880, {}, std::nullopt},
      {"a huge mode has no row", UINT64_MAX, 2880, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    auto cal = v1();
    cal->widthEncodedToWidthCaptured = c.widths;
    auto provider = Provider::initWithGeoCalibration(cal, {c.width, 1440}, c.mode);
    // A null provider is accepted only where the case has no scale, so the dereferences below are
    // reached with a real provider. A mismatch ends the whole test, and the cases after it do not
    // run.
    ASSERT_EQ(provider != nullptr, c.scaleX.has_value()) << c.name;
    if (!provider) continue;
    EXPECT_EQ(provider->version(), 1) << c.name;
    // Both lenses must carry the same scales, since the mode belongs to the recording and not to a
    // lens.
    for (const LensCalibrationV1& r : {provider->frontCalibration(), provider->backCalibration()}) {
      EXPECT_FLOAT_EQ(r.scaleX, *c.scaleX) << c.name;
      EXPECT_FLOAT_EQ(r.scaleY, 0.6666667f) << c.name;
      EXPECT_FLOAT_EQ(r.shiftX, c.shiftX) << c.name;
      EXPECT_FLOAT_EQ(r.normalizationLength, 3.1f) << c.name;
      EXPECT_EQ(r.unNormalizationLength, 2000) << c.name;
    }
  }
}

TEST(ZVSphericalGeometryCalibrationProvider, VersionOneFields) {
  // 2880.9 is 0.9 off 2880, so mode 12 accepts it. The fractions are there for the pixel sizes
  // below, which must be cut and not rounded.
  auto provider = Provider::initWithGeoCalibration(v1(), {2880.9, 1440.7}, 12);
  ASSERT_NE(provider, nullptr);
  const LensCalibrationV1 f = provider->frontCalibration();
  // a = 1000 / 2000; Kp_n = c_n / a^(n+1) / 2000.
  EXPECT_FLOAT_EQ(f.focalLength, 0.5f);
  // With a = 0.5 the divisors are 0.25, 0.125 and 0.0625, so the three values come to 0.0002,
  // 0.0008 and 0.0024.
  EXPECT_FLOAT_EQ(f.lensKp1, 0.1f / 0.25f / 2000);
  EXPECT_FLOAT_EQ(f.lensKp2, 0.2f / 0.125f / 2000);
  EXPECT_FLOAT_EQ(f.lensKp3, 0.3f / 0.0625f / 2000);
  // fmod(1990, 8) = 6.
  EXPECT_FLOAT_EQ(f.lensup0, -0.003f);
  // The vertical offset is only divided, 20 / 2000 = 0.01, with no remainder taken. The horizontal
  // one goes through fmod(2000 - 10, 8) first and changes sign: -6 / 2000 = -0.003.
  EXPECT_FLOAT_EQ(f.lensvp0, 0.01f);
  EXPECT_EQ(f.imageWidthpix, 2880);
  EXPECT_EQ(f.imageHeightpix, 1440);
  // This stays 200 although the lens says maxHalfFOV 97.5; twice that would be 195.
  EXPECT_FLOAT_EQ(f.maxTheta, 200);
  // The pose goes to the back record. The front one keeps zeros although the calibration holds
  // 180.5 and 1.5 for these two fields.
  EXPECT_EQ(f.poseangleYdeg, 0);
  EXPECT_EQ(f.poseshiftXmm, 0);
  // Fields the provider does not own stay as they were.
  EXPECT_EQ(f.sensorWidthmm, 0);
  EXPECT_EQ(f.lensu0, 0);

  const LensCalibrationV1 b = provider->backCalibration();
  // fmod keeps the dividend's sign: fmod(-10, 8) = -2.
  EXPECT_FLOAT_EQ(b.lensup0, 0.001f);
  EXPECT_FLOAT_EQ(b.lensvp0, -0.02f);
  EXPECT_FLOAT_EQ(b.poseshiftXmm, 1.5f);
  EXPECT_FLOAT_EQ(b.poseshiftYmm, -2.5f);
  EXPECT_FLOAT_EQ(b.poseshiftZmm, 3.5f);
  EXPECT_FLOAT_EQ(b.poseangleXdeg, 0.25f);
  // 360 - 180.5 = 179.5. Only the y angle is turned round like this; the x and z angles keep their
  // values and signs.
  EXPECT_FLOAT_EQ(b.poseangleYdeg, 179.5f);
  EXPECT_FLOAT_EQ(b.poseangleZdeg, -0.75f);
}

TEST(ZVSphericalGeometryCalibrationProvider, VersionTwoFieldsAndImageSize) {
  struct Case {
    double width, height, calibWidth, calibHeight;
  };
  // Width and height are decided separately. 5760 x 2880 changes only its height to 3008, and 4000
  // x 3001 changes only its width. A width of 2880 also becomes 3008, while 5760 and a height of
  // 3001 are kept.
  for (const Case& c : {Case{2880, 2880, 3008, 3008}, Case{5760, 2880, 5760, 3008}, Case{4000, 3001, 3008, 3001}}) {
    auto provider = Provider::initWithGeoCalibration(v2(), {c.width, c.height}, 12);
    ASSERT_NE(provider, nullptr);
    EXPECT_EQ(provider->version(), 2);
    for (const LensCalibrationV2& r : {provider->frontV2Calibration(), provider->backV2Calibration()}) {
      EXPECT_EQ(r.calibImgWidth, c.calibWidth) << c.width;
      EXPECT_EQ(r.calibImgHeight, c.calibHeight) << c.height;
    }
  }
  auto provider = Provider::initWithGeoCalibration(v2(), {2880, 2880}, 99);  // the mode is not used
  ASSERT_NE(provider, nullptr);
  const LensCalibrationV2 f = provider->frontV2Calibration();
  // Coefficients and centre offsets arrive exactly as the lens gave them, without the division by
  // 2000 and the remainder that version 1 applies.
  EXPECT_EQ(f.lensKp1, 1);
  EXPECT_EQ(f.lensKp5, 5);
  EXPECT_EQ(f.centerX, 10);
  EXPECT_EQ(f.centerY, 20);
  EXPECT_FLOAT_EQ(f.maxHalfFOV, 97.5f);
  EXPECT_FLOAT_EQ(f.stretchFactor, 1.0025f);
  EXPECT_EQ(f.poseangleYdeg, 0);
  const LensCalibrationV2 b = provider->backV2Calibration();
  EXPECT_EQ(b.lensKp1, 6);
  EXPECT_EQ(b.centerX, -3);
  EXPECT_FLOAT_EQ(b.poseshiftZmm, 3.5f);
  EXPECT_FLOAT_EQ(b.poseangleYdeg, 180.5f);  // unchanged, unlike version 1
  // No version 1 record is made for version 2.
  EXPECT_EQ(provider->frontCalibration().focalLength, 0);
}

TEST(ZVSphericalGeometryCalibrationProvider, LensesGoToTheirRecordsByIdentifier) {
  // Back first, then front: the order of the list does not matter.
  auto provider = Provider::initWithGeoCalibration(
      calibration(2, {lens('B', {6, 7, 8, 9, 10}), lens('F', {1, 2, 3, 4, 5})}), {2880, 2880}, 12);
  ASSERT_NE(provider, nullptr);
  // The values tell the lenses apart: 1 can only come from 'F' and 6 only from 'B'. Filling the
  // records by list position would swap them.
  EXPECT_EQ(provider->frontV2Calibration().lensKp1, 1);
  EXPECT_EQ(provider->backV2Calibration().lensKp1, 6);

  // Two back lenses: the second overwrites the first, the front record stays zero.
  provider = Provider::initWithGeoCalibration(
      calibration(2, {lens('B', {6, 7, 8, 9, 10}), lens('X', {11, 12, 13, 14, 15})}), {2880, 2880}, 12);
  ASSERT_NE(provider, nullptr);
  // An 'X' lens lands in the back record just as 'B' does, and 11 instead of 6 shows that the
  // later one in the list wins.
  EXPECT_EQ(provider->backV2Calibration().lensKp1, 11);
  const LensCalibrationV2 zero{};
  const LensCalibrationV2 front = provider->frontV2Calibration();
  // Comparing the bytes covers the whole record at once. Without a front lens not even the image
  // size is written to it, so a caller can get a provider whose front record is all zero.
  EXPECT_EQ(std::memcmp(&zero, &front, sizeof zero), 0);
}

TEST(ZVSphericalGeometryCalibrationProvider, CalibrationsThatGiveNoProvider) {
  struct Case {
    const char* name;
    int64_t version;
    std::vector<double> coefficients;
  };
  // Version 2 needs exactly five coefficients, so four and six both fail. Version 1 is refused
  // with three and with none. A zero focal coefficient has to be refused because a = 0 / 2000 = 0
  // is a divisor of every lensKp value.
  const Case cases[] = {
      {"version 2 with four coefficients", 2, {1, 2, 3, 4}},
      {"version 2 with six coefficients", 2, {1, 2, 3, 4, 5, 6}},
      {"version 1 with three coefficients", 1, {1000, 1, 2}},
      {"version 1 with no coefficient", 1, {}},
      {"version 1 with a zero focal coefficient", 1, {0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    // The front lens is good and comes first, so the case also shows that one bad lens discards
    // the whole calibration, even after another lens was accepted.
    auto cal = calibration(c.version, {lens('F', {1000, 0.1, 0.2, 0.3, 0.4}), lens('B', c.coefficients)});
    // The front lens is built with the five coefficients of version 2. Version 1 gets four, so
    // that the refusal can come only from the back lens.
    if (c.version == 1) cal->lensesParameters[0].distortionCoefficients.resize(4);
    EXPECT_EQ(Provider::initWithGeoCalibration(cal, {2880, 2880}, 12), nullptr) << c.name;
  }
  EXPECT_EQ(Provider::initWithGeoCalibration(nullptr, {2880, 2880}, 12), nullptr);

  // The parse step itself reports the one error of the class.
  Provider provider;
  // A provider made directly has no calibration, so the parse step has to answer with an error
  // object. The factory above turns the same situation into a null provider.
  const platform::ErrorPtr error = provider.parseGeoCalibrationForMode(12);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->domain(), "ZVSphericalGeometryCalibrationProvider");
  EXPECT_EQ(error->code(), 100);
  EXPECT_EQ(error->localizedDescription(), "Invalid GeoCal");
}

TEST(ZVSphericalGeometryCalibrationProvider, ScalesAndShiftsOfAMode) {
  Provider provider;
  // The first three entries are scaleX, scaleY and shiftX, the same numbers as in the mode 1 case
  // of the resolution test. They stay in double here and are narrowed when they reach a record.
  const std::vector<double> mode1 = provider.getScalesAndShiftForMode(1);
  ASSERT_EQ(mode1.size(), 4u);
  EXPECT_FLOAT_EQ(float(mode1[0]), 0.6377551f);
  EXPECT_DOUBLE_EQ(mode1[1], 2.0 / 3.0);
  EXPECT_FLOAT_EQ(float(mode1[2]), -0.00255102036f);
  EXPECT_FLOAT_EQ(float(mode1[3]), 0.000637755089f);
  // The call also has a side effect: it writes the two lengths into the records, even in a
  // provider that has no calibration.
  EXPECT_FLOAT_EQ(provider.frontCalibration().normalizationLength, 3.1f);
  EXPECT_EQ(provider.backCalibration().unNormalizationLength, 2000);
  // Mode 11 has no row of its own. It must be resolved to another mode before the scales are asked
  // for, and an empty list is the answer otherwise.
  EXPECT_TRUE(provider.getScalesAndShiftForMode(11).empty());
}

TEST(ZVSphericalGeometryCalibrationProvider, BuiltInCalibration) {
  auto provider = Provider::initWithDummyData();
  EXPECT_EQ(provider->version(), 2);
  // The built-in records come without a calibration object, so code that reads geoCalibration()
  // must expect null even from a usable version 2 provider.
  EXPECT_EQ(provider->geoCalibration(), nullptr);
  EXPECT_EQ(provider->assetSize(), (platform::Size{4056, 3040}));
  EXPECT_FLOAT_EQ(provider->frontV2Calibration().lensKp1, 1077.52344f);
  EXPECT_FLOAT_EQ(provider->backV2Calibration().poseangleYdeg, -180.157532f);
  EXPECT_FLOAT_EQ(provider->backV2Calibration().stretchFactor, 1.00008821f);
  // The image size equals the asset size of 4056 x 3040; nothing is replaced by 3008 here.
  EXPECT_EQ(provider->frontV2Calibration().calibImgWidth, 4056);
  EXPECT_EQ(provider->backV2Calibration().calibImgHeight, 3040);
}

TEST(ZVSphericalGeometryCalibrationProvider, DescriptionShowsAnUnprintableLensIdentifierSafely) {
  auto cal = v2();
  // 0x0A is a line feed. Printed as it is, it would break the rule of one entry per line, so a
  // question mark has to stand in for it.
  cal->lensesParameters[1].lensID = 0x0A;
  auto provider = Provider::initWithGeoCalibration(cal, {2880, 2880}, 12);
  ASSERT_NE(provider, nullptr);
  const std::vector<std::string> lines = provider->descriptionLines();
  // Stops the test before lines[10] could read past the end.
  ASSERT_GE(lines.size(), 12u);
  EXPECT_EQ(lines[10], "yAngle: 180.500000");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "lensID: F"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "lensID: ?"), lines.end());
}

}  // namespace
