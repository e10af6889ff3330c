#pragma once
// Finds and reads a side file that a director track names. The director track is an outside file,
// so the name it holds is trusted no further than a plain file name: it is looked up only inside
// the given folders (the director track's own folder, then the user's documents), a name with a
// folder part, "." or ".." is refused, and so is a symbolic link leading out of its folder. What
// is read is capped. Stateless: any thread.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Bytes.h"

class ZVERSStabilizationParser;

class ZVDirectorTrackSideFile {
 public:
  // Larger than the rolling-shutter data of hours of video.
  static constexpr uint64_t kMaxBytes = uint64_t{1} << 30;

  // The first existing regular file called `name` inside one of `folders`, resolved; none for a
  // refused name or when no folder holds it.
  static std::optional<std::filesystem::path> resolve(const std::string& name,
                                                      const std::vector<std::filesystem::path>& folders);
  // The file's bytes, none when it is larger than `maxBytes` or can't be read.
  static std::optional<platform::Bytes> read(const std::filesystem::path& path, uint64_t maxBytes = kMaxBytes);
  // The rolling-shutter reader of the file `name` names, or none.
  static std::shared_ptr<ZVERSStabilizationParser> openStabilizationParser(
      const std::string& name, const std::vector<std::filesystem::path>& folders, uint64_t maxBytes = kMaxBytes);
};
