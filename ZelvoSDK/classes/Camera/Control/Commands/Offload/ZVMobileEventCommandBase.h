#pragma once
// Tells the camera of one mobile offload event, a VORP_EnumSystemNotifyEvent value: 1 an offload
// to a paired device starts, 2 it starts after power-on, 3 it stops. The base of the three event
// commands, which differ only in their event and identifier; it has no identifier of its own.
// BLE and the HTTP control API.

#include <cstdint>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"
#include "ZelvoSDK/classes/Utilities/Protobuf/ZVProtoBufIdentifiers.h"

class ZVMobileEventCommandBase : public ZVDescribedCommand {
 public:
  ZVMobileEventCommandBase() = default;
  explicit ZVMobileEventCommandBase(uint64_t event) : event_(event) {}

  uint64_t event() const { return event_; }
  const ZVCommandDescription& description() const override;

 protected:
  // The forms every event command shares, under its own identifier.
  static constexpr ZVCommandDescription describedAs(std::string_view identifier) {
    return {
        .identifier = identifier,
        .ble = ZVBLEForm::protoBuf(ZVBLEChannel::Command, ZVProtoBufIdentifiers::kCommandFeatureId, 0x7D),
        .control = ZVControlForm{.path = "/zv/zvControl/command/system/notify_event", .query = {"p"}},
    };
  }

  ZVRequestArguments bleArguments() const override;
  ZVRequestArguments controlArguments() const override;

 private:
  uint64_t event_ = 0;
};
