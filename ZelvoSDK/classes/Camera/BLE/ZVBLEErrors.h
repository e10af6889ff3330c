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
  static platform::ErrorPtr responseDataInvalid();
  // No answer within the response time-out after the last sign of life on the link.
  static platform::ErrorPtr responseTimedOut();
  // A request that names no peripheral.
  static platform::ErrorPtr invalidPeripheral();
  // A request the operation cannot run: not built, or missing what its exchange needs.
  static platform::ErrorPtr invalidRequest();
  // A parameter or payload longer than its length field can announce.
  static platform::ErrorPtr parameterTooLong(uint64_t length, uint64_t limit);
  // An operation or task cancelled before its answer came.
  static platform::ErrorPtr requestCancelled();

  // Replies of the command, setting and query characteristics.
  static platform::ErrorPtr responseTooShort();
  static platform::ErrorPtr responseInvalidParameter();
  static platform::ErrorPtr responseError();
  // A status byte that is neither success (0), error (1) nor invalid parameter (2); the byte is
  // kept as the error's developer data.
  static platform::ErrorPtr responseUnknownStatus(uint8_t status);
  static platform::ErrorPtr invalidJSONData();
  static platform::ErrorPtr invalidProtobuf();

  static platform::ErrorPtr alreadyListening();
};
