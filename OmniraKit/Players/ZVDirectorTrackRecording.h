#pragma once
// What the player views share about recording a director track: the recording statuses the
// client is told, the names of the files and of the maps inside them, and the one safe way a
// track reaches its file (a temporary file beside it, renamed over it once complete; never
// through a link). Pure functions and a file write; any thread.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/foundation/Error.h"

class MotionMap;

class ZVDirectorTrackRecording {
 public:
  using Date = std::chrono::system_clock::time_point;

  enum Status : uint64_t { Idle = 0, Recording = 1, EndReached = 2, Saving = 3 };

  // The stem of a recording over a still or a live preview, and the stem and map name of a
  // reframe photo's one-segment track.
  static constexpr std::string_view kPhotoVideoStem = "photoVideoMotionMap";
  static constexpr std::string_view kPhotoStem = "photoMotionMap";
  static constexpr std::string_view kPhotoMapName = "photoMotionMap.stimm";

  // UTC to the millisecond ("2026-12-27 17:52:31.123 +0000"), so that one date names one file.
  static std::string dateText(Date date);
  // "<stem>.<date>" and "<stem>.<date>.stimm".
  static std::string mapName(std::string_view stem, Date date);
  static std::string fileName(std::string_view stem, Date date);

  // Writes `map` to `path`. A symbolic link or anything but a regular file at `path` is left
  // alone and fails; so does a write that does not complete, which leaves an older file whole.
  // Errors carry `domain`, `code` and a description naming the cause.
  [[nodiscard]] static platform::ErrorPtr save(const MotionMap& map, const std::filesystem::path& path,
                                               std::string_view domain, int64_t code);
};
