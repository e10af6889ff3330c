/*
 * Builds a lookup table that says, for each pixel of an equirectangular output, which fisheye
 * pixels to blend, and applies it to images. Both record versions are first reduced to one lens
 * model. The costly trigonometry happens once in create, which picks the lens nearer each
 * direction and stores a 2 × 2 footprint with 8-bit weights. The apply methods then only read the
 * table, one for 8-bit four-channel buffers and one for float images. They depend on create having
 * kept each footprint inside its source.
 */
#include "OmniraKit/Renderer/Filters/ZVFisheyeStitchMap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "OmniraKit/Renderer/Filters/ZVFisheyeLensProjection.h"

namespace {

// The footprint's top-left pixel and weight along one axis, kept inside [first, first + size).
void footprint(double position, int64_t first, int64_t size, uint16_t& pixel, uint8_t& weight) {
  // Pixel centres lie at .5, so position 10.75 is 10.25 in pixel indices: pixel 10, with a weight
  // of 0.25 · 256 = 64 on pixel 11.
  const double p = position - 0.5;
  auto x0 = static_cast<int64_t>(std::floor(p));
  double f = p - static_cast<double>(x0);
  // Outside the outermost centres the edge pixel is repeated rather than read past.
  if (x0 < first) {
    x0 = first;
    f = 0;
  } else if (x0 > first + size - 2) {
    // The footprint also reads the next pixel, so its start stops at the last but one: 98 for a
    // size of 100 from 0.
    x0 = first + size - 2;
    f = 1;
  }
  pixel = static_cast<uint16_t>(x0);
  // A full weight of 256 doesn't fit in 8 bits and is capped at 255, leaving 1/256 on the first
  // pixel.
  weight = static_cast<uint8_t>(std::min(255.0, std::round(f * 256)));
}

// Four 8-bit channels spread into 16-bit lanes (R, B, G, A) so that one multiply weighs all four.
inline uint64_t spread(uint32_t p) { return (p | (static_cast<uint64_t>(p) << 24)) & 0x00FF00FF00FF00FFull; }
// Undoes spread: the low half holds channels 0 and 2 in place, and the shift by 24 brings channels
// 1 and 3 back to their bytes.
inline uint32_t gather(uint64_t v) {
  return static_cast<uint32_t>(v & 0x00FF00FFu) | static_cast<uint32_t>((v >> 24) & 0xFF00FF00u);
}

}  // namespace

ZVFisheyeLensModel ZVFisheyeLensModel::fromV1(const LensCalibrationV1& record, int source, int64_t width,
                                              int64_t height) {
  ZVFisheyeLensModel lens;
  const double n = record.unNormalizationLength, f = record.focalLength;
  // This is n times a polynomial in f · θ, multiplied out so that entry i goes with θ to the power
  // i + 1, as radiusAt expects. With n = 1, f = 2 and lensKp1 = 0.1 the second entry is 0.4.
  lens.radius = {n * f, n * record.lensKp1 * f * f, n * record.lensKp2 * f * f * f, n * record.lensKp3 * f * f * f * f, 0};
  lens.poseX = record.poseangleXdeg;
  lens.poseY = record.poseangleYdeg;
  lens.poseZ = record.poseangleZdeg;
  // A record without a usable image size divides by 1 instead of by zero or a negative number.
  const double w = record.imageWidthpix > 0 ? record.imageWidthpix : 1;
  const double h = record.imageHeightpix > 0 ? record.imageHeightpix : 1;
  lens.kx = record.scaleX / w;
  lens.ky = record.scaleY / h;
  // The centre is the middle of the image moved by a shift in image fractions and by an offset
  // that n and kx bring to the same fractions.
  lens.originU = 0.5 + record.shiftX + lens.kx * record.lensup0 * n;
  lens.originV = 0.5 + record.shiftY + lens.ky * record.lensvp0 * n;
  lens.source = source;
  lens.regionX = 0;
  lens.regionWidth = width;
  lens.regionHeight = height;
  return lens;
}

ZVFisheyeLensModel ZVFisheyeLensModel::fromV2(const LensCalibrationV2& record, int source, int64_t regionX,
                                              int64_t regionWidth, int64_t regionHeight) {
  ZVFisheyeLensModel lens;
  // These coefficients give a radius in pixels of the calibration image, since kx is simply 1 / w:
  // with w = 2000 a radius of 500 is a quarter of the width.
  lens.radius = {record.lensKp1, record.lensKp2, record.lensKp3, record.lensKp4, record.lensKp5};
  lens.poseX = record.poseangleXdeg;
  lens.poseY = record.poseangleYdeg;
  lens.poseZ = record.poseangleZdeg;
  const double w = record.calibImgWidth > 0 ? record.calibImgWidth : 1;
  const double h = record.calibImgHeight > 0 ? record.calibImgHeight : 1;
  lens.kx = 1 / w;
  lens.ky = record.stretchFactor / h;
  // centerX is an offset from the middle, so 20 in a width of 2000 puts the centre at 0.51.
  lens.originU = (w / 2 + record.centerX) / w;
  lens.originV = (h / 2 + record.centerY) / h;
  lens.source = source;
  lens.regionX = regionX;
  lens.regionWidth = regionWidth;
  lens.regionHeight = regionHeight;
  return lens;
}

