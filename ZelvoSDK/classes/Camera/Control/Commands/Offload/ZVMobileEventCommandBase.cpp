/*
 * Turns the stored event number into arguments for both transports: a protobuf enum over BLE and
 * decimal text for the query's "p" over HTTP. Derived commands pass the number to the constructor
 * and override only the description.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Offload/ZVMobileEventCommandBase.h"

#include <string>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVBLECommandExecutor.h"
#include "ZelvoSDK/classes/Utilities/Protobuf/Builder.h"
#include "ZelvoSDK/proto/vorp_request_set_system_notify_event.pb.h"

const ZVCommandDescription& ZVMobileEventCommandBase::description() const {
  static constexpr ZVCommandDescription kDescription = describedAs({});
  return kDescription;
}

ZVRequestArguments ZVMobileEventCommandBase::bleArguments() const {
  Builder<VORP_RequestSetSystemNotifyEvent> builder;
  // Event 2 leaves here as enum value 2, and from controlArguments as the text "2".
  builder->set_notify_event(static_cast<VORP_EnumSystemNotifyEvent>(static_cast<uint32_t>(event_)));
  return {.parameters = ZVBLECommandExecutor::messageParameters(builder.result())};
}

ZVRequestArguments ZVMobileEventCommandBase::controlArguments() const { return {.query = {std::to_string(event_)}}; }
