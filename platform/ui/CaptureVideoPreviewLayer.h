#pragma once
// The layer that shows a capture session's video, in the manner of AVCaptureVideoPreviewLayer,
// with its connection's mirroring. The connection exists once the session has an input.
// Main thread only.

#include <memory>
#include <string>
#include <string_view>

#include "platform/media/CaptureSession.h"
#include "platform/ui/Layer.h"

namespace platform {

inline constexpr std::string_view kLayerVideoGravityResizeAspectFill = "AVLayerVideoGravityResizeAspectFill";

class CaptureConnection {
 public:
  explicit CaptureConnection(bool supportsMirroring) : supportsVideoMirroring_(supportsMirroring) {}
  bool isVideoMirroringSupported() const { return supportsVideoMirroring_; }
  bool automaticallyAdjustsVideoMirroring() const { return automatic_; }
  void setAutomaticallyAdjustsVideoMirroring(bool automatic) { automatic_ = automatic; }
  bool isVideoMirrored() const { return mirrored_; }
  // The preview mirrors what it draws, so this takes effect even where the device would not
  // mirror by itself.
  void setVideoMirrored(bool mirrored) { mirrored_ = mirrored; }

 private:
  bool supportsVideoMirroring_;
  bool automatic_ = true;
  bool mirrored_ = false;
};

class CaptureVideoPreviewLayer : public Layer {
 public:
  explicit CaptureVideoPreviewLayer(std::shared_ptr<CaptureSession> session) : session_(std::move(session)) {}

  const std::shared_ptr<CaptureSession>& session() const { return session_; }
  const std::string& videoGravity() const { return gravity_; }
  void setVideoGravity(std::string_view gravity) { gravity_ = gravity; }
  // Null until the session has an input.
  CaptureConnection* connection();

 private:
  std::shared_ptr<CaptureSession> session_;
  std::string gravity_ = "AVLayerVideoGravityResizeAspect";
  std::unique_ptr<CaptureConnection> connection_;
};

}  // namespace platform
