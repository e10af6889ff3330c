#pragma once
// FFmpeg's own road from a transport stream in memory to '2vuy' (UYVY 4:2:2) pictures: the MPEG-TS
// demuxer of libavformat, the H.264 decoder of libavcodec (slice threads, low delay, as the stream
// decoder runs it) and libswscale with the given flags. The reference the stream decoder is
// measured and checked against. Output pictures are packed rows of width × 2 bytes, reused from
// frame to frame.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/StreamFixtures/H264StreamMaker.h"

namespace zelvo::fixtures {

struct ReferenceFrame {
  const uint8_t* pixels;  // height rows of width × 2 bytes; none when decoding alone
  int width;
  int height;
  int64_t pts;  // 90 kHz ticks
};

class FFmpegReferenceDecoder {
 public:
  // As scaler flags: decode only, convert nothing (the frames come without pixels).
  static constexpr int kDecodeOnly = 0;

  // Decodes every frame of the video stream and calls `frame` for each, in output order; the
  // pixels are valid during the call. Returns the frame count, or -1 on failure (reason in
  // `error`).
  static int64_t decodeTransportStream(const std::vector<uint8_t>& transportStream, int scalerFlags, int threadType,
                                       const std::function<void(const ReferenceFrame&)>& frame, std::string* error = nullptr);

  // The same for Annex B access units in decode order, given straight to libavcodec with their
  // PTS, without low-delay mode (as FFmpeg decodes by default, reordering B-frames).
  static int64_t decodeAccessUnits(const std::vector<H264AccessUnit>& units, int scalerFlags, int threadType,
                                   const std::function<void(const ReferenceFrame&)>& frame, std::string* error = nullptr);

  // libswscale's conversion of one 8-bit 4:2:0 picture (three planes) to packed rows of
  // width × 2 bytes; empty when libswscale refuses.
  static std::vector<uint8_t> convertPlanarPicture(const uint8_t* const planes[3], const int bytesPerRow[3], int width,
                                                   int height, int scalerFlags);
};

}  // namespace zelvo::fixtures
