#pragma once
// What the webcam daemon does with the camera SDK, run against a camera on an HTTP address (the
// simulated camera in the demo): it connects (the init command fetches the camera's description,
// the camera object is made with an HTTP control sender, and the camera's status is read), then
// puts the camera into webcam mode through its webcam feature and counts the decoded frames that
// arrive. Until USB-Ethernet discovery and connection are there, the road makes the camera itself.
// With the program's "Sobel" effect on (enableRenderer), every decoded frame also goes through a
// ZVLTPAssetProvider to a WebCamRenderer, whose rendered frames are counted.
//
// Every call and every report runs on the main queue; reports go to the log callback as lines.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ZelvoSDK/classes/Camera/Features/OSX/ZVCameraFeatureWebcam.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVHTTPCameraClient.h"

class ZVCamera;
class ZVLTPAssetProvider;
class WebCamRenderer;

class WebcamRoad : public ZVCameraFeatureWebcamDelegate, public std::enable_shared_from_this<WebcamRoad> {
 public:
  struct Options {
    std::string cameraAddress = "127.0.0.1";
    uint16_t cameraPort = 80;
    // The camera's stream port (keep-alives go there) and this host's (the stream comes there).
    uint16_t cameraStreamPort = 8554;
    uint16_t localStreamPort = 8554;
  };
  using Log = std::function<void(const std::string& line)>;

  static std::shared_ptr<WebcamRoad> create(Options options, Log log);

  // Connects first when there is no camera yet; a start while streaming starts again.
  // `resolution` is the preferred resolution as the menu-bar program sets it (windowSizeFor).
  void start(uint64_t resolution);
  // The camera's window size code for the program's resolution choice (0: 1080 lines, 1: 720,
  // 2: 480) among the codes the camera offers: that size when offered, else the offered one
  // nearest in lines, else the camera's first; 0 when it offers none.
  static uint64_t windowSizeFor(uint64_t choice, const std::vector<int64_t>& offered);
  void stop();
  uint64_t framesDecoded() const { return frames_.load(); }
  // The effect on or off; off drops the renderer. Rendered frames are counted from each start of
  // the effect.
  void setRendererEnabled(bool enabled);
  bool rendererEnabled() const { return rendererEnabled_; }
  uint64_t framesRendered() const { return rendered_->load(); }
  bool isConnected() const { return camera_ != nullptr; }

  void webcam(ZVCameraFeatureWebcam& webcam, const platform::media::SampleBufferPtr& didOutputSampleBuffer) override;

 private:
  WebcamRoad(Options options, Log log) : options_(std::move(options)), log_(std::move(log)) {}
  void connect(std::function<void()> connected);
  void readStatus(std::function<void()> done);
  void startPreview(uint64_t resolution);

  const Options options_;
  const Log log_;
  std::shared_ptr<ZVHTTPCameraClient> client_;
  std::shared_ptr<ZVCamera> camera_;
  std::shared_ptr<ZVCameraFeatureWebcam> webcam_;
  bool connecting_ = false;
  uint64_t pendingResolution_ = 0;
  bool wantsStream_ = false;
  std::atomic<uint64_t> frames_{0};
  bool rendererEnabled_ = false;
  std::shared_ptr<ZVLTPAssetProvider> provider_;
  std::shared_ptr<WebCamRenderer> renderer_;
  // Shared with the renderer's receiver, which counts on the renderer's pixel-buffer queue.
  std::shared_ptr<std::atomic<uint64_t>> rendered_ = std::make_shared<std::atomic<uint64_t>>(0);
  std::shared_ptr<class RenderedFrameCounter> counter_;
};
