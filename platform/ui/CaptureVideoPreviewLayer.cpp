/*
 * Makes the connection on demand from the first input's device, then keeps it so mirroring
 * settings persist between calls.
 */
#include "platform/ui/CaptureVideoPreviewLayer.h"

namespace platform {

CaptureConnection* CaptureVideoPreviewLayer::connection() {
  if (!connection_ && session_ && !session_->inputs().empty()) {
    connection_ = std::make_unique<CaptureConnection>(session_->inputs().front()->device()->info().supportsVideoMirroring);
  }
  return connection_.get();
}

}  // namespace platform
