/*
 * Converts one camera calibration into front and back lens records, choosing the record form by
 * the calibration's version. Version 2 copies each lens's five coefficients nearly as they are,
 * while any other version resolves a recording mode to scales and shifts and then normalises the
 * coefficients. The factories set the asset size and version first, since the parsing steps read
 * them from the object. A failing step returns an error, which the factory turns into a null
 * provider, so callers of the factory don't see half-filled records.
 */
#include "OmniraKit/AssetProviders/Calibration/ZVSphericalGeometryCalibrationProvider.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Used in two ways: directly as the divisor for the centre offsets, and stored as an integer in
// each version 1 record, from which the conversion reads it back to scale the coefficients.
constexpr double kUnNormalizationLength = 2000;
constexpr float kNormalizationLength = 3.1f;
constexpr float kMaxTheta = 200.0f;

// One mode's crop. The X base is still to be multiplied by a mode-dependent factor and the Y base
// by 2/3; the shifts are used unchanged.
struct ModeRow {
  float scaleXBase;
  float scaleYBase;
  float shiftX;
  float shiftY;
};

// Recording modes 0 to 10.
constexpr std::array<ModeRow, 11> kModes = {{
    {1, 1, 0, 0},
    {0.989795923f, 1, -0.00255102036f, 0.000637755089f},
    {1, 1, 0, 0},
    {1, 1, 0.000161082469f, -0.000644329877f},
    {0.989795923f, 1, -0.00223214296f, 0.000318877544f},
    {0.774999976f, 1, 0, 0},
    {1, 1, 0.000161082469f, -0.000644329877f},
    {0.989795923f, 1, -0.00223214296f, 0.000318877544f},
    {1, 1, 0.000161082469f, -0.000644329877f},
    {0.989795923f, 1, -0.00223214296f, 0.000318877544f},
    {1, 1, 0, 0},
}};

// Every failure in the parsing steps uses this one code and text, so the error does not tell which
// check refused the calibration.
platform::ErrorPtr invalidGeoCal() {
  platform::Dictionary info;
  info[platform::kLocalizedDescriptionKey] = platform::Value(std::string("Invalid GeoCal"));
  return platform::Error::make(std::string(kZVSphericalGeometryCalibrationProviderErrorDomain),
                               kZVSphericalGeometryCalibrationProviderInvalidGeoCal, platform::Value(std::move(info)));
}

// A pixel count from a size or a table entry: truncated toward zero, NaN as 0, saturated to the
// 32-bit range so that a wild value from a file can't overflow the conversion.
int32_t truncatedPixels(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Widening to 64 bits matters because saturated inputs can be INT32_MIN and INT32_MAX, whose
// difference does not fit 32 bits. A difference of 7 passes and 8 does not, so 2880 matches 2873
// to 2887.
bool within7(int32_t a, int32_t b) { return std::llabs(int64_t{a} - int64_t{b}) < 8; }

// Any identifier other than 'F' counts as the back lens, so if several such lenses are listed the
// last one processed fills the back record.
bool isFrontLens(const ZVMLensParameters& lens) { return lens.lensID == 'F'; }

// Both record forms carry the back lens's pose relative to the front; the front lens has none.
template <class Record>
void setPose(Record& record, const ZVMPoseParameters& pose, double yAngle) {
  // The yaw comes in as its own argument because version 1 needs it mirrored and version 2 does
  // not; pose.yAngle is not read here.
  record.poseshiftXmm = static_cast<float>(pose.xShift);
  record.poseshiftYmm = static_cast<float>(pose.yShift);
  record.poseshiftZmm = static_cast<float>(pose.zShift);
  record.poseangleXdeg = static_cast<float>(pose.xAngle);
  record.poseangleYdeg = static_cast<float>(yAngle);
  record.poseangleZdeg = static_cast<float>(pose.zAngle);
}

}  // namespace

