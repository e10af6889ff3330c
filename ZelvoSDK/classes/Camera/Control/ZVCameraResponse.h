#pragma once
// What every answer of a camera operation offers: a payload or an error, either possibly absent.
// Implementations are immutable once handed out, so any thread may read them.

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

class ZVCameraResponse {
 public:
  virtual ~ZVCameraResponse() = default;

  // The decoded result (dictionary, array, message object, number, string or bytes); null when
  // there is none.
  virtual const platform::Value& data() const = 0;
  // The failure; null on success.
  virtual const platform::ErrorPtr& error() const = 0;
};
