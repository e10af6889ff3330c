#pragma once
// A camera power sequence (what the radios do after the camera is switched off, or on), as the
// steps it passes through in order, and its encoding as the network-management message
// RequestSetSuspendSequence. Never empty. A value with no sharing; one thread at a time.
//
// Made from the state it starts in (any state but all-radios-off begins with the internal restore
// step), then extended step by step: addNextPowerPolicyState() gives the last step its duration
// and appends the new state after it.

#include <cstdint>
#include <string>
#include <vector>

#include "ZelvoSDK/classes/Camera/Control/Commands/Power/ZVPowerStateEntry.h"
#include "platform/foundation/Bytes.h"

class ZVPowerPolicy {
 public:
  explicit ZVPowerPolicy(int64_t powerPolicyState);

  const std::vector<ZVPowerStateEntry>& powerStateEntries() const { return entries_; }
  // The camera stays `inTime` `timeUnit`s in the current last state, then goes to `state`.
  void addNextPowerPolicyState(int64_t state, int64_t inTime, int64_t timeUnit);

  // The serialized RequestSetSuspendSequence: one entry per step, with the protocol's time unit,
  // power state and the time value as a 32-bit number.
  platform::Bytes encode() const;
  // "<ZVPowerPolicy: <address>, entries: (<entry descriptions>)>"
  std::string description() const;

  // The protocol's EnumPowerState and EnumTimeUnit values; 0 (unknown) for values without one.
  static int32_t toInternalPowerState(int64_t powerState);
  static int32_t toInternalTimeUnit(int64_t timeUnit);

 private:
  std::vector<ZVPowerStateEntry> entries_;
};
