#pragma once
// The SDK errors of the BLE camera protocol, each with its one message, so that every layer
// (framing, serializers, operations, tasks, event receivers) reports a failure the same way.
// Stateless: any thread.

#include <cstdint>
#include <string_view>

#include "platform/foundation/Error.h"

class ZVBLEErrors {
 public:
  ZVBLEErrors() = delete;

  // Framing: a value that breaks the packet format, or an answer longer or shorter than it said.
  [[nodiscard]] static platform::ErrorPtr responseDataInvalid();
  // No answer within the response time-out after the last sign of life on the link.
  [[nodiscard]] static platform::ErrorPtr responseTimedOut();
  // A request that names no peripheral.
  [[nodiscard]] static platform::ErrorPtr invalidPeripheral();
  // A request the operation cannot run: not built, or missing what its exchange needs.
  [[nodiscard]] static platform::ErrorPtr invalidRequest();
  // A parameter or payload longer than its length field can announce.
  [[nodiscard]] static platform::ErrorPtr parameterTooLong(uint64_t length, uint64_t limit);
  // An operation or task cancelled before its answer came.
  [[nodiscard]] static platform::ErrorPtr requestCancelled();

  // Replies of the command, setting and query characteristics.
  [[nodiscard]] static platform::ErrorPtr responseTooShort();
  [[nodiscard]] static platform::ErrorPtr responseInvalidParameter();
  [[nodiscard]] static platform::ErrorPtr responseError();
  // A status byte that is neither success (0), error (1) nor invalid parameter (2); the byte is
  // kept as the error's developer data.
  [[nodiscard]] static platform::ErrorPtr responseUnknownStatus(uint8_t status);
  [[nodiscard]] static platform::ErrorPtr invalidJSONData();
  [[nodiscard]] static platform::ErrorPtr invalidProtobuf();

  [[nodiscard]] static platform::ErrorPtr alreadyListening();
};
