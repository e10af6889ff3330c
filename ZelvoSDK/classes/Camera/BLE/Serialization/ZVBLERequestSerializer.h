#pragma once
// Builds the framed byte stream of one request from its parameters. One caller, one request at
// a time.

#include <optional>
#include <vector>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Error.h"

class ZVBLERequestSerializer {
 public:
  virtual ~ZVBLERequestSerializer() = default;

  // None, with the reason in `error` when given, when the parameters have no wire form.
  virtual std::optional<platform::Bytes> requestDataBySerializingParameters(const std::vector<platform::Bytes>& parameters,
                                                                            platform::ErrorPtr* error) = 0;
};