std::shared_ptr<const ZVFisheyeStitchMap> ZVFisheyeStitchMap::create(int64_t outputWidth, int64_t outputHeight,
                                                                     const ZVFisheyeLensModel& front,
                                                                     const ZVFisheyeLensModel& back,
                                                                     std::array<std::array<int64_t, 2>, 2> sourceSizes) {
  // The upper limit also keeps the entry count well within 64 bits.
  if (outputWidth <= 0 || outputHeight <= 0 || outputWidth > 65535 || outputHeight > 65535) return nullptr;
  for (const auto& size : sourceSizes)
    if (size[0] < 0 || size[1] < 0 || size[0] > 65535 || size[1] > 65535) return nullptr;
  for (const ZVFisheyeLensModel* lens : {&front, &back}) {
    if (lens->source < 0 || lens->source > 1) return nullptr;
    const auto& size = sourceSizes[static_cast<size_t>(lens->source)];
    // The 2 × 2 minimum gives footprint a pair of pixels on each axis, and the bounds keep the
    // region inside its source. The apply methods skip bounds checks on the strength of this.
    if (lens->regionWidth < 2 || lens->regionHeight < 2 || lens->regionX < 0 ||
        lens->regionX + lens->regionWidth > size[0] || lens->regionHeight > size[1])
      return nullptr;
  }
  std::shared_ptr<ZVFisheyeStitchMap> map(new ZVFisheyeStitchMap);
  map->width_ = outputWidth;
  map->height_ = outputHeight;
  map->sourceSizes_ = sourceSizes;
  map->entries_.resize(static_cast<size_t>(outputWidth * outputHeight));

  const ZVFisheyeLensProjection toFront(front), toBack(back);
  constexpr double kPi = std::numbers::pi;
  // Longitude depends on the column alone, so its sine and cosine are worked out once per column
  // rather than per pixel.
  std::vector<double> sinLon(static_cast<size_t>(outputWidth)), cosLon(static_cast<size_t>(outputWidth));
  for (int64_t x = 0; x < outputWidth; ++x) {
    // Taken at the column's centre: with 4 columns, column 0 is 0.5 / 4 · 360° − 180° = −135°.
    const double lon = (static_cast<double>(x) + 0.5) / static_cast<double>(outputWidth) * 2 * kPi - kPi;
    sinLon[static_cast<size_t>(x)] = std::sin(lon);
    cosLon[static_cast<size_t>(x)] = std::cos(lon);
  }
  for (int64_t y = 0; y < outputHeight; ++y) {
    // Runs from the zenith down, again at pixel centres: with 2 rows the latitudes are 45° and
    // −45°.
    const double lat = kPi / 2 - (static_cast<double>(y) + 0.5) / static_cast<double>(outputHeight) * kPi;
    const double cosLat = std::cos(lat), sinLat = std::sin(lat);
    Entry* row = map->entries_.data() + y * outputWidth;
    for (int64_t x = 0; x < outputWidth; ++x) {
      // Longitude 0 faces +z and +y is up. The vector has length 1, which axisCosine needs to give
      // a true cosine.
      const std::array<double, 3> d = {cosLat * sinLon[static_cast<size_t>(x)], sinLat,
                                       cosLat * cosLon[static_cast<size_t>(x)]};
      // The lens whose axis (the third row of its world-to-lens turn) is nearer the direction.
      const bool useFront = toFront.axisCosine(d) >= toBack.axisCosine(d);
      const ZVFisheyeLensModel& lens = useFront ? front : back;
      Entry& e = row[x];
      // A pixel that nothing covers keeps source 0 and position 0, values the apply methods can
      // still index with before they test valid.
      e = Entry{0, 0, 0, 0, 0, 0};
      double sx = 0, sy = 0;
      // When the nearer lens doesn't cover the direction the pixel stays blank; the other lens is
      // not tried.
      if (!(useFront ? toFront : toBack).project(d, sx, sy)) continue;
      // Clamping to the lens's own region, not the whole source, keeps two fisheyes side by side
      // in one image from bleeding into each other.
      footprint(sx, lens.regionX, lens.regionWidth, e.x, e.fx);
      footprint(sy, 0, lens.regionHeight, e.y, e.fy);
      e.source = static_cast<uint8_t>(lens.source);
      e.valid = 1;
    }
  }
  return map;
}

