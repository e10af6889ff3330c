/*
 * Builds the log text of a scan result from whatever the scanner has filled in so far.
 */
#include "ZelvoSDK/classes/Camera/Discovery/ZVEthernetScanResult.h"

#include <cinttypes>
#include <cstdio>

#include "platform/foundation/PrintableText.h"

std::string ZVEthernetScanResult::description() const {
  char head[64];
  std::snprintf(head, sizeof head, "<ZVEthernetScanResult: %p, networkType: ", static_cast<const void*>(this));
  std::string text = head;
  // Display name, version and connectable may still be unset, as may the text for a network type,
  // so each has a "(null)" fallback; the version and connectable are dereferenced only after that
  // check.
  text += std::string(networtTypeAsString(networkType()).value_or("(null)"));
  text += ", identifier: " + platform::PrintableText::of(identifier_);
  text += ", displayName: " + (displayName_ ? *displayName_ : std::string("(null)"));
  text += ", version: " + (version_ ? platform::PrintableText::of(version_->stringValue()) : std::string("(null)"));
  text += ", model: " + std::to_string(model_);
  text += ", connectable: " + (connectable_ ? connectable_->description() : std::string("(null)")) + ">";
  return text;
}
