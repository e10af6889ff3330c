/*
 * Turns a power step into readable text: description() joins the step's address with the two texts
 * that the switches below pick for its state and time.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Power/ZVPowerStateEntry.h"

#include <cstdio>

std::string ZVPowerStateEntry::powerStateAsString() const {
  switch (powerState_) {
    case kPowerStateAllRadiosOff: return "All radios OFF";
    case kPowerStateBLEOn: return "BLE ON";
    case kPowerStateBLEAndStationOn: return "BLE+STA ON";
    case kPowerStateAllRadiosOn: return "All radios ON";
    case kPowerStateRestorePower: return "Internal: Restore power";
    default: return {};
  }
}

std::string ZVPowerStateEntry::timeIntervalAsString() const {
  const std::string value = std::to_string(timeValue_);
  switch (timeUnit_) {
    case kTimeUnitMinutes: return value + " min";
    case kTimeUnitHours: return value + " hr";
    // Only days have a singular form: 1 gives "1 day", while 0 gives "0 days". The restore unit
    // (6) has no case here, so a restore step's description ends with an empty timeInterval.
    case kTimeUnitDays: return value + (timeValue_ == 1 ? " day" : " days");
    default: return {};
  }
}

std::string ZVPowerStateEntry::description() const {
  char address[32];
  std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
  return "<ZVPowerStateEntry: " + std::string(address) + ", powerState: " + powerStateAsString() +
         ", timeInterval: " + timeIntervalAsString() + ">";
}
