#pragma once
// Registers a kind of sensor data with the camera under a four-character code, with its stream,
// type and layout, over BLE only: TLV command 3 with one 10-byte parameter (the code's four bytes
// in reading order, index, stream, type, typeSize, typeCount, sticky). A code of fewer than four
// bytes has no wire form and is refused with SDK error 10; bytes after the fourth are not sent.

#include <cstdint>
#include <string>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVRegisterSensorDataFOURCCCommand : public ZVDescribedCommand {
 public:
  ZVRegisterSensorDataFOURCCCommand(std::string fourCC, uint64_t index, uint64_t stream, uint64_t type,
                                    uint64_t typeSize, uint64_t typeCount, bool sticky)
      : fourCC_(std::move(fourCC)),
        index_(static_cast<uint8_t>(index)),
        stream_(static_cast<uint8_t>(stream)),
        type_(static_cast<uint8_t>(type)),
        typeSize_(static_cast<uint8_t>(typeSize)),
        typeCount_(static_cast<uint8_t>(typeCount)),
        sticky_(sticky) {}

  static constexpr size_t kCodeLength = 4;

  const std::string& FOURCC() const { return fourCC_; }
  uint8_t index() const { return index_; }
  uint8_t stream() const { return stream_; }
  uint8_t type() const { return type_; }
  uint8_t typeSize() const { return typeSize_; }
  uint8_t typeCount() const { return typeCount_; }
  bool sticky() const { return sticky_; }
  const ZVCommandDescription& description() const override;

 protected:
  ZVRequestArguments bleArguments() const override;

 private:
  std::string fourCC_;
  uint8_t index_;
  uint8_t stream_;
  uint8_t type_;
  uint8_t typeSize_;
  uint8_t typeCount_;
  bool sticky_;
};
