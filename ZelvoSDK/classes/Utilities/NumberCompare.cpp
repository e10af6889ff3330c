/*
 * Compares as doubles when either number is floating, otherwise as integers with their signs
 * respected. A NaN on either side is not lower, so isAtLeast gives true.
 */
#include "ZelvoSDK/classes/Utilities/NumberCompare.h"

#include <cstdint>

using platform::Value;

namespace {

bool isLower(const Value& a, const Value& b) {
  if (a.isFloating() || b.isFloating()) return a.toDouble() < b.toDouble();
  const bool aUnsigned = a.type() == Value::Type::UInt64;
  const bool bUnsigned = b.type() == Value::Type::UInt64;
  if (aUnsigned == bUnsigned) return aUnsigned ? a.toUInt64() < b.toUInt64() : a.toInt64() < b.toInt64();
  if (aUnsigned) {
    const int64_t signedB = b.toInt64();
    return signedB > 0 && a.toUInt64() < static_cast<uint64_t>(signedB);
  }
  // A negative is settled before the cast, which would turn -1 into 18446744073709551615.
  const int64_t signedA = a.toInt64();
  return signedA < 0 || static_cast<uint64_t>(signedA) < b.toUInt64();
}

}  // namespace

bool isAtLeast(const Value& number, const Value& other) { return !isLower(number, other); }
