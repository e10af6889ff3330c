#pragma once
// The association state a camera's connect exchange ends in: a provisioning state of the camera
// (1 never started to 11 unsupported type), 0 for anything else.

#include <cstdint>

class ZVNetworkManagementConnectionResult {
 public:
  ZVNetworkManagementConnectionResult() = delete;

  static constexpr int64_t associationStateWithNetworkProvisioningState(int64_t provisioningState) {
    return provisioningState >= 1 && provisioningState <= 11 ? provisioningState : 0;
  }
};
