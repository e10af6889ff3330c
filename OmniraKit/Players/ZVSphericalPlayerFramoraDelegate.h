#pragma once
// The client of a spherical player view's director-track recording (the newer view's or the
// older one's): told every change of the recording status (0 idle, 1 recording, 2 recording with
// the media at its end, 3 saving), with the error that caused it or none, on the thread that made
// it.
#include <cstdint>

#include "platform/foundation/Error.h"

class ZVSphericalPlayerFramoraDelegate {
 public:
  virtual ~ZVSphericalPlayerFramoraDelegate() = default;
  virtual void framoraStatusChanged(uint64_t status, const platform::ErrorPtr& error) = 0;
};
