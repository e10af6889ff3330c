#pragma once
// What a movie says about its telemetry: where the camera's telemetry track starts, as a media
// time (offset in units of its time scale). Either is absent when the movie has no such track or
// can't be read. Made for one question, on the caller's thread.

#include <cstdint>
#include <optional>
#include <string>

class ZVMVideoMetadataExtractor {
 public:
  // `path` of the movie; an empty path reads nothing.
  explicit ZVMVideoMetadataExtractor(const std::string& path);
  static ZVMVideoMetadataExtractor initWithFileURL(const std::string& path) { return ZVMVideoMetadataExtractor(path); }

  // The media time where the telemetry track's first edit starts playing it.
  std::optional<int64_t> telemetryOffset() const { return telemetryOffset_; }
  // The telemetry track's media time scale.
  std::optional<int32_t> telemetryScale() const { return telemetryScale_; }

 private:
  std::optional<int64_t> telemetryOffset_;
  std::optional<int32_t> telemetryScale_;
};
