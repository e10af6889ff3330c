#pragma once
// Turns a decoded 8-bit 4:2:0 picture (three planes) into '2vuy' rows (Cb Y0 Cr Y1) in one pass,
// with the bytes libswscale's bilinear scaler gives for the same conversion, so pictures look the
// same whichever of the two made them: luma copied; the first chroma row for the first two picture
// rows; below that, an odd row takes chroma row y/2 as it is and an even row the average of rows
// y/2 - 1 and y/2 (rounded up); the last row averages the last two chroma rows, as libswscale's
// filter does at the bottom edge. Large pictures are split into bands over the global queue.
// Stateless; safe from any thread.

#include <cstddef>
#include <cstdint>

namespace platform::media {

class TwoVuyConverter {
 public:
  struct Planes {
    const uint8_t* luma;
    const uint8_t* cb;
    const uint8_t* cr;
    ptrdiff_t lumaBytesPerRow;
    ptrdiff_t cbBytesPerRow;
    ptrdiff_t crBytesPerRow;
  };

  // Whether the pass gives libswscale's bytes for this size: even widths, and even heights of at
  // least 8 (smaller ones libswscale filters otherwise). H.264 4:2:0 pictures are always even.
  static bool handles(int width, int height);

  // Writes `height` rows of width × 2 bytes at `destination`, `destinationBytesPerRow` apart.
  // Does nothing for a size handles() refuses.
  static void convert(const Planes& source, int width, int height, uint8_t* destination, size_t destinationBytesPerRow);

  // Rows [firstRow, endRow) only, on the calling thread (a band of convert()).
  static void convertRows(const Planes& source, int width, int height, int firstRow, int endRow, uint8_t* destination,
                          size_t destinationBytesPerRow);
};

}  // namespace platform::media
