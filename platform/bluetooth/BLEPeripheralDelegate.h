#pragma once
// The GATT events of one peripheral, delivered on the queue of the central that found it.
// Every method is optional.

#include <memory>

#include "platform/foundation/Error.h"

namespace platform {

class BLEPeripheral;
class BLEService;
class BLECharacteristic;

class BLEPeripheralDelegate {
 public:
  virtual ~BLEPeripheralDelegate() = default;

  virtual void peripheralDidDiscoverServices(const std::shared_ptr<BLEPeripheral>& peripheral, ErrorPtr error) {}
  virtual void peripheralDidDiscoverCharacteristicsForService(const std::shared_ptr<BLEPeripheral>& peripheral,
                                                              const std::shared_ptr<BLEService>& service,
                                                              ErrorPtr error) {}
  // A read answer or a notification: the characteristic's value() holds what came.
  virtual void peripheralDidUpdateValueForCharacteristic(const std::shared_ptr<BLEPeripheral>& peripheral,
                                                         const std::shared_ptr<BLECharacteristic>& characteristic,
                                                         ErrorPtr error) {}
  virtual void peripheralDidWriteValueForCharacteristic(const std::shared_ptr<BLEPeripheral>& peripheral,
                                                        const std::shared_ptr<BLECharacteristic>& characteristic,
                                                        ErrorPtr error) {}
  virtual void peripheralDidUpdateNotificationStateForCharacteristic(
      const std::shared_ptr<BLEPeripheral>& peripheral, const std::shared_ptr<BLECharacteristic>& characteristic,
      ErrorPtr error) {}
};

}  // namespace platform
