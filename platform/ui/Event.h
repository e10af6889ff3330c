#pragma once
// Keyboard modifier keys, read from the running backend. Main thread only.

#include <cstdint>

namespace platform {

enum EventModifierFlags : uint64_t {
  kEventModifierFlagShift = 1ull << 17,
  kEventModifierFlagControl = 1ull << 18,
  kEventModifierFlagOption = 1ull << 19,
  kEventModifierFlagCommand = 1ull << 20,
};

class Event {
 public:
  // The modifier keys held now; none without a backend.
  static uint64_t modifierFlags();
};

}  // namespace platform
