#pragma once
// Compares numbers by value across their kinds (signed, unsigned, floating point).

#include "platform/foundation/Value.h"

// False only when `number` is lower than `other`.
bool isAtLeast(const platform::Value& number, const platform::Value& other);
