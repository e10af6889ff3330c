/*
 * Writes a user's association state over the BLE settings channel. Only the request is built here;
 * no reply serializer is named and execution is not overridden, as there is no value to read back.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/CrossClient/ZVCrossClientSetAssociatedStateCommand.h"

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVBLECommandExecutor.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Utilities/Protobuf/Builder.h"
#include "ZelvoSDK/classes/Utilities/Protobuf/ZVProtoBufIdentifiers.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "ZelvoSDK/proto/vorp_request_set_association_state.pb.h"

namespace {

constexpr uint8_t kSetAssociationStateActionId = 0x7F;

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_CrossClientSetAssociationState,
    .ble = ZVBLEForm::protoBuf(ZVBLEChannel::Settings, ZVProtoBufIdentifiers::kSettingFeatureId,
                               kSetAssociationStateActionId),
};

}  // namespace

const ZVCommandDescription& ZVCrossClientSetAssociatedStateCommand::description() const { return kDescription; }

ZVRequestArguments ZVCrossClientSetAssociatedStateCommand::bleArguments() const {
  // A default-constructed command has no identifier and is refused here, before the optional is
  // dereferenced below.
  if (!identifier_) {
    return ZVRequestArguments::refused(ZVSDKError::errorWithCode(
        ZVSDKErrorCodeInvalidParameter, ZVSDKError::mainBundleLocalizedString("identifier parameter required")));
  }
  Builder<VORP_RequestSetAssociationState> builder;
  builder->set_zelvo_user_id(*identifier_);
  // The flag can express just two states, so "associated with another user", which the get command
  // may report as 2, cannot be requested.
  builder->set_association_state(associate_ ? VORP_EnumAssociationStateVorpAssociationStateAssociated
                                            : VORP_EnumAssociationStateVorpAssociationStateNotAssociated);
  return {.parameters = ZVBLECommandExecutor::messageParameters(builder.result())};
}
