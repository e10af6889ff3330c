/*
 * Writes a time as four integers under names made from the key, and reads it back from three of
 * them, as the epoch is always written as 0. The decoder checks ranges before narrowing, then
 * rebuilds the time through the factories of Time.
 */
#include "platform/media/TimeCoding.h"

#include <cstdint>
#include <string>

namespace platform::media {

void encodeTime(KeyedArchiver& coder, std::string_view key, const Time& time) {
  const std::string prefix(key);
  coder.encodeInt64(prefix + ".value", time.value());
  coder.encodeInt64(prefix + ".timescale", int64_t{time.timescale()});
  coder.encodeInt64(prefix + ".flags", int64_t{time.flags()});
  coder.encodeInt64(prefix + ".epoch", int64_t{0});  // one epoch: times are never looped
}

std::optional<Time> decodeTime(KeyedUnarchiver& coder, std::string_view key) {
  const std::string prefix(key);
  const auto value = coder.decodeInt64(prefix + ".value");
  const auto timescale = coder.decodeInt64(prefix + ".timescale");
  const auto flags = coder.decodeInt64(prefix + ".flags");
  if (!value || !timescale || !flags) return std::nullopt;
  // A timescale of 0 is let through because the invalid time is stored with it.
  if (*timescale < 0 || *timescale > INT32_MAX || *flags < 0 || *flags > UINT32_MAX) {
    coder.fail();
    return std::nullopt;
  }
  // The kind comes from the flags.
  const auto bits = static_cast<uint32_t>(*flags);
  // Validity is tested first, since the other flags mean nothing without it. A numeric time
  // reaches make(), which turns a timescale of 0 into the invalid time.
  if (!(bits & Time::kValid) || (bits & Time::kIndefinite)) return Time::invalid();
  if (bits & Time::kPositiveInfinity) return Time::positiveInfinity();
  if (bits & Time::kNegativeInfinity) return Time::negativeInfinity();
  return Time::make(*value, static_cast<int32_t>(*timescale));
}

}  // namespace platform::media
