/*
 * Starts or stops the preview of a legacy camera with a one-byte argument, 2 to start and 0 to
 * stop; the other two transports are refused with the texts in the description.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Info/ZVHLSStreamCommand.h"

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_HLSStream,
    .legacy = ZVLegacyForm{.path = "/camera/PV"},
    .bleRefusal = "BLE HLS stream not supported.",
    .controlRefusal = "ZVControl HLS stream not supported.",
};

}  // namespace

const ZVCommandDescription& ZVHLSStreamCommand::description() const { return kDescription; }

ZVRequestArguments ZVHLSStreamCommand::legacyArguments() const {
  return {.bytes = {startStream_ ? uint8_t{2} : uint8_t{0}}};
}
