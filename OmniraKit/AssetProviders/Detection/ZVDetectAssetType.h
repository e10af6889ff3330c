#pragma once
// Tells from a media file which source projection it holds: the projection code the camera wrote
// into its telemetry ("PRJT", with the "PMOD" layout for EAC with overlap), else whether the
// metadata framework's readers find the file spherical at all. Never fails: a file that can't be
// read, is cut short or says something unknown is not spherical (9). No shared state: calls on
// several threads at once are independent.

#include <cstdint>
#include <string>

#include "OmniraKit/AssetProviders/Detection/ZVMFAssetType.h"

class ZVDetectAssetType {
 public:
  static ZVMFAssetType detectAssetTypeForMedia(const std::string& path, bool isVideo);
  static int64_t detectProjectionForMedia(const std::string& path, bool isVideo);
};
