#pragma once
// A fresh random (version 4) UUID in its dashed upper-case 36-character form, as the system's
// UUID objects print it, from the system's random source. Any thread.

#include <string>

namespace platform {

std::string randomUUIDString();

}  // namespace platform
