#pragma once
// Hears the one outcome of a connection request, on the main queue.

#include <memory>

#include "platform/foundation/Error.h"

class ZVCamera;
class ZVCameraConnector;

class ZVCameraConnectorDelegate {
 public:
  virtual ~ZVCameraConnectorDelegate() = default;
  virtual void connectorDidConnectToCamera(const std::shared_ptr<ZVCameraConnector>& connector,
                                           const std::shared_ptr<ZVCamera>& camera) = 0;
  // An error of the SDK's domain: code 12 as it came, anything else as code 11 over it.
  virtual void connectorDidFailToConnectWithError(const std::shared_ptr<ZVCameraConnector>& connector,
                                                  const platform::ErrorPtr& error) = 0;
};
