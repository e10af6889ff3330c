#pragma once
// Lets GoogleTest show a Value as text in failure messages instead of its bytes. Every test file
// that compares Values includes it, so that all of them print alike.

#include <ostream>

#include "platform/foundation/Value.h"

namespace platform {

inline void PrintTo(const Value& value, std::ostream* out) { *out << value.description(); }

}  // namespace platform
