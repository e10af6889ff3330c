/*
 * Formats name and address as text, both passed through PrintableText before they are joined.
 */
#include "ZelvoSDK/classes/Models/Values/ZVBLESensor.h"

#include "platform/foundation/PrintableText.h"

std::string ZVBLESensor::description() const {
  return "<ZVBLESensor: name: " + platform::PrintableText::of(name_) +
         ", address: " + platform::PrintableText::of(address_) + ">";
}
