#pragma once
// The client of an older player view that records director tracks: told of each new recording
// status (0 idle, 1 recording, 2 the media ended while recording, 3 saving) with the error that
// caused it, or none. On the thread of the event that changed it.

#include <cstdint>

#include "platform/foundation/Error.h"

class ZVSphericalPlayerFramoraDelegate {
 public:
  virtual ~ZVSphericalPlayerFramoraDelegate() = default;
  virtual void framoraStatusChanged(uint64_t status, const platform::ErrorPtr& error) = 0;
};