std::shared_ptr<ZVSphericalGeometryCalibrationProvider> ZVSphericalGeometryCalibrationProvider::initWithGeoCalibration(
    std::shared_ptr<const ZVMGeoCalibration> calibration, platform::Size assetSize, uint64_t geoCalMode) {
  if (!calibration) return nullptr;
  auto provider = std::make_shared<ZVSphericalGeometryCalibrationProvider>();
  provider->assetSize_ = assetSize;
  // Must come before the move on the next line, which empties the calibration pointer.
  provider->version_ = static_cast<int32_t>(calibration->version);
  provider->geoCalibration_ = std::move(calibration);
  platform::ErrorPtr error;
  if (provider->version_ == 2) {
    error = provider->parseGeoCalibrationV2();
  } else {
    // Applies only when the mode is to be found from the width; an explicitly chosen mode stays,
    // however small the asset. The width is compared untruncated, so 399.5 still selects mode 5.
    if (geoCalMode == kModeByAssetWidth && assetSize.width < 400) geoCalMode = 5;
    error = provider->parseGeoCalibrationForMode(geoCalMode);
  }
  if (error) return nullptr;
  return provider;
}

std::shared_ptr<ZVSphericalGeometryCalibrationProvider> ZVSphericalGeometryCalibrationProvider::initWithDummyData() {
  auto provider = std::make_shared<ZVSphericalGeometryCalibrationProvider>();
  // The size has to be set before the built-in records are made, as they copy it. No calibration
  // object is stored, so descriptionLines() returns nothing for this provider.
  provider->assetSize_ = {4056, 3040};
  provider->version_ = 2;
  provider->processDummyGeocalV2();
  return provider;
}

// Has a side effect the conversion relies on: the lengths are written before the mode is checked,
// so even an unknown mode changes both records.
std::vector<double> ZVSphericalGeometryCalibrationProvider::getScalesAndShiftForMode(uint64_t mode) {
  for (LensCalibrationV1* record : {&frontCalibration_, &backCalibration_}) {
    record->normalizationLength = kNormalizationLength;
    record->unNormalizationLength = static_cast<int32_t>(kUnNormalizationLength);
  }
  // Modes 11 and 12 are resolved to a row before they get here; anything else has none.
  if (mode >= kModes.size()) return {};
  const ModeRow& row = kModes[mode];
  // Mode 1 gives a scaleX of 0.989795923 × 0.644329906, about 0.63776, while mode 7 with the
  // smaller factor gives about 0.62487. The Y base is 1 in every row, so scaleY is 2/3 throughout.
  const float scaleFactor = (mode == 6 || mode == 7) ? 0.631313145f : 0.644329906f;
  const float scaleX = row.scaleXBase * scaleFactor;
  const double scaleY = double{row.scaleYBase} * 2.0 / 3.0;
  return {scaleX, scaleY, row.shiftX, row.shiftY};
}

platform::ErrorPtr ZVSphericalGeometryCalibrationProvider::parseGeoCalibrationForMode(uint64_t mode) {
  if (!geoCalibration_) return invalidGeoCal();
  const int32_t width = truncatedPixels(assetSize_.width);
  if (mode == kModeByAssetWidth) {
    // The encoded widths of modes 0 to 3 sit at entries 0, 2, 4 and 6.
    const std::vector<double>& widths = geoCalibration_->widthEncodedToWidthCaptured;
    // The loop below reads index 6 at most, hence seven entries.
    if (widths.size() < 7) return invalidGeoCal();
    // Stays in force when no encoded width matches, so the full-size test below decides. The first
    // match wins if several widths lie close together.
    mode = kModeFullSize;
    for (uint64_t i = 0; i < 4; ++i) {
      if (within7(truncatedPixels(widths[2 * i]), width)) {
        mode = i;
        break;
      }
    }
  }
  // Reached by an explicit mode 12 and by mode 11 without a match; both then use the row of mode
  // 0.
  if (mode == kModeFullSize) {
    if (!within7(width, 2880)) return invalidGeoCal();
    mode = 0;
  }
  // Must run before the lens loop, because it also stores the length that convertGeoCalV2ToV1Lens
  // divides by.
  const std::vector<double> scales = getScalesAndShiftForMode(mode);
  if (scales.size() != 4) return invalidGeoCal();
  for (const ZVMLensParameters& lens : geoCalibration_->lensesParameters) {
    if (platform::ErrorPtr error = convertGeoCalV2ToV1Lens(lens, scales[0], scales[1], scales[2], scales[3])) return error;
  }
  return nullptr;
}

