#pragma once
// The movie a run writes first and a later step replaces (the sound step of a time-remapped
// export). It lives alone in a folder made for it (mkdtemp, mode 0700) under the temporary
// directory, as "exportTemp_" + the output's file name, so nobody can put a file or a link where
// it goes and two runs never meet. Both go at `remove()` or with this object. Thread-safe.

#include <filesystem>
#include <mutex>
#include <optional>

#include "platform/foundation/Error.h"

class ZVExportTemporaryMovie {
 public:
  ZVExportTemporaryMovie() = default;
  ZVExportTemporaryMovie(const ZVExportTemporaryMovie&) = delete;
  ZVExportTemporaryMovie& operator=(const ZVExportTemporaryMovie&) = delete;
  ~ZVExportTemporaryMovie() { remove(); }

  // Makes the folder under `base` ($TMPDIR, else /tmp, when empty) for a movie named after
  // `outputFile`; a movie made before is removed first.
  platform::ErrorPtr create(const std::filesystem::path& base, const std::filesystem::path& outputFile);
  // Where the movie goes; none before `create` or after `remove`.
  std::optional<std::filesystem::path> path() const;
  // Deletes the movie and its folder; nothing else.
  void remove();

 private:
  mutable std::mutex mutex_;
  std::optional<std::filesystem::path> folder_, movie_;
};
