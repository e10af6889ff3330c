/*
 * Builds a list of power steps and turns it into one serialized protobuf request. The constructor
 * seeds the list, addNextPowerPolicyState() rewrites its last step and appends another, and
 * encode() walks it in order, passing each step through the two static mappers. The last step
 * holds time value 0 in minutes as a placeholder, because its duration is only known once a
 * further step is added.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Power/ZVPowerPolicy.h"

#include <cstdio>

#include "ZelvoSDK/classes/Utilities/Protobuf/Builder.h"
#include "ZelvoSDK/classes/Utilities/Protobuf/ZVProtoBuf.h"
#include "ZelvoSDK/proto/request_set_suspend_sequence.pb.h"

ZVPowerPolicy::ZVPowerPolicy(int64_t powerPolicyState) {
  // State 4 (all radios on) gives two steps, (unit 6, time 0, state 18) then (minutes, 0, state
  // 4); state 1 (all radios off) gives the single step (minutes, 0, state 1).
  if (powerPolicyState != ZVPowerStateEntry::kPowerStateAllRadiosOff) {
    entries_.emplace_back(ZVPowerStateEntry::kTimeUnitRestore, 0, ZVPowerStateEntry::kPowerStateRestorePower);
  }
  entries_.emplace_back(ZVPowerStateEntry::kTimeUnitMinutes, 0, powerPolicyState);
}

void ZVPowerPolicy::addNextPowerPolicyState(int64_t state, int64_t inTime, int64_t timeUnit) {
  // Relies on the list never being empty. Entries have no setters, so the last one is replaced
  // whole, keeping its state. From BLE on, a call with (state 1, 8, hours) turns (minutes, 0, 2)
  // into (hours, 8, 2) and appends (minutes, 0, 1).
  entries_.back() = ZVPowerStateEntry(timeUnit, inTime, entries_.back().powerState());
  entries_.emplace_back(ZVPowerStateEntry::kTimeUnitMinutes, 0, state);
}

int32_t ZVPowerPolicy::toInternalPowerState(int64_t powerState) {
  switch (powerState) {
    case ZVPowerStateEntry::kPowerStateAllRadiosOff: return EnumPowerStateOff;
    case ZVPowerStateEntry::kPowerStateBLEOn: return EnumPowerStateBle;
    case ZVPowerStateEntry::kPowerStateBLEAndStationOn: return EnumPowerStateBleSta;
    case ZVPowerStateEntry::kPowerStateAllRadiosOn: return EnumPowerStateBleStaAp;
    case ZVPowerStateEntry::kPowerStateRestorePower: return EnumPowerStatePwrRestoreBleStaAp;
    default: return EnumPowerStateUnknown;
  }
}

int32_t ZVPowerPolicy::toInternalTimeUnit(int64_t timeUnit) {
  switch (timeUnit) {
    case ZVPowerStateEntry::kTimeUnitMinutes: return EnumTimeUnitTimeunitMinutes;
    case ZVPowerStateEntry::kTimeUnitHours: return EnumTimeUnitTimeunitHours;
    case ZVPowerStateEntry::kTimeUnitDays: return EnumTimeUnitTimeunitDays;
    // The restore step has no duration of its own, so its unit goes out as the protocol's skip
    // value.
    case ZVPowerStateEntry::kTimeUnitRestore: return EnumTimeUnitTimeunitSkip;
    default: return EnumTimeUnitTimeunitUnknown;
  }
}

platform::Bytes ZVPowerPolicy::encode() const {
  Builder<RequestSetSuspendSequence> builder;
  for (const ZVPowerStateEntry& entry : entries_) {
    auto* instruction = builder->add_entries();
    instruction->set_time_unit(static_cast<EnumTimeUnit>(toInternalTimeUnit(entry.timeUnit())));
    instruction->set_power_state(static_cast<EnumPowerState>(toInternalPowerState(entry.powerState())));
    instruction->set_time_value(static_cast<int32_t>(entry.timeValue()));
  }
  return ZVProtoBuf::data(builder.result());
}

std::string ZVPowerPolicy::description() const {
  char address[32];
  std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
  std::string entries;
  for (const ZVPowerStateEntry& entry : entries_) entries += (entries.empty() ? "" : ", ") + entry.description();
  return "<ZVPowerPolicy: " + std::string(address) + ", entries: (" + entries + ")>";
}
