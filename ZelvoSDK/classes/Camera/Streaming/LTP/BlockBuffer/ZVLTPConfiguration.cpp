/*
 * Creates the process's one settings object on first use and writes its current values as a line
 * of text.
 */
#include "ZelvoSDK/classes/Camera/Streaming/LTP/BlockBuffer/ZVLTPConfiguration.h"

#include <cstdio>

ZVLTPConfiguration& ZVLTPConfiguration::sharedInstance() {
  // A local static is initialised once even when threads race here; the object is never deleted.
  static ZVLTPConfiguration* instance = new ZVLTPConfiguration();  // lives as long as the process
  return *instance;
}

std::string ZVLTPConfiguration::description() const {
  char text[160];
  std::snprintf(text, sizeof text, "<ZVLTPConfiguration: %p, maxDatagramSize: %d videoStreamWithMultipleVCLSlices: %s enableLTPServer %s>",
                static_cast<const void*>(this), maxDatagramSize(), videoStreamWithMultipleVCLSlices() ? "YES" : "NO",
                enableLTPServer() ? "YES" : "NO");
  return text;
}
