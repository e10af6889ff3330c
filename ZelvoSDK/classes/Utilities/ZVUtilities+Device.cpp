#include "ZelvoSDK/classes/Utilities/ZVUtilities.h"

// A desktop host has no mobile device model, name or battery to report.

std::optional<std::string> ZVUtilities::mobileDeviceModel() { return std::nullopt; }

std::optional<std::string> ZVUtilities::mobileDeviceModelAsFriendlyString() { return std::nullopt; }

std::optional<std::string> ZVUtilities::mobileDeviceName() { return std::nullopt; }

bool ZVUtilities::isMobileDeviceBatteryLow() { return false; }

bool ZVUtilities::isMobileDeviceBatteryCharging() { return false; }
