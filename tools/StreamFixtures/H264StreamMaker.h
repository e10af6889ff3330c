#pragma once
// Makes small H.264 streams for the stream tests and benchmarks with Debian's FFmpeg (libx264
// through libavcodec): a moving test picture, low-latency encoding without B-frames unless asked
// for them, SPS and PPS with every IDR, and optionally a transport stream (libavformat's MPEG-TS muxer) whose video is
// on a chosen PID with 90 kHz PES time stamps. Encoder output is deterministic for given settings.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelvo::fixtures {

struct H264StreamSettings {
  int width = 320;
  int height = 240;
  int frameCount = 10;
  int gopSize = 5;
  // First PTS and step, 90 kHz ticks.
  int64_t firstPts = 900000;
  int64_t ptsStep = 3003;
  // x264 constant rate factor: lower is larger and sharper.
  int crf = 23;
  // Slices per picture (each behind its own start code).
  int slices = 1;
  // Encoder threads; 1 keeps the output the same from run to run, 0 lets x264 choose.
  int encoderThreads = 1;
  // Consecutive B-frames (x264's default reordering) instead of low-latency P-frames only.
  int bFrames = 0;

  static H264StreamSettings sized(int width, int height, int frameCount, int gopSize) {
    H264StreamSettings s;
    s.width = width;
    s.height = height;
    s.frameCount = frameCount;
    s.gopSize = gopSize;
    return s;
  }
};

struct H264AccessUnit {
  std::vector<uint8_t> bytes;  // Annex B
  int64_t pts = 0;
  bool keyFrame = false;
  int64_t dts = 0;  // equal to pts without B-frames
};

class H264StreamMaker {
 public:
  // Whether libavcodec offers the libx264 encoder here.
  static bool encoderAvailable();

  // The access units of the stream, or none when encoding failed (the reason in `error`).
  static std::optional<std::vector<H264AccessUnit>> encode(const H264StreamSettings& settings, std::string* error = nullptr);

  // The access units muxed as a transport stream with the video on `videoPid`.
  static std::optional<std::vector<uint8_t>> transportStream(const std::vector<H264AccessUnit>& units,
                                                             const H264StreamSettings& settings, int videoPid,
                                                             std::string* error = nullptr);
};

}  // namespace zelvo::fixtures
