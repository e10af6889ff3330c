/*
 * Formats the sensor as one line of text, passing name and address through PrintableText and
 * writing each flag as YES or NO.
 */
#include "ZelvoSDK/classes/Models/Values/ZVBLEPairedSensor.h"

#include "platform/foundation/PrintableText.h"

std::string ZVBLEPairedSensor::description() const {
  auto flag = [](bool value) { return value ? "YES" : "NO"; };
  return "<ZVBLEPairedSensor: name: " + platform::PrintableText::of(name()) +
         ", address: " + platform::PrintableText::of(address()) + ", pinProtected: " + flag(pinProtected_) +
         ", connected: " + flag(connected_) + ", autoConnectEnabled: " + flag(autoConnectEnabled_) + ">";
}
