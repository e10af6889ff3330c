#pragma once
// Conversion between plain XPC objects and loose values, both ways, recursively, for code that
// speaks raw XPC messages rather than the daemon proxy. Pure functions; any thread.

#include <optional>

#include "platform/foundation/Value.h"
#include "platform/xpc/XPCObject.h"

// A new XPC object for `object`, or null when its type has no XPC form. Dictionaries keep the
// entries whose key is a string and whose value converts; arrays keep the elements that convert.
// Booleans stay booleans; unsigned and signed 64-bit integers stay integers; every other number
// (32-bit integers, floats) becomes a double. Dates, sets, null and objects have no XPC form.
platform::XPCObjectPtr newXPCObject(const platform::Value& object);

// The value for an XPC object, or none when its type has no such form (dates, UUIDs, null…).
// Entries and elements that have none are left out of their container.
std::optional<platform::Value> xpcObjectToNSObject(const platform::XPCObjectPtr& object);
