/*
 * Renders the settings as text, reducing the password to its presence: an empty but present
 * password still reads "set".
 */
#include "ZelvoSDK/classes/Models/Values/ZVCameraWiFiSettings.h"

#include "platform/foundation/PrintableText.h"

std::string ZVCameraWiFiSettings::description() const {
  return "<ZVCameraWiFiSettings: ssid: " + platform::PrintableText::of(ssid_) +
         ", password: " + (password_ ? "set" : "none") +
         ", hasDefaultCredentials: " + (hasDefaultCredentials_ ? "YES" : "NO") + ">";
}