platform::ErrorPtr ZVSphericalGeometryCalibrationProvider::convertGeoCalV2ToV1Lens(const ZVMLensParameters& lens,
                                                                                  double scaleX, double scaleY,
                                                                                  double shiftX, double shiftY) {
  const std::vector<double>& c = lens.distortionCoefficients;
  // The focal length divides every Kp term: without it the record would hold infinities.
  if (c.size() < 4 || c[0] == 0) return invalidGeoCal();
  const bool front = isFrontLens(lens);
  // Works on a copy that already holds the normalisation lengths, and writes it back only at the
  // end, so a refused lens leaves the stored record untouched.
  LensCalibrationV1 record = front ? frontCalibration_ : backCalibration_;
  const double n = record.unNormalizationLength;
  // With n = 2000, a first coefficient of 1000 gives a = 0.5. A second coefficient of -50 then
  // gives lensKp1 = -50 / 0.25 / 2000 = -0.1; each further term divides by one more power of a.
  const double a = c[0] / n;
  record.focalLength = static_cast<float>(a);
  record.lensKp1 = static_cast<float>(c[1] / (a * a) / n);
  record.lensKp2 = static_cast<float>(c[2] / (a * a * a) / n);
  record.lensKp3 = static_cast<float>(c[3] / (a * a * a * a) / n);
  // Only the remainder modulo 8 of the distance from 2000 is kept: x = 1990 leaves 10, then 2,
  // then -0.001. fmod keeps the sign of its first argument, so x = 2003 leaves -3 and gives
  // 0.0015.
  record.lensup0 = static_cast<float>(std::fmod(kUnNormalizationLength - lens.centerOffset.x, 8.0) / -kUnNormalizationLength);
  record.lensvp0 = static_cast<float>(lens.centerOffset.y / kUnNormalizationLength);
  record.imageWidthpix = truncatedPixels(assetSize_.width);
  record.imageHeightpix = truncatedPixels(assetSize_.height);
  record.maxTheta = kMaxTheta;
  // Without a calibration object the pose falls back to a default one, so the function can be
  // called on its own.
  const ZVMPoseParameters pose = geoCalibration_ ? geoCalibration_->poseParameters : ZVMPoseParameters{};
  // The version 1 shaders take the back lens's yaw mirrored about 180 degrees.
  if (front)
    setPose(record, ZVMPoseParameters{}, 0);
  else
    setPose(record, pose, 180.0 - (pose.yAngle - 180.0));
  record.scaleX = static_cast<float>(scaleX);
  record.scaleY = static_cast<float>(scaleY);
  record.shiftX = static_cast<float>(shiftX);
  record.shiftY = static_cast<float>(shiftY);
  (front ? frontCalibration_ : backCalibration_) = record;
  return nullptr;
}

platform::ErrorPtr ZVSphericalGeometryCalibrationProvider::parseGeoCalibrationV2() {
  if (!geoCalibration_) return invalidGeoCal();
  for (const ZVMLensParameters& lens : geoCalibration_->lensesParameters) {
    if (platform::ErrorPtr error = processGeoCalV2LensParameters(lens)) return error;
  }
  return nullptr;
}

platform::ErrorPtr ZVSphericalGeometryCalibrationProvider::processGeoCalV2LensParameters(const ZVMLensParameters& lens) {
  const std::vector<double>& c = lens.distortionCoefficients;
  // The count must be exact, unlike in version 1, where coefficients after the fourth are ignored.
  if (c.size() != 5) return invalidGeoCal();
  const bool front = isFrontLens(lens);
  LensCalibrationV2 record;
  record.lensKp1 = static_cast<float>(c[0]);
  record.lensKp2 = static_cast<float>(c[1]);
  record.lensKp3 = static_cast<float>(c[2]);
  record.lensKp4 = static_cast<float>(c[3]);
  record.lensKp5 = static_cast<float>(c[4]);
  record.centerX = static_cast<float>(lens.centerOffset.x);
  record.centerY = static_cast<float>(lens.centerOffset.y);
  record.maxHalfFOV = static_cast<float>(lens.maxHalfFOV);
  record.stretchFactor = static_cast<float>(lens.stretchFactor);
  // The record starts fresh, so skipping this for the front lens leaves its pose at zero.
  if (!front && geoCalibration_) {
    const ZVMPoseParameters& pose = geoCalibration_->poseParameters;
    setPose(record, pose, pose.yAngle);
  }
  // Each side is decided separately and the limits are exclusive: 4056 × 3040 is kept, 3840 × 2880
  // becomes 3008 × 3008, and a width of exactly 4000 also becomes 3008.
  record.calibImgWidth = static_cast<float>(assetSize_.width > 4000 ? assetSize_.width : 3008);
  record.calibImgHeight = static_cast<float>(assetSize_.height > 3000 ? assetSize_.height : 3008);
  (front ? frontV2Calibration_ : backV2Calibration_) = record;
  return nullptr;
}

