#pragma once
// Opens a QuickTime or MP4 movie far enough to answer questions about it: its movie atom tree is
// read, nothing else. Results are AtomStatus codes (0 success). One thread at a time.

#include <string>

#include "ZelvoMetadata/IO/SyncFileReader.h"
#include "ZelvoMetadata/QuickTime/QuickTimeFile.h"

class ZVMediaFileReaderMOV : public QuickTimeFile {
 public:
  // The UUID of a spherical-video 'uuid' box (the first version of the spherical video metadata).
  static constexpr uint8_t kSphericalVideoUUID[16] = {0xff, 0xcc, 0x82, 0x63, 0xf8, 0x55, 0x4a, 0x93,
                                                      0x88, 0x14, 0x58, 0x7a, 0x02, 0x52, 0x1f, 0xdd};

  uint32_t open(const std::string& path);
  // Whether the first video track says the movie is spherical: a spherical-video 'uuid' box that
  // declares it, or a spherical video box ('sv3d') in its sample description. Not open: 3.
  uint32_t isSpherical(bool* spherical) const;

 private:
  SyncFileReader file_;
  bool open_ = false;
};
