#pragma once
// How a simulated peripheral answers one kind of request: at once with success (a read may carry
// its own value), at once with an error, or not until the test releases it. A value type.

#include <optional>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Error.h"

namespace platform {

// The requests a central makes of a peripheral. Cancelling a connection is only logged: it is
// always carried out and answered at once.
enum class BLESimulatedOperation {
  Connect,
  CancelConnection,
  DiscoverServices,
  DiscoverCharacteristics,
  Read,
  Write,  // with response; writes without response are logged and never answered
  WriteWithoutResponse,
  SetNotify,
};

struct BLESimulatedReply {
  enum class Kind { Succeed, Fail, Hold };

  Kind kind = Kind::Succeed;
  ErrorPtr error;                // Fail
  std::optional<Bytes> value;    // Succeed, for a read: answer this instead of the stored value

  static BLESimulatedReply succeed(std::optional<Bytes> value = std::nullopt) {
    return {Kind::Succeed, nullptr, std::move(value)};
  }
  static BLESimulatedReply fail(ErrorPtr error) { return {Kind::Fail, std::move(error), std::nullopt}; }
  static BLESimulatedReply hold() { return {Kind::Hold, nullptr, std::nullopt}; }
};

}  // namespace platform
