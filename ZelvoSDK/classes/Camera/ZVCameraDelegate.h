#pragma once
// Hears about one camera: status, clock, mode and power changes, networks coming and going, and
// the end of the connection. Every operation is optional (the default does nothing) and arrives
// on the main queue. The camera holds its delegate weakly.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ZelvoSDK/classes/Models/Values/ZVNetworkType.h"
#include "platform/foundation/Error.h"

class ZVCamera;
class ZVCameraMode;
class ZVCameraModeGroup;

class ZVCameraDelegate {
 public:
  using Date = std::chrono::system_clock::time_point;

  virtual ~ZVCameraDelegate() = default;

  // The status keys that changed, in the order the camera reported them (never the clock keys).
  virtual void cameraDidUpdateStatus(const std::shared_ptr<ZVCamera>&, const std::vector<std::string>&) {}
  // The camera's clock as it reports it; none when the reported text does not read as a date.
  virtual void cameraDidUpdateDateAndTime(const std::shared_ptr<ZVCamera>&, std::optional<Date>) {}
  virtual void cameraDidUpdateSupportedModeGroups(const std::shared_ptr<ZVCamera>&,
                                                  const std::vector<std::shared_ptr<ZVCameraModeGroup>>&) {}
  virtual void cameraDidUpdateModeGroup(const std::shared_ptr<ZVCamera>&, const std::shared_ptr<ZVCameraModeGroup>&) {}
  virtual void cameraDidUpdateMode(const std::shared_ptr<ZVCamera>&, const std::shared_ptr<ZVCameraMode>&) {}
  virtual void cameraDidUpdateModeGroupMode(const std::shared_ptr<ZVCamera>&, const std::shared_ptr<ZVCameraModeGroup>&,
                                            const std::shared_ptr<ZVCameraMode>&) {}
  // The camera's isOn().
  virtual void cameraDidUpdatePowerState(const std::shared_ptr<ZVCamera>&, bool) {}
  virtual void cameraNetworkDidBecomeEnabled(const std::shared_ptr<ZVCamera>&, ZVNetworkType) {}
  virtual void cameraNetworkDidBecomeDisabled(const std::shared_ptr<ZVCamera>&, ZVNetworkType) {}
  // Null for a disconnection the client asked for.
  virtual void cameraDidDisconnectWithError(const std::shared_ptr<ZVCamera>&, const platform::ErrorPtr&) {}
};
