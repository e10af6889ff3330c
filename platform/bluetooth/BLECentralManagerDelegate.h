#pragma once
// The central-role events of a BLECentralManager, delivered on the central's queue.

#include <cstdint>
#include <memory>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace platform {

class BLECentralManager;
class BLEPeripheral;

class BLECentralManagerDelegate {
 public:
  virtual ~BLECentralManagerDelegate() = default;

  // The only required event: the central's state() changed (the first report included).
  virtual void centralManagerDidUpdateState(const std::shared_ptr<BLECentralManager>& central) = 0;
  // `advertisementData` is a dictionary keyed by the kBLEAdvertisementData… constants.
  virtual void centralManagerDidDiscoverPeripheral(const std::shared_ptr<BLECentralManager>& central,
                                                   const std::shared_ptr<BLEPeripheral>& peripheral,
                                                   const Value& advertisementData, int32_t rssi) {}
  virtual void centralManagerDidConnectPeripheral(const std::shared_ptr<BLECentralManager>& central,
                                                  const std::shared_ptr<BLEPeripheral>& peripheral) {}
  virtual void centralManagerDidFailToConnectPeripheral(const std::shared_ptr<BLECentralManager>& central,
                                                        const std::shared_ptr<BLEPeripheral>& peripheral,
                                                        ErrorPtr error) {}
  // A link that dropped, or a connection (pending or established) that was cancelled.
  virtual void centralManagerDidDisconnectPeripheral(const std::shared_ptr<BLECentralManager>& central,
                                                     const std::shared_ptr<BLEPeripheral>& peripheral,
                                                     ErrorPtr error) {}
};

}  // namespace platform
