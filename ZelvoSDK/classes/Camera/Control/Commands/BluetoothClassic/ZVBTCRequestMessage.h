#pragma once
// The one-field request message of the Bluetooth-classic pair and connect commands: field 1, a
// varint, carrying the caller's value unchanged even when it is none of the enumeration's values
// (the camera's answer decides). Encoded by hand for that reason; for the enumeration's own
// values the bytes are those of the generated message. Stateless.

#include <cstdint>
#include <vector>

#include "platform/foundation/Bytes.h"

class ZVBTCRequestMessage {
 public:
  ZVBTCRequestMessage() = delete;

  // The parameter list of the request: the message's bytes.
  static std::vector<platform::Bytes> parameters(uint64_t request);
};
