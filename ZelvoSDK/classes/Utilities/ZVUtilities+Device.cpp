#include "ZelvoSDK/classes/Utilities/ZVUtilities.h"

#include <fstream>
#include <iterator>

// A desktop host has no mobile device model, name or battery to report; its model name still goes to a
// camera as the paired device's name.

namespace {
constexpr const char* kProductNamePath = "/sys/devices/virtual/dmi/id/product_name";
constexpr size_t kMaximumNameLength = 64;
}  // namespace

std::optional<std::string> ZVUtilities::mobileDeviceModel() { return std::nullopt; }

std::optional<std::string> ZVUtilities::mobileDeviceModelAsFriendlyString() {
  std::ifstream file(kProductNamePath);
  if (!file) return friendlyModelName(std::nullopt);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  return friendlyModelName(text);
}

std::string ZVUtilities::friendlyModelName(std::optional<std::string_view> productName) {
  std::string name;
  if (productName) {
    // Firmware text is outside input: keep printable ASCII only, runs of anything else become one space.
    for (const char c : *productName) {
      const bool printable = c >= 0x21 && c <= 0x7e;
      if (printable) {
        name.push_back(c);
      } else if (!name.empty() && name.back() != ' ') {
        name.push_back(' ');
      }
    }
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (name.size() > kMaximumNameLength) {
      name.resize(kMaximumNameLength);
      while (!name.empty() && name.back() == ' ') name.pop_back();
    }
  }
  return name.empty() ? std::string("Linux computer") : name;
}

std::optional<std::string> ZVUtilities::mobileDeviceName() { return std::nullopt; }

bool ZVUtilities::isMobileDeviceBatteryLow() { return false; }

bool ZVUtilities::isMobileDeviceBatteryCharging() { return false; }
