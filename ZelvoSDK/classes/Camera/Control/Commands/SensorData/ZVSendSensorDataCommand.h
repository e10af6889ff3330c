#pragma once
// Sends a record of the client's own sensor data to the camera, over BLE only: TLV command 1 with
// one parameter, the stream index and then the data. The parameter's length is one byte, so data
// longer than 254 bytes is refused with SDK error 10 and nothing is sent.

#include <cstdint>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"
#include "platform/foundation/Bytes.h"

class ZVSendSensorDataCommand : public ZVDescribedCommand {
 public:
  ZVSendSensorDataCommand(platform::Bytes data, uint64_t index) : data_(std::move(data)), index_(static_cast<uint8_t>(index)) {}

  const platform::Bytes& data() const { return data_; }
  uint8_t index() const { return index_; }
  const ZVCommandDescription& description() const override;

 protected:
  ZVRequestArguments bleArguments() const override;

 private:
  platform::Bytes data_;
  uint8_t index_;
};
