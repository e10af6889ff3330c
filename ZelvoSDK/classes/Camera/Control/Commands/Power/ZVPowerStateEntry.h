#pragma once
// One step of a camera power sequence: the radios' power state, and how long (time value in a
// time unit) the camera stays in it before the next step. An immutable value; any thread.
//
// Power states: 1 all radios off, 2 BLE on, 3 BLE and station on, 4 all radios on, 18 the internal
// restore step. Time units: 1 minutes, 2 hours, 3 days, 6 the internal restore step.

#include <cstdint>
#include <string>

class ZVPowerStateEntry {
 public:
  static constexpr int64_t kPowerStateAllRadiosOff = 1;
  static constexpr int64_t kPowerStateBLEOn = 2;
  static constexpr int64_t kPowerStateBLEAndStationOn = 3;
  static constexpr int64_t kPowerStateAllRadiosOn = 4;
  static constexpr int64_t kPowerStateRestorePower = 18;
  static constexpr int64_t kTimeUnitMinutes = 1;
  static constexpr int64_t kTimeUnitHours = 2;
  static constexpr int64_t kTimeUnitDays = 3;
  static constexpr int64_t kTimeUnitRestore = 6;

  ZVPowerStateEntry(int64_t timeUnit, int64_t timeValue, int64_t powerState)
      : timeUnit_(timeUnit), timeValue_(timeValue), powerState_(powerState) {}
  static ZVPowerStateEntry powerStateEntry(int64_t timeUnit, int64_t timeValue, int64_t powerState) {
    return ZVPowerStateEntry(timeUnit, timeValue, powerState);
  }

  int64_t timeUnit() const { return timeUnit_; }
  int64_t timeValue() const { return timeValue_; }
  int64_t powerState() const { return powerState_; }

  // "All radios OFF", "BLE ON", "BLE+STA ON", "All radios ON", "Internal: Restore power"; empty for
  // any other state.
  std::string powerStateAsString() const;
  // The time in its unit, short ("30 min", "2 hr", "3 days"); empty for other units.
  std::string timeIntervalAsString() const;
  // "<ZVPowerStateEntry: <address>, powerState: <text>, timeInterval: <text>>"
  std::string description() const;

  bool operator==(const ZVPowerStateEntry&) const = default;

 private:
  int64_t timeUnit_;
  int64_t timeValue_;
  int64_t powerState_;
};
