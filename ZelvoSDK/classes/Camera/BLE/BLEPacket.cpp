/*
 * Cuts a byte stream into slices of at most 20 bytes without copying it.
 */
#include "ZelvoSDK/classes/Camera/BLE/BLEPacket.h"

#include <algorithm>

std::vector<platform::ByteView> blePackets(platform::ByteView stream) {
  std::vector<platform::ByteView> packets;
  if (stream.empty()) {
    packets.push_back(stream);
    return packets;
  }
  // Rounds up: 45 bytes need (45 + 19) / 20 = 3 slices, of 20, 20 and 5.
  packets.reserve((stream.size() + kBLEPacketSize - 1) / kBLEPacketSize);
  for (size_t offset = 0; offset < stream.size(); offset += kBLEPacketSize) {
    packets.push_back(stream.subspan(offset, std::min(kBLEPacketSize, stream.size() - offset)));
  }
  return packets;
}