void ZVSphericalGeometryCalibrationProvider::processDummyGeocalV2() {
  const auto width = static_cast<float>(assetSize_.width);
  const auto height = static_cast<float>(assetSize_.height);
  // The values are positional and follow the field order of LensCalibrationV2: five coefficients,
  // centre, half field of view, shifts, angles, stretch factor, image size. The six zeros are the
  // front lens's pose.
  frontV2Calibration_ = {1077.52344f, -58.4422951f, 1.73293614f, -2.55279565f, 0.320925027f, -3.07598782f, -10.6396446f,
                         100, 0, 0, 0, 0, 0, 0, 1.00028121f, width, height};
  backV2Calibration_ = {1077.75122f, -58.3167496f, 0.941594481f, -2.04444528f, 0.198744521f, -9.07766819f, -4.46002769f,
                        100, 23.0667973f, -0.332845271f, 36.5041466f, -0.210197315f, -180.157532f, 0.140882492f,
                        1.00008821f, width, height};
}

std::vector<std::string> ZVSphericalGeometryCalibrationProvider::descriptionLines() const {
  std::vector<std::string> lines;
  if (!geoCalibration_) return lines;
  // Each format must take one or two doubles. A format with a single conversion ignores the extra
  // argument, which C allows.
  auto add = [&lines](const char* format, double a, double b = 0) {
    char line[128];
    // Bounded by the buffer: %f of a huge double can run past 300 digits, and is then cut to 127
    // characters.
    std::snprintf(line, sizeof line, format, a, b);
    lines.emplace_back(line);
  };
  const ZVMGeoCalibration& g = *geoCalibration_;
  add("pxBoxDimensions.width: %f", g.pxBoxDimensions.width);
  add("pxBoxDimensions.height: %f", g.pxBoxDimensions.height);
  add("mmBoxDimensions.width: %f", g.mmBoxDimensions.width);
  add("mmBoxDimensions.height: %f", g.mmBoxDimensions.height);
  add("imageDimensions.width: %f", g.imageDimensions.width);
  add("imageDimensions.height: %f", g.imageDimensions.height);
  add("xShift: %f", g.poseParameters.xShift);
  add("yShift: %f", g.poseParameters.yShift);
  add("zShift: %f", g.poseParameters.zShift);
  add("xAngle: %f", g.poseParameters.xAngle);
  add("yAngle: %f", g.poseParameters.yAngle);
  add("zAngle: %f", g.poseParameters.zAngle);
  for (double w : g.widthEncodedToWidthCaptured) add("widthEncodedToWidthCaptured: %g", w);
  for (double h : g.heightEncodedToHeightCaptured) add("heightEncodedToHeightCaptured: %g", h);
  for (const ZVMLensParameters& lens : g.lensesParameters) {
    // The identifier is a character code; anything unprintable shows as '?'.
    const char id = (lens.lensID >= 0x20 && lens.lensID < 0x7F) ? static_cast<char>(lens.lensID) : '?';
    lines.push_back(std::string("lensID: ") + id);
    add("centerOffset: %f, %f", lens.centerOffset.x, lens.centerOffset.y);
    add("maxHalfFOV: %f", lens.maxHalfFOV);
    for (double c : lens.distortionCoefficients) add("distortionCoefficients: %g", c);
  }
  return lines;
}

void ZVSphericalGeometryCalibrationProvider::description() const {
  // The text goes in as an argument, not as the format, so a '%' as lens identifier prints as
  // itself.
  for (const std::string& line : descriptionLines()) std::fprintf(stderr, "%s\n", line.c_str());
}
