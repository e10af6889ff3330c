#pragma once
// Reads the identity of the BLE beacon the camera advertises, over the HTTP control API only:
// completes with a ZVCameraBeacon in the response's object slot. A reply that is not a JSON
// object, or lacks a valid "uuid" or a numeric "major" or "minor", is SDK error 9 without data.

#include <string_view>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVCameraBeacon;

inline constexpr std::string_view kBeaconGetCommandResponse_UUIDKey = "uuid";
inline constexpr std::string_view kBeaconGetCommandResponse_MajorKey = "major";
inline constexpr std::string_view kBeaconGetCommandResponse_MinorKey = "minor";

class ZVBeaconGetCommand : public ZVDescribedCommand {
 public:
  const ZVCommandDescription& description() const override;

  void executeWithZVControlCommandSender(const std::shared_ptr<ZVControlCommandSender>& sender,
                                         ZVCommandCompletionBlock completionBlock) override;

  // The beacon of a reply, or none.
  static std::shared_ptr<const ZVCameraBeacon> beaconOfReply(const platform::Value& reply);
};
