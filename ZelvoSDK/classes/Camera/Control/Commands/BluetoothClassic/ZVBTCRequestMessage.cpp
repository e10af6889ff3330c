/*
 * Builds a protobuf varint field by hand, lowest seven bits first.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/BluetoothClassic/ZVBTCRequestMessage.h"

std::vector<platform::Bytes> ZVBTCRequestMessage::parameters(uint64_t request) {
  // Field 1, wire type 0 (varint).
  platform::Bytes message{0x08};
  // Runs at least once, so 0 gives 08 00; 300 gives 08 AC 02.
  do {
    uint8_t byte = request & 0x7F;
    request >>= 7;
    if (request) byte |= 0x80;
    message.push_back(byte);
  } while (request);
  return {message};
}
