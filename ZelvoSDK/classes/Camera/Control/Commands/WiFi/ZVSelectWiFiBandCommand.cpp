/*
 * Asks the camera to use a Wi-Fi band, by a protobuf message over BLE or a query item over HTTP.
 * Both forms start from the same band number but encode it differently. No legacy form is
 * described.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/WiFi/ZVSelectWiFiBandCommand.h"

#include <string>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVBLECommandExecutor.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Utilities/Protobuf/Builder.h"
#include "ZelvoSDK/classes/Utilities/Protobuf/ZVProtoBufIdentifiers.h"
#include "ZelvoSDK/proto/vorp_request_set_band_select.pb.h"

namespace {

constexpr uint8_t kSetBandSelectActionId = 0x7B;

// The feature and action ids select the operation over BLE, while "b" is left open for
// controlArguments to fill.
constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_WirelessSelectBand,
    .ble = ZVBLEForm::protoBuf(ZVBLEChannel::Command, ZVProtoBufIdentifiers::kCommandFeatureId, kSetBandSelectActionId),
    .control = ZVControlForm{.path = "/zv/zvControl/command/wireless/band/select", .query = {"b"}},
};

}  // namespace

const ZVCommandDescription& ZVSelectWiFiBandCommand::description() const { return kDescription; }

ZVRequestArguments ZVSelectWiFiBandCommand::bleArguments() const {
  Builder<VORP_RequestSetBandSelect> builder;
  // BLE carries an enum with two choices here: 0 selects 2.4 GHz and any other number 5 GHz.
  builder->set_band_select(band_ != 0 ? VORP_EnumBandSelectBandSelect5Ghz : VORP_EnumBandSelectVorpBandSelect24Ghz);
  return {.parameters = ZVBLECommandExecutor::messageParameters(builder.result())};
}

// The number goes out unchanged as decimal text, so band 1 gives "b=1", where the BLE form sends
// the 5 GHz enum value.
ZVRequestArguments ZVSelectWiFiBandCommand::controlArguments() const { return {.query = {std::to_string(band_)}}; }