// The buffers hold 4 bytes a pixel and must be at least as large as the sizes given to create,
// since only the row range is checked. The output pointer is that of row 0 even for a partial
// range. The table is only read, so calls for separate row ranges can run at the same time.
void ZVFisheyeStitchMap::apply(const uint8_t* source0, size_t source0BytesPerRow, const uint8_t* source1,
                               size_t source1BytesPerRow, uint8_t* output, size_t outputBytesPerRow, int64_t firstRow,
                               int64_t rowCount) const {
  // Without a second buffer both lenses read the first, which suits a single image holding both
  // fisheyes.
  const uint8_t* sources[2] = {source0, source1 ? source1 : source0};
  const size_t strides[2] = {source0BytesPerRow, source1 ? source1BytesPerRow : source0BytesPerRow};
  const int64_t begin = std::max<int64_t>(firstRow, 0), end = std::min(height_, firstRow + rowCount);
  // Tiles of a few rows by some columns: neighbouring output pixels read neighbouring source
  // pixels, so a tile's footprint stays in cache where a whole row's circle through the fisheye
  // would not.
  constexpr int64_t kTileRows = 32, kTileColumns = 64, kPrefetchDistance = 16;
  // Bands count from the first requested row: rows 10 to 49 split into 10–41 and 42–49.
  for (int64_t band = begin; band < end; band += kTileRows) {
    const int64_t bandEnd = std::min(end, band + kTileRows);
    for (int64_t column = 0; column < width_; column += kTileColumns) {
      const int64_t columnEnd = std::min(width_, column + kTileColumns);
      for (int64_t y = band; y < bandEnd; ++y) {
        const Entry* e = entries_.data() + y * width_ + column;
        // Written as whole 32-bit pixels, so the output address and its row stride must be
        // multiples of 4.
        auto* out = reinterpret_cast<uint32_t*>(output + static_cast<size_t>(y) * outputBytesPerRow) + column;
        for (int64_t x = column; x < columnEnd; ++x, ++e, ++out) {
          // The source a few pixels on is hard for the hardware to guess: fetch both its rows now.
          if (x + kPrefetchDistance < columnEnd) {
            // The test above keeps this look-ahead within the tile's row, hence within the table.
            const Entry& ahead = e[kPrefetchDistance];
            const uint8_t* q = sources[ahead.source] + ahead.y * strides[ahead.source] + ahead.x * 4u;
            __builtin_prefetch(q);
            __builtin_prefetch(q + strides[ahead.source]);
          }
          if (!e->valid) {
            *out = 0;
            // Uncovered pixels are written as zero in all four channels, so old output never shows
            // through.
            continue;
          }
          const size_t stride = strides[e->source];
          const uint8_t* p = sources[e->source] + e->y * stride + e->x * 4u;
          uint32_t p00, p01, p10, p11;
          // memcpy allows source rows at any byte alignment, unlike the output.
          std::memcpy(&p00, p, 4);
          std::memcpy(&p01, p + 4, 4);
          std::memcpy(&p10, p + stride, 4);
          std::memcpy(&p11, p + stride + 4, 4);
          const uint64_t fx = e->fx, fy = e->fy;
          // Each lane stays below 255 · 256 + 128, so no carry crosses into the next.
          constexpr uint64_t kHalf = 0x0080008000800080ull, kLanes = 0x00FF00FF00FF00FFull;
          // The weights add up to 256 and kHalf rounds to nearest: 100 and 200 with fx = 64 give
          // (19200 + 12800 + 128) >> 8 = 125. The mask drops bits shifted down from the
          // neighbouring lane.
          const uint64_t top = ((spread(p00) * (256 - fx) + spread(p01) * fx + kHalf) >> 8) & kLanes;
          const uint64_t bottom = ((spread(p10) * (256 - fx) + spread(p11) * fx + kHalf) >> 8) & kLanes;
          *out = gather(((top * (256 - fy) + bottom * fy + kHalf) >> 8) & kLanes);
        }
      }
    }
  }
}

void ZVFisheyeStitchMap::apply(const platform::image::FloatImage& source0, const platform::image::FloatImage& source1,
                               platform::image::FloatImage& output) const {
  const platform::image::FloatImage* sources[2] = {&source0, &source1};
  // A size mismatch here or in a source returns with the output untouched, because the table's
  // positions hold only for the sizes it was built with.
  if (output.width() != width_ || output.height() != height_) return;
  for (int s = 0; s < 2; ++s)
    if (!sources[s]->empty() && (sources[s]->width() != sourceSizes_[static_cast<size_t>(s)][0] ||
                                 sources[s]->height() != sourceSizes_[static_cast<size_t>(s)][1]))
      return;
  for (int64_t y = 0; y < height_; ++y) {
    const Entry* e = entries_.data() + y * width_;
    float* out = output.row(y);
    for (int64_t x = 0; x < width_; ++x, ++e, out += 4) {
      const platform::image::FloatImage& src = *sources[e->source];
      // Skipped pixels keep what the output already held, where the byte version writes zero, so
      // the caller decides the background. An empty second source is not replaced by the first.
      if (!e->valid || src.empty()) continue;
      const float* p0 = src.row(e->y) + e->x * 4;
      const float* p1 = src.row(e->y + 1) + e->x * 4;
      // The stored weights are used as they are, capped at 255 / 256, so both versions blend in
      // the same proportions; here nothing is rounded to 8 bits between the two steps.
      const float fx = e->fx / 256.0f, fy = e->fy / 256.0f;
      for (int c = 0; c < 4; ++c) {
        const float top = p0[c] * (1 - fx) + p0[c + 4] * fx;
        const float bottom = p1[c] * (1 - fx) + p1[c + 4] * fx;
        out[c] = top * (1 - fy) + bottom * fy;
      }
    }
  }
}
