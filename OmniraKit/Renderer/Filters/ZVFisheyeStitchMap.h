#pragma once
// Where each pixel of an equirectangular picture comes from in the fisheye images of a two-lens
// camera, worked out once for a calibration and sizes and then applied to frame after frame.
//
// The geometry: the output's column gives the longitude (−180° at the left edge, 0 in the
// middle), its row the latitude (+90° at the top). Direction (cos lat sin lon, sin lat,
// cos lat cos lon) is seen by the lens whose optical axis is nearer; the front lens looks along
// +z, each lens is turned by its pose angles (degrees, R = Rz·Ry·Rx). In a lens, θ is the angle
// from the axis and the image radius r(θ) = c1·θ + c2·θ² + … + c5·θ⁵ in calibration pixels, laid
// off from the lens centre along the direction's own bearing (image y down). The pose shifts
// (millimetres between the lenses) are not applied: the picture is stitched for far subjects.
//
// A map entry holds the top-left source pixel of the 2 × 2 bilinear footprint (kept inside the
// lens's region) and the two weights in 1/256 steps; a direction that leaves the lens's image gets no source (zero output).
// Immutable once made; any thread.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "OmniraKit/AssetProviders/Calibration/LensCalibrationV1.h"
#include "OmniraKit/AssetProviders/Calibration/LensCalibrationV2.h"
#include "platform/image/FloatImage.h"

// One lens as the map sees it.
struct ZVFisheyeLensModel {
  // r(θ) coefficients c1 … c5, calibration pixels per radian power.
  std::array<double, 5> radius{};
  // Pose angles in degrees.
  double poseX = 0, poseY = 0, poseZ = 0;
  // Normalised image position u = originU + kx·r·cos(bearing), v = originV + ky·r·sin(bearing),
  // 0 … 1 across the lens's region of its source image.
  double originU = 0.5, originV = 0.5, kx = 0, ky = 0;
  // Which source image (0 or 1) and which columns of it hold the lens.
  int source = 0;
  int64_t regionX = 0, regionWidth = 0, regionHeight = 0;

  // A version 1 record fills the image of size `width` × `height` it is given: the polynomial in
  // t = focalLength·θ, unNormalizationLength·(t + Kp1·t² + Kp2·t³ + Kp3·t⁴), centred at the
  // image centre moved by (up0, vp0)·unNormalizationLength, then scaled by the recording mode's
  // scales over the record's image size and moved by its shifts.
  static ZVFisheyeLensModel fromV1(const LensCalibrationV1& record, int source, int64_t width, int64_t height);
  // A version 2 record fills the region it is given: r = Kp1·θ + … + Kp5·θ⁵ over the
  // calibration image, centred at its centre plus (centerX, centerY), rows stretched by
  // stretchFactor.
  static ZVFisheyeLensModel fromV2(const LensCalibrationV2& record, int source, int64_t regionX, int64_t regionWidth,
                                   int64_t regionHeight);
};

class ZVFisheyeStitchMap {
 public:
  struct Entry {
    // The top-left source pixel; the right and lower neighbours weigh fx/256 and fy/256.
    uint16_t x, y;
    uint8_t fx, fy;
    uint8_t source;
    // 0: no source, the output pixel stays zero.
    uint8_t valid;
  };

  // None when an output side is not positive, a source side exceeds 65535, or a lens's region is
  // smaller than 2 × 2 pixels or lies outside its source.
  static std::shared_ptr<const ZVFisheyeStitchMap> create(int64_t outputWidth, int64_t outputHeight,
                                                          const ZVFisheyeLensModel& front,
                                                          const ZVFisheyeLensModel& back,
                                                          std::array<std::array<int64_t, 2>, 2> sourceSizes);

  int64_t outputWidth() const { return width_; }
  int64_t outputHeight() const { return height_; }
  std::span<const Entry> entries() const { return entries_; }

  // 8-bit RGBA sources (rows `bytesPerRow` apart, sizes as the map was made for) into an 8-bit
  // RGBA output of the map's size. Rows `firstRow` … `firstRow + rowCount − 1` only, so callers
  // may split the work.
  void apply(const uint8_t* source0, size_t source0BytesPerRow, const uint8_t* source1, size_t source1BytesPerRow,
             uint8_t* output, size_t outputBytesPerRow, int64_t firstRow, int64_t rowCount) const;
  // Float sources into a float output of the map's size.
  void apply(const platform::image::FloatImage& source0, const platform::image::FloatImage& source1,
             platform::image::FloatImage& output) const;

 private:
  ZVFisheyeStitchMap() = default;

  int64_t width_ = 0, height_ = 0;
  std::array<std::array<int64_t, 2>, 2> sourceSizes_{};
  std::vector<Entry> entries_;
};
