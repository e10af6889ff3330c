#pragma once
// One command a camera advertises: its identifier and the networks over which the camera accepts
// it. A plain value with no behaviour; the command-sender manager reads only the network types.

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ZelvoSDK/classes/Models/Values/ZVNetworkType.h"

class ZVCameraCommandInfo {
 public:
  ZVCameraCommandInfo(std::string identifier, std::vector<ZVNetworkType> networkTypes)
      : identifier_(std::move(identifier)), networkTypes_(std::move(networkTypes)) {}

  static ZVCameraCommandInfo cameraCommandInfoWithIdentifier(std::string identifier,
                                                             std::vector<ZVNetworkType> networkTypes) {
    return ZVCameraCommandInfo(std::move(identifier), std::move(networkTypes));
  }

  const std::string& identifier() const { return identifier_; }
  const std::vector<ZVNetworkType>& networkTypes() const { return networkTypes_; }

 private:
  std::string identifier_;
  std::vector<ZVNetworkType> networkTypes_;
};

// The command list of a camera description: command identifier -> what the camera advertises.
using ZVCameraCommandInfoDictionary = std::map<std::string, ZVCameraCommandInfo, std::less<>>;
