#pragma once
// Reads pictures from a video4linux device through FFmpeg's v4l2 input, on a thread of its own,
// and hands each one over as 32-bit RGB (0xffRRGGBB words, rows without padding). `onError` is
// called once, instead of any further picture, when the device can't be opened or stops giving
// pictures. Callbacks run on the reader's thread. The destructor stops the thread and waits for
// it; nothing is called after it returns. Tests name another FFmpeg input (`format`), such as
// lavfi's generated pictures, in place of a device.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace platform {

class V4L2FrameReader {
 public:
  struct Frame {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
  };

  V4L2FrameReader(std::string path, std::function<void(Frame)> onFrame, std::function<void(std::string)> onError,
                  std::string format = "video4linux2");
  ~V4L2FrameReader();
  V4L2FrameReader(const V4L2FrameReader&) = delete;
  V4L2FrameReader& operator=(const V4L2FrameReader&) = delete;

 private:
  void run();

  std::string path_;
  std::string format_;
  std::function<void(Frame)> onFrame_;
  std::function<void(std::string)> onError_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace platform
