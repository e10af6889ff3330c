/*
 * Sends the pairing phase as the single query value "p" of its own path.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorSetPairingPhaseCommand.h"

#include <string>

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_SensorSetPairingPhase,
    .control = ZVControlForm{.path = "/zv/zvControl/command/ble/pairing_phase", .query = {"p"}},
};

}  // namespace

const ZVCommandDescription& ZVBLESensorSetPairingPhaseCommand::description() const { return kDescription; }

// The number is passed on as it was given to the constructor, without a range check: 1 becomes
// "1", and a 5 would go out as "5".
ZVRequestArguments ZVBLESensorSetPairingPhaseCommand::controlArguments() const {
  return {.query = {std::to_string(pairingPhase_)}};
}
