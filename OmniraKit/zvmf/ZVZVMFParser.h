// The device string of a media file: the text of its "MINF" telemetry (the user data of a video,
// the APP6 payload of a photo), or "" without one.
#pragma once

#include <string>

class ZVZVMFParser {
 public:
  static std::string getDeviceStringForForMedia(const std::string& path, bool isVideo);
};
