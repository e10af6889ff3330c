#pragma once
// How the three connect exchanges read their answers: the reply's generic result and provisioning
// state, then the notified provisioning state, whose association state is the command's result.

#include <cstdint>

#include "ZelvoSDK/classes/Camera/Control/Commands/NetworkManagement/ZVNetworkManagementExchange.h"
#include "ZelvoSDK/classes/Models/Values/ZVNetworkManagementConnectionResult.h"
#include "ZelvoSDK/classes/Utilities/Protobuf/ZVProtoBuf.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "ZelvoSDK/proto/enum_network_owner.pb.h"
#include "ZelvoSDK/proto/notif_provisioning_state.pb.h"

struct ZVNetworkManagementConnectReaders {
  static constexpr uint8_t kNotificationId = 0x0C;

  template <class Reply>
  static platform::ErrorPtr reply(platform::ByteView message) {
    platform::ErrorPtr error;
    auto reply = ZVProtoBuf::safeParseFromData<Reply>(message, &error);
    if (!reply) return error;
    if (auto failure = ZVSDKError::errorWithProtoBufGenericResult(reply->result())) return failure;
    return ZVSDKError::errorWithNetworkProvisioningState(reply->provisioning_state());
  }

  static platform::Value notification(platform::ByteView message, platform::ErrorPtr* error) {
    auto notification = ZVProtoBuf::safeParseFromData<NotifProvisioningState>(message, error);
    if (!notification) return {};
    if ((*error = ZVSDKError::errorWithNetworkProvisioningState(notification->provisioning_state()))) return {};
    return platform::Value(ZVNetworkManagementConnectionResult::associationStateWithNetworkProvisioningState(
        notification->provisioning_state()));
  }

  // The request's owner purpose; a value the message has no member for has no wire form.
  static bool validIntent(uint64_t intent) { return intent <= INT32_MAX && EnumNetworkOwner_IsValid(static_cast<int>(intent)); }
};
