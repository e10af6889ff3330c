#pragma once
// The webcam of one camera: when made, it builds the whole receive pipeline (command processor,
// live-preview server, datagram reader, downloader with its pool, LTP parser, demultiplexer,
// primary video filter, H.264 decoder and a decoder output that hands frames back here). Starting
// sends the camera's webcam command and brings the chain up; stopping takes it down again. Each
// decoded frame goes to the current output, on the decoder's queue, or nowhere while there is none.
//
// Any thread may call; completions come on the main queue. The output and the camera are held
// weakly; the webcam holds its processor and downloader, the rest hangs from them.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "ZelvoSDK/classes/Camera/Features/OSX/ZVCameraWebcamLTPServerCommandProcessor.h"
#include "ZelvoSDK/classes/Camera/Features/OSX/ZVCameraWebcamOutput.h"
#include "ZelvoSDK/classes/Camera/Features/OSX/ZVCameraWebcamVideoOutput.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Downloader/ZVLTPDownloader.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Server/ZVLTPServer.h"

class ZVCamera;

class ZVCameraWebcam : public std::enable_shared_from_this<ZVCameraWebcam> {
 public:
  using Completion = std::function<void(const platform::ErrorPtr& error)>;

  static std::shared_ptr<ZVCameraWebcam> create(const std::shared_ptr<ZVCamera>& camera);

  // True when the camera advertises the webcam command ("ZVCAMERA_WEBCAM").
  bool isSupported() const;
  // Asks for "STARTLTP" (or "PREVIEWLTP" in low power) with the resolution number as it is given.
  void startWithResolutionIsLowPower(uint64_t resolution, bool isLowPower, Completion completion);
  // Asks for "STOP", also when not streaming.
  void stopWithCompletion(Completion completion);

  std::shared_ptr<ZVCameraWebcamOutput> output() const;
  void setOutput(std::weak_ptr<ZVCameraWebcamOutput> output);
  std::shared_ptr<ZVCamera> camera() const { return camera_.lock(); }
  const std::shared_ptr<ZVCameraWebcamLTPServerCommandProcessor>& processor() const { return processor_; }
  const std::shared_ptr<ZVLTPDownloader>& downloader() const { return downloader_; }
  // The pipeline's server, for its ports; the reader holds it.
  std::shared_ptr<ZVLTPServer> server() const { return server_.lock(); }
  uint64_t resolutionValue() const { return resolutionValue_; }
  void setResolutionValue(uint64_t value) { resolutionValue_ = value; }

  // The decoder output that hands each frame to this webcam (holding it weakly).
  std::shared_ptr<ZVCameraWebcamVideoOutput> videoOutput();

 private:
  explicit ZVCameraWebcam(const std::shared_ptr<ZVCamera>& camera) : camera_(camera) {}
  void setupWebcamPipeline(const std::shared_ptr<ZVCamera>& camera);

  std::weak_ptr<ZVCamera> camera_;
  std::shared_ptr<ZVCameraWebcamLTPServerCommandProcessor> processor_;
  std::shared_ptr<ZVLTPDownloader> downloader_;
  std::weak_ptr<ZVLTPServer> server_;
  uint64_t resolutionValue_ = 0;
  mutable std::mutex mutex_;
  std::weak_ptr<ZVCameraWebcamOutput> output_;
};
