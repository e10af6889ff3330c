/*
 * Sends an authorization code as a protobuf message on the BLE settings channel. The description
 * names only a BLE form, and the arguments are either a refusal or one serialized message.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/CrossClient/ZVCrossClientSetAuthCodeCommand.h"

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVBLECommandExecutor.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Utilities/Protobuf/Builder.h"
#include "ZelvoSDK/classes/Utilities/Protobuf/ZVProtoBufIdentifiers.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "ZelvoSDK/proto/vorp_request_set_auth_code.pb.h"

namespace {

constexpr uint8_t kSetAuthCodeActionId = 0x7E;

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_CrossClientSetAuthCode,
    .ble = ZVBLEForm::protoBuf(ZVBLEChannel::Settings, ZVProtoBufIdentifiers::kSettingFeatureId, kSetAuthCodeActionId),
};

}  // namespace

const ZVCommandDescription& ZVCrossClientSetAuthCodeCommand::description() const { return kDescription; }

ZVRequestArguments ZVCrossClientSetAuthCodeCommand::bleArguments() const {
  // Only a missing code is refused; an empty string counts as present and is sent. The error text
  // names the parameter and leaves out its value.
  if (!authCode_) {
    return ZVRequestArguments::refused(ZVSDKError::errorWithCode(
        ZVSDKErrorCodeInvalidParameter, ZVSDKError::mainBundleLocalizedString("authcode parameter required")));
  }
  Builder<VORP_RequestSetAuthCode> builder;
  builder->set_auth_code(*authCode_);
  return {.parameters = ZVBLECommandExecutor::messageParameters(builder.result())};
}
