#pragma once
// The preview window's content: opens the daemon's virtual camera as an ordinary capture device
// (unique ID "ZelvoWebcam") and shows it, mirrored at first, with a button that toggles the
// mirroring. Each appearance prepares a fresh session; each disappearance stops it. Main thread
// only; the access request's answer comes on any queue and is handed to the main queue.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/desktop/UsageReportClient.h"
#include "platform/media/CaptureSession.h"
#include "platform/ui/Button.h"
#include "platform/ui/CaptureVideoPreviewLayer.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

inline constexpr std::string_view kVirtualCameraUniqueID = "ZelvoWebcam";
// The preview's label when the virtual camera's video device can't be found, before what the
// daemon last said of itself (noVirtualCameraText).
inline constexpr std::string_view kNoVirtualCameraText =
    "No virtual camera: no video4linux device named for it (\"ZelvoWebcam\") is present.";
inline constexpr std::string_view kSecurityPreferencesURL = "file:///System/Library/PreferencePanes/Security.prefPane";

class WebCameraPreview : public platform::ViewController {
 public:
  static std::shared_ptr<WebCameraPreview> create(std::shared_ptr<platform::UsageReportClient> usage);

  const std::shared_ptr<platform::CaptureVideoPreviewLayer>& previewLayer() const { return previewLayer_; }
  const std::shared_ptr<platform::CaptureSession>& videoSession() const { return videoSession_; }
  const std::shared_ptr<platform::Button>& mirrorButton() const { return mirrorButton_; }
  const std::shared_ptr<platform::TextField>& startingWebcamLabel() const { return startingWebcamLabel_; }

  void viewDidLoad() override;
  void viewDidAppear() override;
  void viewWillDisappear() override;
  void alertPermission();
  void prepareCamera();
  void startCamera();
  void stopSession();
  void flip(const std::shared_ptr<platform::Button>& sender);

  // Where the preview learns the daemon's state (none while it does not answer).
  using DaemonState = std::function<std::optional<uint64_t>()>;
  void setDaemonState(DaemonState state) { daemonState_ = std::move(state); }
  // The label's text without the virtual camera, for the daemon's state (none: no answer).
  static std::string noVirtualCameraText(std::optional<uint64_t> daemonState);

 private:
  explicit WebCameraPreview(std::shared_ptr<platform::UsageReportClient> usage);
  void track(std::string_view event);

  std::shared_ptr<platform::UsageReportClient> usage_;
  std::shared_ptr<platform::CaptureVideoPreviewLayer> previewLayer_;
  std::shared_ptr<platform::CaptureSession> videoSession_;
  std::shared_ptr<platform::Button> mirrorButton_;
  std::shared_ptr<platform::TextField> startingWebcamLabel_;
  DaemonState daemonState_;
};
