#pragma once
// The simulated camera's live stream, for tests, benchmarks and the demo: on start it sends LTP
// datagrams (at most 1328 bytes each) carrying an MPEG transport stream of real H.264 (libx264;
// video PID 4113, PES time stamps from 0 in steps of 3003) to the host's stream port, one frame's
// datagrams at a time, paced at the frame rate and looping over a short encoded clip with the
// time stamps and segment numbers running on. It listens for the host's keep-alive datagrams on
// its own port and stops streaming when none has come for the keep-alive time-out, as the camera
// does, when it cannot mux its clip, or when stopped.
//
// Both ports are configurable so that camera and host can share one loopback host. Real time and
// real threads: this is the peer, not the code under test. Thread-safe.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace test_support {

class SimulatedCameraStream {
 public:
  struct Settings {
    // Where the camera listens for keep-alives (0: the system picks).
    uint16_t keepAlivePort = 0;
    // Where the stream goes.
    std::string hostAddress = "127.0.0.1";
    uint16_t hostPort = 8554;
    // The camera's own address, the stream's source.
    std::string cameraAddress = "127.0.0.1";
    double framesPerSecond = 30000.0 / 1001.0;
    // Frames in the clip that loops, and the key-frame interval in it.
    int clipFrames = 30;
    int gopSize = 15;
    // Picture size for every resolution number, when set (small pictures keep tests quick).
    std::optional<std::pair<int, int>> frameSizeOverride;
    std::chrono::milliseconds keepAliveTimeout{5000};
    // From the start to the first frame, as the camera's encoder takes a moment to begin.
    std::chrono::milliseconds startDelay{50};
    // The clip's transport stream cannot be made, as when the muxer fails: the camera stops
    // sending at once.
    bool muxerFails = false;
  };

  // A quick stream for tests: 320×240 pictures, a six-frame clip with a key frame every third,
  // 60 frames a second.
  static Settings small();
  // The picture size the camera streams for a window size code, as the camera's protocol names
  // them: 4 gives 848×480, 7 gives 1280×720, 12 gives 1920×1080; any other number 1280×720.
  static std::pair<int, int> frameSizeForResolution(uint64_t resolution);
  // Whether this host can encode the stream (libx264 through FFmpeg).
  static bool available();

  explicit SimulatedCameraStream(Settings settings);
  ~SimulatedCameraStream();
  SimulatedCameraStream(const SimulatedCameraStream&) = delete;
  SimulatedCameraStream& operator=(const SimulatedCameraStream&) = delete;

  uint16_t keepAlivePort() const { return keepAlivePort_; }
  void setHostPort(uint16_t port);

  // Starts (or restarts) streaming at the resolution's size; false with the reason when the clip
  // can't be encoded. The keep-alive time-out counts from here.
  bool start(uint64_t resolution, std::string* error = nullptr);
  void stop();
  bool isStreaming() const;
  // Blocks until the clip of a resolution is encoded, so that a later start sends at once.
  bool prepare(uint64_t resolution, std::string* error = nullptr);

  // What the camera heard and sent.
  std::vector<std::string> keepAlives() const;
  uint64_t datagramsSent() const { return datagramsSent_.load(); }
  uint64_t framesSent() const { return framesSent_.load(); }
  size_t largestDatagram() const { return largestDatagram_.load(); }
  // CPU time the sending thread has used (muxing and sending), so that a measurement in the same
  // process can leave the camera's share out.
  double senderCPUSeconds() const { return static_cast<double>(senderCPUNanoseconds_.load()) * 1e-9; }
  // Waits (real time, a safety net only).
  bool waitForKeepAlives(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
  bool waitForFrames(uint64_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  bool waitUntilStopped(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

  // Called with each frame's index as its last datagram leaves (from the sending thread).
  void setFrameSentObserver(std::function<void(uint64_t frame)> observer);

 private:
  struct Clip;
  std::shared_ptr<const Clip> clipFor(uint64_t resolution, std::string* error);
  void listenForKeepAlives();
  void stream(std::shared_ptr<const Clip> clip, uint64_t session);

  const Settings settings_;
  int keepAliveSocket_ = -1;
  int sendSocket_ = -1;
  uint16_t keepAlivePort_ = 0;
  std::atomic<uint16_t> hostPort_;
  std::atomic<bool> closing_{false};
  std::thread keepAliveThread_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::map<std::pair<int, int>, std::shared_ptr<const Clip>> clips_;
  std::vector<std::string> keepAlives_;
  std::chrono::steady_clock::time_point lastKeepAlive_;
  uint64_t session_ = 0;
  bool streaming_ = false;
  std::thread streamThread_;
  std::function<void(uint64_t)> frameSentObserver_;

  std::atomic<uint64_t> datagramsSent_{0};
  std::atomic<uint64_t> framesSent_{0};
  std::atomic<size_t> largestDatagram_{0};
  std::atomic<uint64_t> senderCPUNanoseconds_{0};
};

}  // namespace test_support
