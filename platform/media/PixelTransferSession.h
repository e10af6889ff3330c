#pragma once
// Copies an image into a pixel buffer of another format, in the manner of a VTPixelTransferSession:
// '2vuy' (video-range BT.601 Y'CbCr 4:2:2) or 'BGRA' into 'BGRA'. Both buffers must have the same
// size; no scaling. A session holds nothing between transfers and may be used from any thread.
#include <cstdint>
#include "platform/media/PixelBuffer.h"

namespace platform::media {

inline constexpr int32_t kPixelTransferNoErr = 0;
inline constexpr int32_t kPixelTransferParameterErr = -12902;
inline constexpr int32_t kPixelTransferUnsupportedErr = -12905;

class PixelTransferSession {
 public:
  // kPixelTransferParameterErr for a missing buffer or another size, kPixelTransferUnsupportedErr
  // for a pair of formats it does not convert.
  int32_t transferImage(const PixelBuffer* source, PixelBuffer* destination) const;

  // Rows [firstRow, endRow) of a '2vuy' image of `width` (even) into BGRA rows; for the benchmark.
  static void convert2vuyRowsToBGRA(const uint8_t* source, size_t sourceBytesPerRow, uint8_t* destination,
                                    size_t destinationBytesPerRow, int32_t width, int32_t firstRow, int32_t endRow);
};

}  // namespace platform::media
