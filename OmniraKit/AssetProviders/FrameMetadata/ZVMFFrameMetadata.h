#pragma once
// Per-frame telemetry of a 360 clip read once through the telemetry timeline: orientation
// ("CORI", "IORI", "GRAV") with the clip's time-lapse rate factor, and the exposure of both lenses
// ("SHUT", "ISOG"). Both return 0 on success and 2 on failure, appending to the caller's list.
// Any thread; nothing is shared between calls.
#include <cstdint>
#include <string>
#include <vector>

#include "OmniraKit/AssetProviders/Math/Quaternion.h"
#include "OmniraKit/AssetProviders/Math/Vector.h"

class ZVMFFrameMetadata {
 public:
  struct FrameData {
    int64_t timeNs = 0;
    Quat::Quaternion cori;
    Quat::Quaternion iori;
    Zelvo::Vector grav;
    Quat::Quaternion coriFiltered;
    Quat::Quaternion stabilizationStateQuat;
    float rateFactor = -1.0f;  // -1 for a real-time clip
  };
  struct FrameIQData {
    int64_t timeNs = 0;
    double frontShutter = 0;
    double frontGain = 0;
    double backShutter = 0;
    double backGain = 0;
  };

  static int extract_cori_iori_grav(const std::string& path, std::vector<FrameData>& out);
  static int extract_isog_shut(const std::string& front, const std::string& back, std::vector<FrameIQData>& out);
};
